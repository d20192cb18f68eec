#pragma once

// The game-server simulator (tools/mohaa-sim) for end-to-end tests over loopback UDP.
//
//     TestEngine te;
//     SimServer sim;                               // rcon password "secret"
//     QVERIFY2(sim.start(), qPrintable(sim.errorString()));
//     sim.addPlayer(QStringLiteral("Bob"), 80);    // slot 0, ping 80
//     QVERIFY(connectToSim(te, sim));              // Host, port box, Pwd, LocalPort, CommandDelay; bound
//     te->queue.AddSrvCmd(QStringLiteral("status"), true, true, true);
//     QCOMPARE(sim.commands(), QStringList{QStringLiteral("status")});
//     sim.setPing(0, 900);                         // the next status shows the new ping
//
// start() can also take a scenario (control lines, see `mohaa-sim --help`) and extra
// command-line options, e.g. sim.start(QStringLiteral("map dm/mohdm6\nadd Bob ping=80"),
// {QStringLiteral("--split"), QStringLiteral("500")}).
// Every helper sends one control line and waits for the simulator's answer, so the change
// is in place when it returns. control() sends any line of the vocabulary as it stands.
// Player helpers take a slot (as `add` answered it) or an exact name.
// commands() lists what the server received, one entry per datagram: the console command
// without "rcon" and password for rcon datagrams, the text itself (e.g. "getStatus") for the
// others. datagrams() gives the bytes of every datagram received, datagramTimes() when each
// came (milliseconds since the simulator started). Each first lets the simulator handle what
// has reached it, so everything this process has sent is in them.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestEngine;

struct SimPlayerSpec
{
    QString name;
    int num = -1;     // slot; -1 for the lowest free one
    int ping = 50;
    int score = 0;
    QString ip;       // empty: 10.0.x.y after the slot
    int port = -1;    // -1: 12203
    int qport = -1;   // -1: 20000 + slot
    int rate = -1;    // -1: 25000
    int lastmsg = -1; // -1: 0
    QString state;    // "", "active", "connecting" or "zombie"
};

class SimServer
{
public:
    explicit SimServer(const QString &password = QStringLiteral("secret"));
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // Starts the simulator on a free loopback port and waits until it is ready.
    bool start(const QString &scenario = {}, const QStringList &extraArguments = {});
    void stop();
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    QString password() const { return m_password; }

    // One control line; true on "ok". *value gets what followed "ok" (or the error).
    bool control(const QString &line, QString *value = nullptr);

    // The slot the player got, -1 on failure.
    int addPlayer(const QString &name, int ping = 50, int score = 0);
    int addPlayer(const SimPlayerSpec &player);
    bool removePlayer(int slot);
    bool removePlayer(const QString &name);
    bool renamePlayer(int slot, const QString &newName);
    bool setPing(int slot, int ping);
    bool setScore(int slot, int score);
    // Space-separated key=value pairs: ping, score, ip, port, qport, rate, lastmsg, state, name.
    bool setPlayer(int slot, const QString &assignments);
    bool clearPlayers();
    int playerCount();
    QStringList playerNames();

    bool setMap(const QString &map);
    bool setPassword(const QString &password);
    bool setSilent(bool on);
    bool dropNext(int count);
    bool setReplyDelay(int ms);
    // The delay set last through setReplyDelay (0 until then).
    int replyDelay() const { return m_replyDelayMs; }
    // The replies the delay holds back now; -1 when the simulator does not answer.
    int heldReplies();
    bool setSplit(int bytes);
    bool setRateLimit(bool on);
    // Sent now to whoever sent the last request.
    bool sendRaw(const QByteArray &datagram);
    bool sendPrint(const QString &text);
    bool sendForeign(const QString &text); // from another port
    // The answer to the next request, instead of the usual one.
    bool nextRaw(const QByteArray &datagram);
    bool nextPrint(const QString &text);
    // Console text that answers the next getStatus query in place of its status response.
    bool statusPrint(const QString &text);

    QStringList commands() const;
    // Lets events run (so replies are taken in) until count commands have arrived.
    bool waitForCommands(int count, int timeoutMs = 5000) const;
    QList<QByteArray> datagrams() const;
    // Lets events run until the simulator has taken in count datagrams in all and is done with
    // them: it answers control lines between datagrams, so any reply it sent at once is on its
    // way when this returns. The positive event after which "no reply came" can be asserted.
    bool waitUntilHandled(int count, int timeoutMs = 5000);
    QList<qint64> datagramTimes() const;
    // Returns once the simulator has handled every datagram that reached it before the call
    // (it takes those in before it answers a control line); false when it is not running.
    bool settle() { return control(QStringLiteral("count")); }
    // Empties both logs.
    bool clearLogs();

    // A control-line string: the text quoted, every byte outside printable ASCII escaped.
    static QString quote(const QString &text);
    static QString quote(const QByteArray &bytes);

private:
    QString who(int slot) const { return u'#' + QString::number(slot); }
    void handleArrived() const;
    bool readLine(QByteArray *line, int timeoutMs);

    QString m_password;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    int m_replyDelayMs = 0;
};

// Points a test engine at the simulator: Host 127.0.0.1, the port box and Port, Pwd, the
// CommandDelay given, and the transport bound to a free local port.
bool connectToSim(TestEngine &te, const SimServer &sim, double commandDelay = 0.2);

// Sends one more console command from the engine and waits until the simulator has it: since
// one socket's datagrams arrive in order over loopback, what the simulator received before
// the marker is everything the engine had sent. The positive event after which "nothing more
// was sent" can be asserted.
bool sendMarker(TestEngine &te, SimServer &sim, const QString &marker = QStringLiteral("say marker"));

// Lets events run until the engine's socket holds no datagram it has not read. Over loopback a
// datagram is queued at the receiver by the time its send returns, so after this whatever was
// sent to the engine has been taken in or dropped.
bool takeInPending(TestEngine &te);
