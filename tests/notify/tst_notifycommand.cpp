#include "TestEngine.h"

#include "core/Latin1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace {

constexpr int Patience = 120000;

// Writes what it was given, each in a file of its own under the folder named first, then some
// lines of output. The player named Fail makes it fail, Hang makes it wait on a child of its
// own for ever.
const QByteArray script = "out=\"$1\"\n"
                          "printf '%s' \"$BRIMVALE_EVENT\" > \"$out/event\"\n"
                          "printf '%s' \"$BRIMVALE_TEXT\" > \"$out/text\"\n"
                          "printf '%s' \"$BRIMVALE_NAME\" > \"$out/name\"\n"
                          "printf '%s' \"$BRIMVALE_ADDRESS\" > \"$out/address\"\n"
                          "printf '%s' \"$BRIMVALE_SLOT\" > \"$out/slot\"\n"
                          "printf '%s' \"$BRIMVALE_REASON\" > \"$out/reason\"\n"
                          "printf '%s' \"$BRIMVALE_TIME\" > \"$out/time\"\n"
                          "printf '%s\\n' \"$@\" > \"$out/args\"\n"
                          "pwd > \"$out/cwd\"\n"
                          "printf '%s\\n' \"$BRIMVALE_NAME\" >> \"$out/ran\"\n"
                          "case \"$BRIMVALE_NAME\" in\n"
                          "Fail) exit 3 ;;\n"
                          "Hang) sleep 1000 & echo $! > \"$out/child\"; wait ;;\n"
                          "esac\n"
                          "for i in 1 2 3 4 5 6 7; do echo \"line $i\"; done\n";

struct CommandRun
{
    TestEngine t;
    QTemporaryDir dir;

