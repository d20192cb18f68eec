/*
 * Runs the simulator as a child process and talks to it over its standard streams: a control line
 * goes to its input, one answer line comes back on its output. The helpers build such a line and
 * hand it to control(), so start() has to succeed first. What the simulator received is read from
 * two log files in the temporary folder, after a round trip that lets it catch up. The free
 * functions at the end point a TestEngine at the simulator and wait for traffic between the two.
 */
#include "SimServer.h"

#include "Files.h"
#include "TestEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QUdpSocket>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Anything that is no hex digit counts as 0, so a malformed escape still gives a byte instead
    // of an error.
    return 0;
}

// Undoes the simulator's escaping from position i up to a closing quote (or the end).
QByteArray unescape(const QByteArray &text, qsizetype &i)
{
    // i is left on the closing quote, or at text.size() when there is none, so a caller can go on
    // scanning from there.
    QByteArray out;
    while (i < text.size() && text.at(i) != '"') {
        if (text.at(i) == '\\' && i + 1 < text.size()) {
            const char e = text.at(i + 1);
            // Both digits must be there: \x41 gives 4 * 16 + 1 = 65, the letter A, and i moves on
            // by 4. A \x cut short by the end falls to the other branch and gives a plain x.
            if (e == 'x' && i + 3 < text.size()) {
                out.append(static_cast<char>(hexValue(text.at(i + 2)) * 16 + hexValue(text.at(i + 3))));
                i += 4;
            } else {
                // An escaped quote or backslash stands for itself. Taking it together with its
                // backslash keeps the loop from stopping at a quote inside the text.
                out.append(e);
                i += 2;
            }
        } else {
            out.append(text.at(i++));
        }
    }
    return out;
}

} // namespace

SimServer::SimServer(const QString &password) : m_password(password) {}

// Lets the simulator end by itself first; a QProcess destroyed while still running kills its
// program.
SimServer::~SimServer() { stop(); }

bool SimServer::start(const QString &scenario, const QStringList &extraArguments)
{
    // Starting again replaces a simulator that is still running. The error and the remembered
    // reply delay belong to the old one and are reset too.
    stop();
    m_error.clear();
    m_replyDelayMs = 0;
    // Port 0 leaves the choice of port to the simulator, which names it in the ready line read
    // below.
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--password"), m_password,
                     QStringLiteral("--log"), m_dir.filePath(QStringLiteral("commands.log")),
                     QStringLiteral("--datagram-log"), m_dir.filePath(QStringLiteral("datagrams.log")),
                     QStringLiteral("--exit-on-eof")};
    if (!scenario.isEmpty()) {
        const QString path = m_dir.filePath(QStringLiteral("scenario.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(scenario.toLatin1()) < 0) {
            m_error = QStringLiteral("cannot write the scenario: ") + file.errorString();
            return false;
        }
        // Closing writes out what QFile still buffers, so the simulator finds the whole scenario
        // when it opens the file.
        file.close();
        args << QStringLiteral("--scenario") << path;
    }
    args << extraArguments;
    // Standard error goes straight to the test's own, which leaves standard output to the ready
    // line and the answers.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(MOHAA_SIM_PATH), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("mohaa-sim did not start: ") + m_process.errorString();
        return false;
    }
    QByteArray line;
    if (!readLine(&line, 10000) || !line.startsWith("ready ")) {
        m_error = QStringLiteral("mohaa-sim did not get ready: ") + QString::fromLatin1(line);
        stop();
        return false;
    }
    // "ready 40123" gives 40123. Text that is no number gives 0, which counts as a failed start.
    m_port = static_cast<quint16>(line.mid(6).trimmed().toUInt());
    return m_port != 0;
}

void SimServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // --exit-on-eof ends it
    // Three seconds to leave by itself, then it is killed. The second wait matters because
    // QProcess refuses to start again while its program still counts as running.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    m_port = 0;
}

// timeoutMs covers the whole line, however many pieces it comes in: each wait gets only what is
// left of it.
bool SimServer::readLine(QByteArray *line, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_process.canReadLine()) {
        const qint64 left = timeoutMs - timer.elapsed();
        // Checked only when no full line is buffered, so a line written just before the simulator
        // ended is still returned.
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(static_cast<int>(left));
    }
    *line = m_process.readLine();
    // control() compares the answer with exactly "ok", so the line ending has to go, be it \n or
    // \r\n.
    while (line->endsWith('\n') || line->endsWith('\r'))
        line->chop(1);
    return true;
}

bool SimServer::control(const QString &line, QString *value)
{
    if (m_process.state() != QProcess::Running) {
        m_error = QStringLiteral("mohaa-sim is not running");
        return false;
    }
    // The line may only be queued here; the waiting in readLine() also sends it, without an event
    // loop.
    m_process.write(line.toLatin1() + '\n');
    QByteArray answer;
    if (!readLine(&answer, 5000)) {
        m_error = QStringLiteral("no answer to: ") + line;
        return false;
    }
    // "ok 3" gives "3" and a bare "ok" gives an empty rest. Any other answer is an error and is
    // kept whole.
    const bool ok = answer == "ok" || answer.startsWith("ok ");
    const QString rest = QString::fromLatin1(ok ? answer.mid(3) : answer);
    // Filled on an error answer too, but left untouched when no answer came.
    if (value)
        *value = rest;
    if (!ok)
        m_error = line + QStringLiteral(": ") + rest;
    return ok;
}

