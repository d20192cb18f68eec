/*
 * Runs the two programs as child processes with no display and checks the exit code, standard
 * output and standard error that their command line options give. A typical test makes a throwaway
 * home, writes a settings store into it, runs a program to its end through runWithoutDisplay and
 * compares the text; startSaysABadPort instead leaves the program running and reads its error
 * stream until the expected line comes. Rows carry the program's name, so one test body serves
 * both programs. The class keeps no state, so the tests do not depend on their order.
 */
#include "Headless.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The outcome of one run that came to its own end. A default value stands for a program that did
// not start, hung or crashed.
struct Run
{
    // No process can report -1, as exit codes are 0 to 255 here, so a run that failed to end
    // normally never equals an expected 0, 1 or 2.
    int code = -1;
    QString out;
    QString err;
};

// The program with no display at all: had it made a window, the xcb platform would end it.
Run runWithoutDisplay(const QString &program, const QStringList &arguments, const QString &config = {})
{
    // The caller's environment is the base, so that library paths and the like still hold; only
    // what would lead to a display is taken away.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Without DISPLAY the xcb plugin cannot connect and Qt aborts the program, which is no normal
    // exit, so code stays -1. A -platform argument takes precedence over this variable.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Without a config folder the caller's own settings paths remain in force; the calls here that
    // leave it out ask for --version only.
    if (!config.isEmpty()) {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), config + "/data");
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(programPath(program), arguments);
    Run run;
    // False also when the program could not be started. A program still running after 30 seconds
    // is killed when p goes out of scope, so no run outlives its test.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = p.exitCode();
    // The two streams are kept apart, since several tests demand that one of them is empty while
    // the other has text.
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void helpAndVersion_data() { addProgramRows(); }
    void helpAndVersion()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        // The folder is not created here, so the settings path in the help has to come from the
        // environment and not from a file that was found.
        const QString config = home.path() + "/config";
        for (const char *option : {"--help", "-h"}) {
            const Run help = runWithoutDisplay(program, {QLatin1String(option)}, config);
            QCOMPARE(help.code, 0);
            // Only the opening line differs between the programs. The option lines below are
            // looked for in both, -a included.
            const QString usage = program == u"brimvale" ? QStringLiteral("Usage: brimvale [-a | --check | --status-url | --help | --version]\n")
                                                        : QStringLiteral("Usage: brimvaled [--check | --status-url | --help | --version]\n");
            QVERIFY2(help.out.startsWith(usage), qPrintable(help.out));
            for (const char *line : {"  -a, /a ", "  --check ", "  --status-url ", "  -h, --help ", "  -v, --version "})
                QVERIFY2(help.out.contains(QLatin1String(line)), line);
            // Where the settings are, and what moves them.
            QVERIFY2(help.out.contains("\nSettings: " + config + "/brimvale12.ini\n"), qPrintable(help.out));
            for (const char *variable : {"  XDG_CONFIG_HOME ", "  XDG_DATA_HOME ", "  HOME "})
                QVERIFY2(help.out.contains(QLatin1String(variable)), variable);
            QCOMPARE(help.err, QString());
        }
        for (const char *option : {"--version", "-v"}) {
            const Run version = runWithoutDisplay(program, {QLatin1String(option)});
            QCOMPARE(version.code, 0);
            // The adjacent literals join at compile time, so BRIMVALE_VERSION must be a string
            // literal. The comparison is exact: one line and nothing else.
            QCOMPARE(version.out, QStringLiteral("Brimvale " BRIMVALE_VERSION "\n"));
        }
    }

    // An option not understood is named on one line with the way to the help, before any
    // window or display is needed; nothing starts.
    void unknownOptionIsNamed_data()
    {
        // The order of the columns is the order in which each row below streams its values:
        // program, arguments, then the argument that must be named.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        for (const QString &program : programs()) {
            QTest::addRow("%s --chek", qPrintable(program)) << program << QStringList{"--chek"} << "--chek";
            // A known option ahead of the wrong one: the message must name -x, not the first
            // argument.
            QTest::addRow("%s -a -x", qPrintable(program)) << program << QStringList{"-a", "-x"} << "-x";
            // A known name with a value attached is not taken for --help, and the message repeats
            // the argument whole.
            QTest::addRow("%s --help=all", qPrintable(program)) << program << QStringList{"--help=all"} << "--help=all";
        }
        // brimvaled has no platform to choose.
        QTest::addRow("brimvaled -platform") << "brimvaled" << QStringList{"-platform", "offscreen"} << "-platform";
        // A value taken as an option of ours is still an unknown option.
        QTest::addRow("brimvale -style=fusion -x") << "brimvale" << QStringList{"-style=fusion", "-x"} << "-x";
    }

    // Qt's own options go to Qt: a session manager restarts the window with -session, an admin
    // may choose -platform or -style. They are no unknown options.
    void windowTakesQtsOwnOptions()
    {
        // With --version last the run ends by itself with a known text. Values such as
        // 10d2f3e4a5b6 and offscreen stand as separate words, so the program must know that they
        // belong to the option before them and are not arguments of its own.
        const Run run = runWithoutDisplay(QStringLiteral("brimvale"),
                                          {"-session", "10d2f3e4a5b6", "-platform", "offscreen", "-style=fusion", "-reverse",
                                           "--version"});
        // Compared ahead of the exit code, so that a failure shows what the program complained
        // about and not just a number.
        QCOMPARE(run.err, QString());
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("Brimvale " BRIMVALE_VERSION "\n"));
    }
    void unknownOptionIsNamed()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        QTemporaryDir home;
        const Run run = runWithoutDisplay(program, arguments, home.path() + "/config");
        // 2 is for a command line that was not understood; 1 is what --check and --status-url give
        // when they ran and the answer is no.
        QCOMPARE(run.code, 2);
        QCOMPARE(run.out, QString());
        // Both places are filled in one arg call, %1 twice: "brimvaled: unknown option '--chek';
        // see brimvaled --help".
        QCOMPARE(run.err, QStringLiteral("%1: unknown option '%2'; see %1 --help\n").arg(program, named));
        // Nothing was started: no store, no working folder.
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    void checkReportsEachProblem_data() { addProgramRows(); }
    void checkReportsEachProblem()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work/";
        QDir().mkpath(work + "banned.txt"); // a folder where the list should be: it cannot be read
        // A plain file used as a parent folder further down. Nothing can be created beneath it,
        // not even by root, whom mere permissions would not stop.
        QFile notAFolder(home.path() + "/file");
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();

        // Port 0 lets the system pick a free port. The socket must stay bound until the first run
        // is over, or the port would no longer be in use when the program probes it.
        QUdpSocket taken;
        QVERIFY(taken.bind(QHostAddress::AnyIPv4, 0));
        const QString port = QString::number(taken.localPort());
        // Host, Pwd and SaveLog are left out, so their defaults give three of the five expected
        // lines; the taken port and the folder named banned.txt give the other two.
        writeStore(config, {{"FileLoc", work}, {"LocalPort", port}, {"RunBefore", "1"}});
        const Run first = runWithoutDisplay(program, {QStringLiteral("--check")}, config);
        QCOMPARE(first.code, 1);
        // The whole output is compared, so the order counts and a sixth problem would fail the
        // test. The empty last element comes from the newline that ends the last line.
        QCOMPARE(first.out.split(u'\n'),
                 (QStringList{"The server address is the untouched default 000.000.000.000",
                              "No rcon password (Pwd is empty): kicks, bans and announcements cannot work",
                              "The local port " + port + " is in use (The bound address is already in use)",
                              "The list file " + work + "banned.txt cannot be read (file to open is a directory)",
                              "Logging is off (SaveLog): nothing is kept in servlog.txt", ""}));

        // A Host of one blank has to count as empty, and Port and LocalPort are made equal to
        // bring out their clash.
        writeStore(config, {{"FileLoc", notAFolder.fileName() + "/work/"}, {"Host", " "}, {"Port", "12203"},
                            {"LocalPort", "12203"}});
        const Run second = runWithoutDisplay(program, {QStringLiteral("--check")}, config);
        QCOMPARE(second.code, 1);
        // Unlike the first run, only single lines are looked for, so other problems may be listed
        // beside them.
        QVERIFY2(second.out.contains("No server address (Host is empty)\n"), qPrintable(second.out));
        QVERIFY(second.out.contains("The local port 12203 is the server's port\n"));
        QVERIFY(second.out.contains("The working folder " + notAFolder.fileName() + "/work/ cannot be written\n"));
    }

    // --check makes the start's own checks, in the start's words: a working folder the start
    // refuses, a port no datagram can go to, a store that is not there.
    void checkMakesTheStartsChecks_data()
    {
        QTest::addColumn<QString>("program");
        // An octal mode for the working folder, "nobody", "nostore", "logkeep", or empty when only
        // the port is at fault.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("line"); // WORK and STORE stand for the paths
        for (const char *program : {"brimvale", "brimvaled"})
            addCheckRows(QString::fromLatin1(program));
    }
    // It stands among the slots but takes a parameter, so Qt Test does not run it as a test.
    static void addCheckRows(const QString &program)
    {
        const QString others = QStringLiteral("The working folder WORK can be written by other users, who could "
                                              "replace its lists or redirect its logs.");
        QTest::addRow("folder 0777: %s", qPrintable(program)) << program << "0777" << "12203" << others;
        // Write permission for the group alone is refused with the same words as write permission
        // for everyone.
        QTest::addRow("folder 0775: %s", qPrintable(program)) << program << "0775" << "12203" << others;
        QTest::addRow("folder of another user: %s", qPrintable(program)) << program << "nobody" << "12203"
                                                << "The working folder WORK belongs to another user.";
        QTest::addRow("port 0: %s", qPrintable(program)) << program << "" << "0" << "Not a port number: 0 (Port in STORE)";
        // A port has 16 bits, so 65535 is the highest; this row is past the top, the one before it
        // is 0 and the next is no number at all.
        QTest::addRow("port 99999: %s", qPrintable(program)) << program << "" << "99999" << "Not a port number: 99999 (Port in STORE)";
        QTest::addRow("port abc: %s", qPrintable(program)) << program << "" << "abc" << "Not a port number: abc (Port in STORE)";
        // The port is left empty because this row writes no store to hold it.
        QTest::addRow("no store: %s", qPrintable(program)) << program << "nostore" << "" << "no settings file at STORE: defaults used";
        QTest::addRow("LogKeep past its bound: %s", qPrintable(program)) << program << "logkeep" << "12203" << "LogKeep=2147483647 is outside 1..100: 100 used";
    }
    void checkMakesTheStartsChecks()
    {
        QFETCH(QString, program);
        QFETCH(QString, setup);
        QFETCH(QString, port);
        QFETCH(QString, line);
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work/";
        QVERIFY(QDir().mkpath(work));
        // mkpath follows the umask, which may leave the group write permission. Mode 0700 keeps a
        // complaint about the folder out of the rows that are about something else.
        QVERIFY(QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The text is read in base 8, so "0775" becomes 509, which is rwxrwxr-x. chmod sets it
        // exactly, whatever the umask.
        if (setup == QStringLiteral("0777") || setup == QStringLiteral("0775"))
            QVERIFY(::chmod(QFile::encodeName(work).constData(), setup.toUInt(nullptr, 8)) == 0);
        if (setup == QStringLiteral("nobody")) {
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(::chown(QFile::encodeName(work).constData(), 65534, 65534) == 0);
        }
        // For "nostore" the config folder is not even made. The other rows fill in every setting
        // that checkReportsEachProblem found missing, leaving the row's own problem to stand out.
        if (setup != QStringLiteral("nostore"))
            writeStore(config, {{"FileLoc", work}, {"Port", port}, {"LocalPort", "0"}, {"Host", "127.0.0.1"},
                                {"Pwd", "secret"}, {"SaveLog", "True"}, {"RunBefore", "1"},
                                {"LogKeep", QString::fromLatin1(setup == QStringLiteral("logkeep") ? "2147483647" : "5")}});
        // WORK and STORE can be filled in only now, as the temporary folder's name differs from
        // run to run.
        QString expected = line;
        expected.replace(QStringLiteral("WORK"), work).replace(QStringLiteral("STORE"), config + "/brimvale12.ini");
        const Run run = runWithoutDisplay(program, {QStringLiteral("--check")}, config);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.contains(expected), qPrintable(run.out));
    }

    // The start says a port it cannot send to on standard error, not only in ErrLog.txt.
    void startSaysABadPort_data() { addProgramRows(); }
    void startSaysABadPort()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work/";
        QVERIFY(QDir().mkpath(work));
        QVERIFY(QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        writeStore(config, {{"FileLoc", work}, {"Port", "99999"}, {"LocalPort", "0"}, {"Host", "127.0.0.1"},
                            {"Pwd", "secret"}, {"RunBefore", "1"}});
        // This program is meant to keep running, so runWithoutDisplay, which waits for the end,
        // would not do.
        QProcess brimvale;
        startHeadless(brimvale, home.path(), config, program);
        // waitForReadyRead wakes only for the current read channel, which is standard output
        // unless changed.
        brimvale.setReadChannel(QProcess::StandardError);
        const QString expected = "Brimvale: Not a port number: 99999 (Port in " + config + "/brimvale12.ini)";
        QString err;
        // The line may arrive in pieces, so they are gathered until it is complete. The wait gives
        // up after 30 silent seconds or when the program ends.
        while (!err.contains(expected) && brimvale.waitForReadyRead(30000))
            err += QString::fromLocal8Bit(brimvale.readAllStandardError());
        // Stopped before the verdict, because a failing QVERIFY leaves the function at once.
        brimvale.terminate();
        brimvale.waitForFinished(30000);
        QVERIFY2(err.contains(expected), qPrintable(err));
    }

    // --status-url answers from the store: off says so and exits 1; on without a token makes
    // one, stores it and prints it, the same one every time after; nothing is started.
    void statusUrlFromTheStore_data() { addProgramRows(); }
    void statusUrlFromTheStore()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString store = config + "/brimvale12.ini";
        // No WebPort is written, so it counts as 0, which is off. FileLoc names a folder that does
        // not exist; the last check relies on that.
        writeStore(config, {{"FileLoc", home.path() + "/work/"}, {"RunBefore", "1"}});
        const Run off = runWithoutDisplay(program, {QStringLiteral("--status-url")}, config);
        QCOMPARE(off.code, 1);
        QCOMPARE(off.out, "The status page is off (WebPort=0 in " + store + ")\n");
        // Asking while the page is off must not make a token.
        QCOMPARE(storedValue(config, QStringLiteral("WebToken")), QString());

        // An IPv6 address, which a URL has to put in brackets. The later writes name only what is
        // added and count on the earlier keys staying in the store.
        writeStore(config, {{"WebPort", "18093"}, {"WebAddress", "::1"}});
        const Run made = runWithoutDisplay(program, {QStringLiteral("--status-url")}, config);
        QCOMPARE(made.code, 0);
        QCOMPARE(made.err, QString());
        const QString token = storedValue(config, QStringLiteral("WebToken"));
        // The comparison of the URL alone would also pass with an empty token, both in the store
        // and in the output.
        QVERIFY2(token.size() >= 32, qPrintable(token));
        QCOMPARE(made.out, "http://[::1]:18093/?token=" + token + "\n");
        const Run again = runWithoutDisplay(program, {QStringLiteral("--status-url")}, config);
        QCOMPARE(again.code, 0);
        QCOMPARE(again.out, made.out);

        // A token written by hand is printed as it stands, all 44 characters, with "_" and "-" not
        // escaped.
        writeStore(config, {{"WebToken", "abcdefghijklmnopqrstuvwxyzABCDEF0123456789_-"}});
        QCOMPARE(runWithoutDisplay(program, {QStringLiteral("--status-url")}, config).out,
                 QStringLiteral("http://[::1]:18093/?token=abcdefghijklmnopqrstuvwxyzABCDEF0123456789_-\n"));
        // No working folder was made: nothing started.
        QVERIFY(!QFileInfo::exists(home.path() + "/work"));
    }

    void checkPassesAReadySetUp_data() { addProgramRows(); }
    void checkPassesAReadySetUp()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work/";
        QDir().mkpath(work);
        // Any free local port: a port probed free here could be taken by another test before
        // the check probes it.
        writeStore(config, {{"FileLoc", work}, {"LocalPort", "0"}, {"Host", "127.0.0.1"}, {"Pwd", "hunter2secret"},
                            {"SaveLog", "True"}, {"RunBefore", "1"}});
        const Run run = runWithoutDisplay(program, {QStringLiteral("--check")}, config);
        QCOMPARE(run.code, 0);
        // The text is checked as well as the code 0, and it has to come first, so no problem may
        // be printed ahead of it.
        QVERIFY2(run.out.startsWith(QStringLiteral("Nothing stops unattended use")), qPrintable(run.out));
        // The output of --check may be passed on to others, so the password must not be in it.
        QVERIFY(!run.out.contains(QStringLiteral("hunter2secret")));
        // Nothing was left behind in the working folder.
        QCOMPARE(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }
};

// Makes a QCoreApplication only, so the test needs no display itself. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