    QString out() const { return dir.path() + QStringLiteral("/out"); }
    QString scriptPath() const { return dir.path() + QStringLiteral("/notify.sh"); }
    QByteArray file(const QString &name) const
    {
        QFile f(out() + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString errLog() const { return t.readWorkFile(QStringLiteral("ErrLog.txt")); }
    int records() const { return int(errLog().count(QStringLiteral("\"["))); }

    // The command as an admin sets it; %1 is the script, %2 the folder it writes into.
    void setUp(const QString &command)
    {
        QDir().mkpath(out());
        QFile f(scriptPath());
        if (f.open(QIODevice::WriteOnly))
            f.write(script);
        f.close();
        Settings &s = t->settings();
        s.Host = QStringLiteral("192.0.2.7");
        s.Port = 12203;
        s.NotifyCommand = command.arg(scriptPath(), out());
        s.SaveLog = true;
        t->serverLog().OpenServerLog();
    }
    void kick(const QString &name)
    {
        t->history().record(History::Kick, QStringLiteral("3"), name, QStringLiteral("10.0.0.1"), QStringLiteral("high ping"));
    }
    bool idle() { return QTest::qWaitFor([&] { return t->notifier().idle(); }, Patience); }
    QString serverLog()
    {
        t->serverLog().CloseServerLog();
        return t.readWorkFile(QStringLiteral("servlog.txt"));
    }
};

// Gone, or only a zombie nobody has waited for yet.
bool processGone(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class TestNotifyCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        tzset();
    }

    // The event reaches the command in its environment alone: a name made to break a shell
    // arrives byte for byte (each of its Latin-1 characters in UTF-8) and runs nothing. The
    // arguments are the words of the setting, split at blanks with double quotes alone read; the command runs in the working folder; the
    // first five lines of its output go to the server log.
    void environmentAndArguments()
    {
        CommandRun r;
        QTemporaryDir pwned;
        r.setUp(QStringLiteral("/bin/sh %1 %2 \"two words\" ; 'x'"));
        const QString name = Latin1::fromBytes("Eve\"'\\ $(touch ") + pwned.path() + QStringLiteral("/a) `touch ")
                             + pwned.path() + QStringLiteral("/b`; touch ") + pwned.path()
                             + Latin1::fromBytes("/c\r\n\xE9\xFF");
        r.kick(name);
        QVERIFY(r.idle());
        QCOMPARE(r.file(QStringLiteral("event")), QByteArray("kick"));
        QCOMPARE(r.file(QStringLiteral("name")), name.toUtf8());
        QString line = QStringLiteral("[Brimvale]: Kicked ") + name + QStringLiteral(" [10.0.0.1] for high ping.");
        line.replace(u'\r', u' ').replace(u'\n', u' ');
        QCOMPARE(r.file(QStringLiteral("text")), line.toUtf8());
        QCOMPARE(r.file(QStringLiteral("address")), QByteArray("10.0.0.1"));
        QCOMPARE(r.file(QStringLiteral("slot")), QByteArray("3"));
        QCOMPARE(r.file(QStringLiteral("reason")), QByteArray("high ping"));
        QCOMPARE(r.file(QStringLiteral("time")), QByteArray("2026-12-18T12:00:00+01:00"));
        QCOMPARE(r.file(QStringLiteral("args")), (r.out() + QStringLiteral("\ntwo words\n;\n'x'\n")).toUtf8());
        QCOMPARE(r.file(QStringLiteral("cwd")), QDir(r.t.workDir()).canonicalPath().toUtf8() + '\n');
        QCOMPARE(QDir(pwned.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

        const QString log = r.serverLog();
        for (int i = 1; i <= 5; ++i)
            QVERIFY2(log.contains(QStringLiteral("\r\nNotify command: line %1\r\n").arg(i)), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("\r\nNotify command: (more output left out)\r\n")));
        QVERIFY(!log.contains(QStringLiteral("line 6")));
        QVERIFY(!QFile::exists(r.t.workFile(QStringLiteral("ErrLog.txt"))));
    }

    // A command that cannot start, fails, or outlives its 10 s: told once in the error log by
    // its program alone (never its arguments), and the next event's command still runs. The
    // one that hangs is ended with the child it started.
    void failures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("record");
        QTest::newRow("not found") << "/nonexistent/notify SECRET-ARG %1 %2" << "Bob"
                                   << "Notify command /nonexistent/notify could not be started";
        QTest::newRow("exit code") << "/bin/sh %1 %2 SECRET-ARG" << "Fail"
                                   << "Notify command /bin/sh failed\r\n";
        QTest::newRow("hangs") << "/bin/sh %1 %2 SECRET-ARG" << "Hang"
                               << "Error running the notify command: still running after 10 s (CommandRunner)";
    }

    void failures()
    {
        QFETCH(QString, command);
        QFETCH(QString, first);
        QFETCH(QString, record);
        CommandRun r;
        r.setUp(command);
        r.kick(first);
        r.kick(QStringLiteral("Next"));
        QVERIFY(r.idle());
        QCOMPARE(r.records(), 1);
        QVERIFY2(r.errLog().contains(record), qPrintable(r.errLog()));
        QVERIFY(!r.errLog().contains(QStringLiteral("SECRET")));
        if (first == QStringLiteral("Fail"))
            QVERIFY2(r.errLog().contains(QStringLiteral("exit code 3")), qPrintable(r.errLog()));
        if (!command.startsWith(QStringLiteral("/nonexistent")))
            QCOMPARE(r.file(QStringLiteral("ran")), first.toUtf8() + "\nNext\n");
        if (first == QStringLiteral("Hang"))
            QVERIFY(QTest::qWaitFor([&] { return processGone(r.file(QStringLiteral("child"))); }, Patience));
    }

    // A stop ends the running command and what it started at once, and tells nothing.
    void stopEndsTheCommand()
    {
        CommandRun r;
        r.setUp(QStringLiteral("/bin/sh %1 %2"));
        r.kick(QStringLiteral("Hang"));
        r.kick(QStringLiteral("Next"));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(r.out() + QStringLiteral("/child")); }, Patience));
        QVERIFY(QTest::qWaitFor([&] { return r.file(QStringLiteral("child")).endsWith('\n'); }, Patience));
        r.t->notifier().stop();
        QVERIFY(r.t->notifier().idle());
        QVERIFY(QTest::qWaitFor([&] { return processGone(r.file(QStringLiteral("child"))); }, Patience));
        QCOMPARE(r.file(QStringLiteral("ran")), QByteArray("Hang\n"));
        QVERIFY(!QFile::exists(r.t.workFile(QStringLiteral("ErrLog.txt"))));
    }
};

QTEST_GUILESS_MAIN(TestNotifyCommand)
#include "tst_notifycommand.moc"