int SimServer::addPlayer(const QString &name, int ping, int score)
{
    SimPlayerSpec player;
    player.name = name;
    player.ping = ping;
    player.score = score;
    return addPlayer(player);
}

int SimServer::addPlayer(const SimPlayerSpec &p)
{
    QString line = QStringLiteral("add ") + quote(p.name) + QStringLiteral(" ping=") + QString::number(p.ping)
        + QStringLiteral(" score=") + QString::number(p.score);
    // A negative value leaves the key out, so the simulator's default applies; 0 is sent. ping and
    // score are not filtered this way.
    const auto field = [&line](const char *key, int value) {
        if (value >= 0)
            line += u' ' + QString::fromLatin1(key) + u'=' + QString::number(value);
    };
    field("num", p.num);
    field("port", p.port);
    field("qport", p.qport);
    field("rate", p.rate);
    field("lastmsg", p.lastmsg);
    if (!p.ip.isEmpty())
        line += QStringLiteral(" ip=") + quote(p.ip);
    // Sent without quotes, unlike the name and ip, so it has to be a single word.
    if (!p.state.isEmpty())
        line += QStringLiteral(" state=") + p.state;
    QString slot;
    if (!control(line, &slot))
        return -1;
    return slot.toInt();
}

// who() writes slot 2 as #2, which keeps it apart from a player named "2", sent in quotes.
bool SimServer::removePlayer(int slot) { return control(QStringLiteral("remove ") + who(slot)); }
bool SimServer::removePlayer(const QString &name) { return control(QStringLiteral("remove ") + quote(name)); }
bool SimServer::renamePlayer(int slot, const QString &newName)
{
    return control(QStringLiteral("rename ") + who(slot) + u' ' + quote(newName));
}
bool SimServer::setPing(int slot, int ping) { return setPlayer(slot, QStringLiteral("ping=") + QString::number(ping)); }
bool SimServer::setScore(int slot, int score)
{
    return setPlayer(slot, QStringLiteral("score=") + QString::number(score));
}
// The assignments go in as they stand: setPing(2, 900) sends "set #2 ping=900". Text with special
// characters has to be quoted by the caller.
bool SimServer::setPlayer(int slot, const QString &assignments)
{
    return control(QStringLiteral("set ") + who(slot) + u' ' + assignments);
}
bool SimServer::clearPlayers() { return control(QStringLiteral("clear")); }

// 0 means an empty server, -1 that the simulator gave no usable answer.
int SimServer::playerCount()
{
    QString value;
    return control(QStringLiteral("count"), &value) ? value.toInt() : -1;
}

QStringList SimServer::playerNames()
{
    QString value;
    if (!control(QStringLiteral("list"), &value))
        return {};
    const QByteArray text = value.toLatin1();
    QStringList names;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != '"')
            continue;
        ++i;
        // For "Bob" "Al" the first name ends with i = 4, on its closing quote. The loop's own ++i
        // steps past it, so it is not taken for the next opening quote.
        names << QString::fromLatin1(unescape(text, i));
    }
    return names;
}

bool SimServer::setMap(const QString &map) { return control(QStringLiteral("map ") + quote(map)); }
bool SimServer::setPassword(const QString &password)
{
    if (!control(QStringLiteral("password ") + quote(password)))
        return false;
    // Changed only after the simulator agreed, so password() keeps matching what it accepts. A
    // later start() passes on this value as well.
    m_password = password;
    return true;
}
bool SimServer::setSilent(bool on) { return control(on ? QStringLiteral("silent on") : QStringLiteral("silent off")); }
bool SimServer::dropNext(int count) { return control(QStringLiteral("drop ") + QString::number(count)); }
bool SimServer::setReplyDelay(int ms)
{
    if (!control(QStringLiteral("delay ") + QString::number(ms)))
        return false;
    m_replyDelayMs = ms;
    return true;
}
int SimServer::heldReplies()
{
    QString value;
    return control(QStringLiteral("held"), &value) ? value.toInt() : -1;
}
bool SimServer::setSplit(int bytes) { return control(QStringLiteral("split ") + QString::number(bytes)); }
bool SimServer::setRateLimit(bool on)
{
    return control(on ? QStringLiteral("ratelimit on") : QStringLiteral("ratelimit off"));
}
bool SimServer::sendRaw(const QByteArray &datagram) { return control(QStringLiteral("raw ") + quote(datagram)); }
bool SimServer::sendPrint(const QString &text) { return control(QStringLiteral("print ") + quote(text)); }
bool SimServer::sendForeign(const QString &text) { return control(QStringLiteral("foreign ") + quote(text)); }
bool SimServer::nextRaw(const QByteArray &datagram) { return control(QStringLiteral("nextraw ") + quote(datagram)); }
bool SimServer::nextPrint(const QString &text) { return control(QStringLiteral("nextprint ") + quote(text)); }
bool SimServer::statusPrint(const QString &text) { return control(QStringLiteral("statusprint ") + quote(text)); }
bool SimServer::clearLogs() { return control(QStringLiteral("clearlog")); }

