#include "Files.h"
#include "Headless.h"
#include "SimServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// CPU seconds the process has used so far, from /proc.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name in parentheses: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Whether the process has a handler of its own for the signal, from /proc.
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

int countOf(const QStringList &commands, const QString &prefix)
{
    int n = 0;
    for (const QString &c : commands)
        n += c.startsWith(prefix) ? 1 : 0;
    return n;
}

// Datagrams shaped like replies, from a loopback port that is not the server's, as fast as
// one thread can send them, until destroyed.
class Flood
{
public:
    explicit Flood(quint16 target)
    {
        m_thread = std::thread([this, target] {
            // At the lowest priority: the program and the simulator come first, so a check's
            // reply is not kept from a core by the test's own thread on a loaded machine.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(target);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            static const char datagram[] = "\xFF\xFF\xFF\xFF\x01print\nflood\n";
            while (!m_stop.load(std::memory_order_relaxed)) {
                if (::sendto(fd, datagram, sizeof datagram - 1, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) > 0)
                    m_sent.fetch_add(1, std::memory_order_relaxed);
            }
            ::close(fd);
        });
    }
    ~Flood()
    {
        m_stop = true;
        m_thread.join();
    }
    qint64 sent() const { return m_sent.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

// The real program headless with "-a" against the simulator, on a private home, settings
// store and working directory.
struct Headless
{
    QTemporaryDir home;
    SimServer sim;
    quint16 localPort = freeUdpPort();
    QProcess process;

    QString work() const { return home.path() + "/work/"; }
    QString log() const { return Files::readText(work() + "servlog.txt"); }

    bool start(const QString &program, const QString &scenario, const StoreValues &settings,
               const QByteArray &banned = {})
    {
        if (!sim.start(scenario))
            return false;
        const QString config = home.path() + "/config";
        QDir().mkpath(work());
        writeStore(config, simStore(sim, work(), localPort) + settings);
        if (!Files::writeBytes(work() + "banned.txt", banned))
            return false;
        startHeadless(process, home.path(), config, program);
        return process.waitForStarted();
    }

    // SIGTERM; true when the process then ended as Quit ends it: exit code 0 and the log's
    // summary written. *secs gets how long it took.
    bool terminate(int timeoutMs, double *secs)
    {
        QElapsedTimer took;
        took.start();
        process.terminate();
        const bool ended = process.waitForFinished(timeoutMs);
        *secs = took.elapsed() / 1000.0;
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
               && log().contains(QStringLiteral("Shutting down and closing log."))
               && log().contains(QStringLiteral("  - Closed with "));
    }
};

} // namespace

// The real program, headless, as a service manager runs it: under a flood, in the middle of a
// force kick, and sent signals it has no use for.
class TestStopping : public QObject
{
    Q_OBJECT
private slots:
    // A flood from another port: the checks keep their replies, the program stays idle, and
    // SIGTERM still ends it at once.
    void floodFromAnotherPort_data() { addProgramRows(); }
    void floodFromAnotherPort()
    {
        QFETCH(QString, program);
        Headless h;
        // A reply window of a whole second: on a starved machine a window of 0.2 s can close
        // before any reply for want of a core, flood or no flood, and the log's "timed out"
        // would then tell nothing of the flood.
        QVERIFY2(h.start(program, QStringLiteral("map dm/mohdm1\nadd Bob num=0\n"),
                         {{QStringLiteral("StatusInterval"), QStringLiteral("1")},
                          {QStringLiteral("CommandDelay"), QStringLiteral("1")},
                          {QStringLiteral("KickPing"), QStringLiteral("False")}},
                         "Cheater\r\n"),
                 qPrintable(h.sim.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(h.log().contains(QStringLiteral("Automatically starting TK check")), 15000);

        Flood flood(h.localPort);
        const double cpuBefore = cpuSeconds(h.process.processId());
        QElapsedTimer wall;
        wall.start();
        // However slowly a thread of the lowest priority gets going on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(flood.sent() > 10000, 120000);
        // Whoever comes in now is seen by the next check, through the flood.
        QCOMPARE(h.sim.addPlayer(QStringLiteral("Cheater")), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(h.sim.commands().contains(QStringLiteral("clientkick 1")), qPrintable(h.log()), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(countOf(h.sim.commands(), QStringLiteral("status")) >= 3, qPrintable(h.log()), 30000);
        const double cpu = (cpuSeconds(h.process.processId()) - cpuBefore) / (wall.elapsed() / 1000.0);
        const double rate = flood.sent() / (wall.elapsed() / 1000.0);

        double secs = 0;
        QVERIFY(h.terminate(15000, &secs));
        qInfo("flood of %.0f datagrams a second: %.1f%% of a core, SIGTERM took %.2f s", rate, cpu * 100, secs);
        QVERIFY2(cpu < 0.3, qPrintable(QStringLiteral("%1% of a core under the flood").arg(cpu * 100)));
        // The log in the message: what the checks saw tells a missed reply from a flooded one.
        const QString log = h.log();
        QVERIFY2(!log.contains(QStringLiteral("couldn't get good status")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("timed out")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("flood")), qPrintable(log));
        QVERIFY2(!QFile::exists(h.work() + "ErrLog.txt"), qPrintable(Files::readText(h.work() + "ErrLog.txt")));
    }

    // 45 banned names kicked by name one second apart: SIGTERM ends the run at once, and no
    // further name is sent after it.
    void forceKickStopsAtOnce_data() { addProgramRows(); }
    void forceKickStopsAtOnce()
    {
        QFETCH(QString, program);
        QByteArray banned;
        for (int i = 1; i <= 45; ++i)
            banned += "Banned" + QByteArray::number(i) + "\r\n";
        Headless h;
        QVERIFY2(h.start(program, QStringLiteral("map dm/mohdm1\n"),
                         {{QStringLiteral("ForceKick"), QStringLiteral("True")},
                          {QStringLiteral("KickBanned"), QStringLiteral("True")},
                          {QStringLiteral("KickPing"), QStringLiteral("True")},
                          {QStringLiteral("CommandDelay"), QStringLiteral("1")}},
                         banned),
                 qPrintable(h.sim.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(countOf(h.sim.commands(), QStringLiteral("kick \"")) >= 3, 20000);
        double secs = 0;
        QVERIFY2(h.terminate(20000, &secs), qPrintable(QStringLiteral("still running after %1 s").arg(secs)));
        qInfo("SIGTERM in a force kick of 45 names took %.2f s", secs);
        const int kicks = countOf(h.sim.commands(), QStringLiteral("kick \""));
        QVERIFY2(kicks < 10, qPrintable(QString::number(kicks)));
        QVERIFY(!QFile::exists(h.work() + "ErrLog.txt"));
    }

    // Thousands of SIGHUPs back to back: none of them blocks the program, the next check still
    // runs, and SIGTERM still ends it as Quit does.
    void sighupBurst_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("burst");
        QTest::addColumn<int>("pauseMs");
        for (const QString &program : programs()) {
            QTest::addRow("%s 5000 back to back", qPrintable(program)) << program << 5000 << 0;
            QTest::addRow("%s 1000 at 1 ms", qPrintable(program)) << program << 1000 << 1;
        }
    }
    void sighupBurst()
    {
        QFETCH(QString, program);
        QFETCH(int, burst);
        QFETCH(int, pauseMs);
        Headless h;
        QVERIFY2(h.start(program, QStringLiteral("map dm/mohdm1\nadd Bob num=0\n"),
                         {{QStringLiteral("StatusInterval"), QStringLiteral("1")}}),
                 qPrintable(h.sim.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(h.log().contains(QStringLiteral("Automatically starting TK check")), 15000);
        const auto pid = pid_t(h.process.processId());
        QElapsedTimer sending;
        sending.start();
        for (int i = 0; i < burst; ++i) {
            QCOMPARE(::kill(pid, SIGHUP), 0);
            if (pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        const double sendSecs = sending.elapsed() / 1000.0;
        const int asked = countOf(h.sim.commands(), QStringLiteral("status"));
        QElapsedTimer toCheck;
        toCheck.start();
        QTRY_VERIFY_WITH_TIMEOUT(countOf(h.sim.commands(), QStringLiteral("status")) > asked, 60000);
        const double checkSecs = toCheck.elapsed() / 1000.0;
        QCOMPARE(h.process.state(), QProcess::Running);
        double secs = 0;
        QVERIFY2(h.terminate(120000, &secs), qPrintable(QStringLiteral("still running after %1 s").arg(secs)));
        const int reloads = static_cast<int>(h.log().count(QStringLiteral("Hangup: logs reopened, list files reloaded.")));
        qInfo("%d SIGHUPs sent in %.2f s: %d reloads, the next status request %.2f s later, SIGTERM took %.2f s",
              burst, sendSecs, reloads, checkSecs, secs);
        // Signals that come while one is pending are one signal; each reload answers all that came.
        QVERIFY2(reloads >= 1 && reloads <= burst, qPrintable(QString::number(reloads)));
        QVERIFY(!QFile::exists(h.work() + "ErrLog.txt"));
    }

    // A SIGHUP while the program is still starting up (its handler in place, nothing loaded
    // yet) neither ends it nor is lost: the logs and lists are reloaded once start-up is over.
    void sighupDuringStartUpIsKept_data() { addProgramRows(); }
    void sighupDuringStartUpIsKept()
    {
        QFETCH(QString, program);
        Headless h;
        QVERIFY2(h.start(program, QStringLiteral("map dm/mohdm1\n"), {}), qPrintable(h.sim.errorString()));
        const auto pid = pid_t(h.process.processId());
        QTRY_VERIFY_WITH_TIMEOUT(catches(pid, SIGHUP), 15000);
        // Start-up waits a second and a half before it loads: well within it.
        QVERIFY2(!h.log().contains(QStringLiteral("Application started successfully")), "start-up was over already");
        QCOMPARE(::kill(pid, SIGHUP), 0);
        const QString hangup = QStringLiteral("Hangup: logs reopened, list files reloaded.");
        QTRY_VERIFY_WITH_TIMEOUT(h.log().contains(hangup), 15000);
        QCOMPARE(h.process.state(), QProcess::Running);
        QVERIFY(h.log().indexOf(hangup) > h.log().indexOf(QStringLiteral("Application started successfully")));
        double secs = 0;
        QVERIFY(h.terminate(15000, &secs));
        QCOMPARE(h.log().count(hangup), 1);
    }

    // Stopped by SIGTERM a few checks in, players.db holds every scan of a player who stayed:
    // as many as the samples of the scans, and last seen at the last of them.
    void sigtermLeavesPlayersComplete_data() { addProgramRows(); }
    void sigtermLeavesPlayersComplete()
    {
        QFETCH(QString, program);
        Headless h;
        QVERIFY2(h.start(program, QStringLiteral("map dm/mohdm1\nadd Bob num=0 ip=10.0.0.7\n"),
                         {{QStringLiteral("StatusInterval"), QStringLiteral("1")}}),
                 qPrintable(h.sim.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(countOf(h.sim.commands(), QStringLiteral("status")) >= 4, 40000);
        double secs = 0;
        QVERIFY(h.terminate(15000, &secs));
        QStringList found;
        const QString connection = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(h.work() + QStringLiteral("players.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT p.name, p.address, p.scans = (SELECT COUNT(*) FROM samples), "
                                          "p.last_seen = (SELECT MAX(at) FROM samples), p.scans >= 3 FROM pairs p")));
            while (q.next())
                found << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                     q.value(3).toString(), q.value(4).toString()}
                             .join(u' ');
        }
        QSqlDatabase::removeDatabase(connection);
        QCOMPARE(found, QStringList{QStringLiteral("Bob 10.0.0.7 1 1 1")});
    }

    // SIGUSR1, SIGUSR2 and SIGPIPE change nothing: the checks go on, and SIGTERM still closes
    // with the summary.
    void signalsWithoutUse_data() { addProgramRows(); }
    void signalsWithoutUse()
    {
        QFETCH(QString, program);
        Headless h;
        QVERIFY2(h.start(program, QStringLiteral("map dm/mohdm1\nadd Bob num=0\n"), {{QStringLiteral("StatusInterval"), QStringLiteral("1")}}),
                 qPrintable(h.sim.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(h.log().contains(QStringLiteral("Automatically starting TK check")), 15000);
        for (const int signal : {SIGUSR1, SIGUSR2, SIGPIPE})
            QCOMPARE(::kill(pid_t(h.process.processId()), signal), 0);
        const int asked = countOf(h.sim.commands(), QStringLiteral("status"));
        QTRY_VERIFY_WITH_TIMEOUT(countOf(h.sim.commands(), QStringLiteral("status")) > asked, 20000);
        QCOMPARE(h.process.state(), QProcess::Running);
        double secs = 0;
        QVERIFY(h.terminate(15000, &secs));
    }
};

QTEST_GUILESS_MAIN(TestStopping)
#include "tst_stopping.moc"