void SimServer::handleArrived() const
{
    // What this process sent is queued at the simulator once the send returns, yet written to
    // its logs only when the simulator next runs: the round trip lets it take that in first,
    // however late a loaded machine gives it a core. The simulator's state is not changed.
    if (m_process.state() != QProcess::Running)
        return;
    // control() writes to the process and to m_error, hence the cast, which is valid only while
    // the SimServer itself is not declared const. The error is put back so that reading a log does
    // not replace an earlier failure's message.
    auto *self = const_cast<SimServer *>(this);
    const QString error = m_error;
    self->settle();
    self->m_error = error;
}

QStringList SimServer::commands() const
{
    handleArrived();
    const QByteArray log = Files::readBytes(m_dir.filePath(QStringLiteral("commands.log")));
    QStringList lines;
    qsizetype start = 0;
    qsizetype end;
    // Only lines that end in \n count: "status\nsay" gives just "status", and the rest is picked
    // up by a later call once complete.
    while ((end = log.indexOf('\n', start)) >= 0) {
        lines << QString::fromLatin1(log.mid(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool SimServer::waitForCommands(int count, int timeoutMs) const
{
    // count is a total over the log, not a number of new arrivals. Each poll makes a round trip
    // and reads the whole file again.
    return QTest::qWaitFor([&] { return commands().size() >= count; }, timeoutMs);
}

bool SimServer::waitUntilHandled(int count, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return datagrams().size() >= count; }, timeoutMs))
        return false;
    // The last datagram may have been logged after the round trip inside datagrams() and still be
    // in work. One more answer shows that it is done; the number of players does not matter.
    return playerCount() >= 0;
}

QList<QByteArray> SimServer::datagrams() const
{
    handleArrived();
    QList<QByteArray> result;
    const QByteArray log = Files::readBytes(m_dir.filePath(QStringLiteral("datagrams.log")));
    for (const QByteArray &line : log.split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        // Skips the empty piece that split() leaves after the final \n.
        if (blank < 0)
            continue;
        // Only the first blank separates time and content: in "120 a b" i starts at 4 and the
        // datagram is "a b".
        qsizetype i = blank + 1;
        result << unescape(line + '"', i);
    }
    return result;
}

// Walks the same lines as datagrams(), so entry n is the arrival time of datagram n as long as
// each line starts with its time.
QList<qint64> SimServer::datagramTimes() const
{
    handleArrived();
    QList<qint64> result;
    const QByteArray log = Files::readBytes(m_dir.filePath(QStringLiteral("datagrams.log")));
    for (const QByteArray &line : log.split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0)
            result << line.left(blank).toLongLong();
    }
    return result;
}

QString SimServer::quote(const QString &text) { return quote(text.toLatin1()); }

// The reverse of unescape(). A line break becomes \x0A, so quoted text cannot split a control line
// in two.
QString SimServer::quote(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out("\"");
    for (const char c : bytes) {
        // char may be signed, and a negative value would index outside digits. Byte 233 gives 14
        // and 9, written as \xE9.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"')
            out.append('\\').append(c);
        else if (u >= 0x20 && u < 0x7F)
            out.append(c);
        else
            out.append("\\x").append(digits[u >> 4]).append(digits[u & 15]);
    }
    out.append('"');
    return QString::fromLatin1(out);
}

bool connectToSim(TestEngine &te, const SimServer &sim, double commandDelay)
{
    Settings &s = te->settings();
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = sim.port();
    te->transport().setServerPort(QString::number(sim.port()));
    s.Pwd = sim.password();
    s.CommandDelay = commandDelay;
    // A port the system just handed out is free; another test may take it in between, so try again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress))
            continue;
        const quint16 port = probe.localPort();
        // The probe must let go of the port before the transport can bind it.
        probe.close();
        if (port == sim.port())
            continue;
        s.LocalPort = port;
        if (te->transport().bind(port))
            return true;
    }
    return false;
}

bool sendMarker(TestEngine &te, SimServer &sim, const QString &marker)
{
    // Taken before sending, so an equal marker already in the log does not count: with 3 entries
    // before, the wait needs a fourth, and the marker as the last one.
    const qsizetype before = sim.commands().size();
    te->transport().UDPClient_SendMessage(marker, false, true);
    return QTest::qWaitFor(
        [&] {
            const QStringList all = sim.commands();
            return all.size() > before && all.last() == marker;
        },
        5000);
}

bool takeInPending(TestEngine &te)
{
    // Finds the socket as a child object of the transport; without one the result is false.
    const QUdpSocket *socket = te->transport().findChild<QUdpSocket *>();
    // The condition only looks; the datagrams are read by the engine in the events qWaitFor() runs
    // between checks.
    return socket && QTest::qWaitFor([socket] { return !socket->hasPendingDatagrams(); }, 5000);
}
