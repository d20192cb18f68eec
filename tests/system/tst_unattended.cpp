/*
 * Runs the program as a headless child process on a temporary home and judges it from outside: by
 * its exit code, its standard output and error, the files in its working folder and, in some
 * tests, the commands a simulated server received. A test first writes the settings store and any
 * list files, because the program reads them at start-up, then starts the process and polls for a
 * line or file that proves it has reached the wanted point. Only then does it send a signal or
 * change something. The final checks on files come after the process has ended, so nothing is
 * still being written. Tests share no state: each has its own directory, store and process.
 */
#include "Files.h"
#include "Headless.h"
#include "SimServer.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <csignal>

namespace {

// The waits below put this call inside the polled expression, so the file is read afresh on each
// try and text the program has just added is seen.
QString readAll(const QString &path) { return Files::readText(path); }

} // namespace

// The real program, headless, as a service manager runs it.
class TestUnattended : public QObject
{
    Q_OBJECT
private slots:
    // Three rows for each program. The column types and their order must match the values streamed
    // into a row, and the column names must match the QFETCH names in the test, or the run aborts.
    void sigtermClosesAsQuitDoes_data()
    {
        QTest::addColumn<QString>("program");
        // Picks the log line the test waits for before it sends the signal: true stops at the
        // start message, false waits until the automatic check has begun.
        QTest::addColumn<bool>("midCheck");
        QTest::addColumn<int>("signal");
        for (const QString &program : programs()) {
            QTest::addRow("%s between checks", qPrintable(program)) << program << false << SIGTERM;
            // The first status request is still waiting in the queue when the signal comes.
            QTest::addRow("%s while a request waits", qPrintable(program)) << program << true << SIGTERM;
            // Ctrl+C in a terminal.
            QTest::addRow("%s SIGINT", qPrintable(program)) << program << false << SIGINT;
        }
    }
    // Checks a stop by signal from three sides: the process exits normally with code 0, the log
    // has its closing lines, and a hand edit made to the store while the program ran is still
    // there afterwards.
    void sigtermClosesAsQuitDoes()
    {
        QFETCH(QString, program);
        QFETCH(bool, midCheck);
        QFETCH(int, signal);
        // Declared before the process, so it is destroyed after it: the QProcess destructor kills
        // a child left over from a failed check before its folder is removed.
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work/";
        QDir().mkpath(work);
        // No simulator runs in this test, so the program's requests go to a local port where the
        // test has nothing to reply. MaxPing starts at 600 so that the later edit to 700 can be
        // told apart, and the Pwd value is distinctive enough to search for in the output.
        writeStore(config, {{QStringLiteral("FileLoc"), work},
                            {QStringLiteral("SaveLog"), QStringLiteral("True")},
                            {QStringLiteral("LocalPort"), QString::number(freeUdpPort())},
                            {QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("Port"), QStringLiteral("9")},
                            {QStringLiteral("Pwd"), QStringLiteral("hunter2secret")},
                            {QStringLiteral("CommandDelay"), QStringLiteral("0.05")},
                            {QStringLiteral("MaxPing"), QStringLiteral("600")},
                            {QStringLiteral("RunBefore"), QStringLiteral("1")}});

        QProcess brimvale;
        startHeadless(brimvale, home.path(), config, program);
        QVERIFY(brimvale.waitForStarted());

        const QString log = work + "servlog.txt";
        // The earlier line is used for the mid-check row, since waiting for the later one could
        // let the first request leave the queue before the signal comes.
        const QString ready = midCheck ? QStringLiteral("Brimvale started") : QStringLiteral("Automatically starting TK check");
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains(ready), 15000);
        // Start stores the settings too: once it has (a key only the program writes is there),
        // the store is edited by hand behind its back; the store on the way out leaves the
        // hand edit as it is, since nothing was changed in the program.
        const QString store = config + "/brimvale12.ini";
        // The leading line break ties the match to the start of a line, so a longer key that
        // merely ends in CheckInt does not count. The test's own store has no such key, which
        // makes it proof that the program has written.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(store).contains(QStringLiteral("\nCheckInt=")), 15000);
        // Must come after the program's own store at start. Done earlier, the edit could be read
        // as an ordinary setting or be overwritten by that store, and the test would show nothing
        // about the way out.
        writeStore(config, {{QStringLiteral("MaxPing"), QStringLiteral("700")}});
        QVERIFY(readAll(store).contains(QStringLiteral("\nMaxPing=700")));
        // Uses kill because the signal differs by row; QProcess::terminate can send only SIGTERM.
        QCOMPARE(::kill(pid_t(brimvale.processId()), signal), 0);
        QVERIFY(brimvale.waitForFinished(8000));
        // A handled signal gives NormalExit. A process that died of the signal itself would be
        // reported as CrashExit, so this tells an orderly close from a plain kill.
        QCOMPARE(brimvale.exitStatus(), QProcess::NormalExit);
        QCOMPARE(brimvale.exitCode(), 0);

        const QString text = readAll(log);
        QVERIFY(text.contains(QStringLiteral("Brimvale stopped")));
        QVERIFY(text.contains(QStringLiteral("Shutting down and closing log.")));
        QVERIFY(text.contains(QStringLiteral("  - Closed with ")));
        QVERIFY2(!QFile::exists(work + "ErrLog.txt"), qPrintable(readAll(work + "ErrLog.txt")));

        // The hand edit won, said in one line, and the password never reached any output.
        const QString stored = readAll(store);
        // 600 here would mean that the program wrote its own copy over the edit on the way out.
        QVERIFY2(stored.contains(QStringLiteral("\nMaxPing=700")), qPrintable(stored));
        QVERIFY(text.contains(QStringLiteral("Settings file changed on disk since Brimvale read it: left as edited.")));
        // The key the program stored at start is still there beside the edited one, so the store
        // holds both sets of values and not just the hand-written one.
        QVERIFY2(stored.contains(QStringLiteral("\nCheckInt=20000")), qPrintable(stored));
        // Read after the process has ended, so both channels are complete, including what was
        // printed while closing.
        const QString printed = QString::fromLatin1(brimvale.readAllStandardOutput() + brimvale.readAllStandardError());
        QVERIFY(!printed.contains(QStringLiteral("hunter2secret")));
        QVERIFY(!text.contains(QStringLiteral("hunter2secret")));
    }
    // A server that falls silent and comes back, as a service's journal and the server log see it.
    void silentServerToldOnceEachWay_data() { addProgramRows(); }
    // Takes the simulator from answering to silent and back, waiting for the program's message at
    // each turn before making the next change. The counts at the end then show that each change
    // was told once, however many checks ran in between.
    void silentServerToldOnceEachWay()
    {
        QFETCH(QString, program);
        SimServer sim;
        QVERIFY2(sim.start(QStringLiteral("map dm/mohdm1\nadd Bob num=0\n")), qPrintable(sim.errorString()));
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work/";
        QDir().mkpath(work);
        writeStore(config, {{QStringLiteral("FileLoc"), work},
                            {QStringLiteral("SaveLog"), QStringLiteral("True")},
                            {QStringLiteral("LocalPort"), QStringLiteral("0")}, // any free port, none to lose to another test
                            {QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("Port"), QString::number(sim.port())},
                            {QStringLiteral("Pwd"), sim.password()},
                            {QStringLiteral("CommandDelay"), QStringLiteral("0.1")},
                            {QStringLiteral("CheckInt"), QStringLiteral("5000")},
                            {QStringLiteral("RunBefore"), QStringLiteral("1")}});
        QProcess brimvale;
        startHeadless(brimvale, home.path(), config, program);
        QVERIFY(brimvale.waitForStarted());
        QString err;
        // readAllStandardError empties the buffer, so each call returns only new output. Adding it
        // to err keeps earlier lines for the final counts and lets a line that arrives in two
        // pieces still match.
        const auto stderrHas = [&](const QString &text) {
            err += QString::fromLocal8Bit(brimvale.readAllStandardError());
            return err.contains(text);
        };
        QTRY_VERIFY_WITH_TIMEOUT(stderrHas(QStringLiteral("Brimvale: Server answering\n")), 30000);
        QVERIFY(sim.setSilent(true));
        // The line break at the end of the expected text means the whole line has arrived. The
        // wait is longer than the others since three checks must go unanswered first.
        QTRY_VERIFY_WITH_TIMEOUT(stderrHas(QStringLiteral(" (no reply to 3 checks in a row)\n")), 60000);
        QVERIFY(sim.setSilent(false));
        QTRY_VERIFY_WITH_TIMEOUT(stderrHas(QStringLiteral("Brimvale: Server answering again\n")), 30000);
        // status.txt follows the checks.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(work + "status.txt").contains(QStringLiteral("health: answering\r\n")), 30000);
        brimvale.terminate();
        QVERIFY(brimvale.waitForFinished(8000));
        // Called for its side effect alone: it adds whatever was printed between the last wait and
        // the exit, so a late extra message is counted too. The result is not used.
        stderrHas({});

        QCOMPARE(err.count(QStringLiteral("Brimvale: Server not answering since ")), 1);
        QCOMPARE(err.count(QStringLiteral("Brimvale: Server answering again\n")), 1);
        // Three in total: one for the first answer, one for the silence and one for the return.
        // Any further line with this prefix, such as a repeat at each failed check, makes the
        // count 4 and fails.
        QCOMPARE(err.count(QStringLiteral("Brimvale: ")), 3);
        const QString log = readAll(work + "servlog.txt");
        // The bracket and line break before the text tie it to the start of a message under its
        // log heading, so the same words inside another line are not counted.
        QCOMPARE(log.count(QStringLiteral("]\r\nServer not answering since ")), 1);
        QCOMPARE(log.count(QStringLiteral("]\r\nServer answering again\r\n")), 1);
        QVERIFY2(!QFile::exists(work + "ErrLog.txt"), qPrintable(readAll(work + "ErrLog.txt")));
    }

    // What a log rotator does: move servlog.txt away and send SIGHUP. The moved log gets its
    // summary, a new one starts in place with the hangup line, and a ban list edited meanwhile
    // is in force at the next check; the process runs on.
    void sighupReopensTheLogAndReloadsTheLists_data() { addProgramRows(); }
    // Acts in the order a rotator would: rename, edit the ban list, then signal. Newbie has number
    // 2 on the simulator, so a reloaded list shows itself as clientkick 2.
    void sighupReopensTheLogAndReloadsTheLists()
    {
        QFETCH(QString, program);
        SimServer sim;
        QVERIFY2(sim.start(QStringLiteral("map dm/mohdm1\nadd Newbie num=2 ping=40\n")), qPrintable(sim.errorString()));
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work/";
        QDir().mkpath(work);
        writeStore(config, simStore(sim, work, freeUdpPort())
                               + StoreValues{{QStringLiteral("CommandDelay"), QStringLiteral("0.05")},
                                             {QStringLiteral("KickPing"), QStringLiteral("False")}});
        QProcess brimvale;
        startHeadless(brimvale, home.path(), config, program);
        QVERIFY(brimvale.waitForStarted());
        const QString log = work + "servlog.txt";
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains(QStringLiteral("Automatically starting TK check")), 15000);

        // On Unix a rename does not disturb an open file: a program that holds the log open goes
        // on writing to the moved one until it reopens by name. That is how the closing summary
        // can end up in servlog.txt.1.
        QVERIFY(QFile::rename(log, work + "servlog.txt.1"));
        {
            // The block closes the file, and so flushes the name to disk, before the signal is
            // sent. Without it the reload could read a list that does not yet hold Newbie.
            QFile banned(work + "banned.txt");
            QVERIFY(banned.open(QIODevice::Append));
            banned.write("Newbie\n");
        }
        QCOMPARE(::kill(static_cast<pid_t>(brimvale.processId()), SIGHUP), 0);
        const QString hangup = QStringLiteral("Hangup: logs reopened, list files reloaded.");
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains(hangup), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(sim.commands().contains(QStringLiteral("clientkick 2")), 30000);
        // The kick is logged once its reply is in, which may be after the simulator has it.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains(QStringLiteral("Kicked Newbie [")), 30000);
        // The default action of SIGHUP is to end a process, so still running here shows that the
        // signal was handled.
        QCOMPARE(brimvale.state(), QProcess::Running);

        const QString moved = readAll(work + "servlog.txt.1");
        QVERIFY(moved.contains(QStringLiteral("Automatically starting TK check")));
        // Checks the very end of the moved log, so nothing may have been written to it after the
        // summary. The count is 1 because Newbie was still on the server when the log was closed.
        QVERIFY(moved.endsWith(QStringLiteral("  - Closed with 1 players on the server.\r\n") + QString(52, u'-') + "\r\n"));
        QVERIFY(!moved.contains(hangup));
        // A log begun afresh opens with the rule of 52 dashes and the start line, so the hangup
        // message follows a proper heading and is not the first thing in the file.
        QVERIFY(readAll(log).startsWith(QString(52, u'-') + QStringLiteral("\r\nLogging Started on ")));
        QCOMPARE(readAll(log).count(hangup), 1);

        brimvale.terminate();
        QVERIFY(brimvale.waitForFinished(8000));
        QCOMPARE(brimvale.exitCode(), 0);
        QVERIFY(readAll(log).contains(QStringLiteral("Kicked Newbie [")));
        QVERIFY(readAll(log).contains(QStringLiteral("Shutting down and closing log.")));
        QVERIFY(!QFile::exists(work + "ErrLog.txt"));
    }

    // A bad name kicked and banned for a day: the history, the lists, the ban's end, the status
    // file and ReasonBanned.txt, byte for byte the same from either program.
    void kickAndTimedBanWriteTheSameFiles_data() { addProgramRows(); }
    // One bad name should lead to one kick and one ban, and the test follows both through each
    // file they touch. Friend is the control: a player whose name does not match and who must
    // still be there at the end.
    void kickAndTimedBanWriteTheSameFiles()
    {
        QFETCH(QString, program);
        SimServer sim;
        QVERIFY2(sim.start(QStringLiteral("map dm/mohdm1\nadd Friend num=1 ip=10.0.0.1\nadd Cheater99 num=2 ip=10.0.0.9\n")),
                 qPrintable(sim.errorString()));
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work/";
        QDir().mkpath(work);
        // The entry is lower case and only part of a name, so the match with Cheater99 has to
        // ignore case and look inside the name.
        QVERIFY(Files::writeBytes(work + "badnames.txt", "cheat\r\n"));
        writeStore(config, simStore(sim, work, freeUdpPort())
                               + StoreValues{{QStringLiteral("CommandDelay"), QStringLiteral("0.05")},
                                             {QStringLiteral("StatusInterval"), QStringLiteral("1")},
                                             {QStringLiteral("KickPing"), QStringLiteral("False")},
                                             {QStringLiteral("NameCheck"), QStringLiteral("True")},
                                             {QStringLiteral("Ban"), QStringLiteral("True")},
                                             {QStringLiteral("BanFor"), QStringLiteral("1")},
                                             {QStringLiteral("BanType"), QStringLiteral("3")},
                                             {QStringLiteral("BanDuration"), QStringLiteral("1")}});
        QProcess brimvale;
        startHeadless(brimvale, home.path(), config, program);
        QVERIFY(brimvale.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(sim.commands().contains(QStringLiteral("clientkick 2")), 30000);
        // The kick reaches the simulator before the program has finished its own records. Waiting
        // for the ban count in the status file keeps the stop from coming between the kick and the
        // ban.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(work + "status.txt").contains(QStringLiteral("\r\nbans since start: 1\r\n")), 30000);
        brimvale.terminate();
        QVERIFY(brimvale.waitForFinished(8000));
        QCOMPARE(brimvale.exitCode(), 0);

        const QStringList history = readAll(work + "history.txt").split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(history.size(), 2);
        // section with start 2 drops the first two tab-separated fields and keeps the rest, so the
        // comparison starts at the action, here kick, then the player number, name, address and
        // reason.
        QCOMPARE(history.at(0).section(u'\t', 2), QStringLiteral("kick\t2\tCheater99\t10.0.0.9\tbad word in name"));
        QCOMPARE(history.at(1).section(u'\t', 2), QStringLiteral("ban\t2\tCheater99\t10.0.0.9\tbad word in name"));
        // The line break comes before the entry and none follows it, and the test compares the
        // whole file. A change in how entries are appended shows up here.
        QCOMPARE(readAll(work + "banned.txt"), QStringLiteral("\r\nCheater99"));
        QCOMPARE(readAll(work + "bannedIP.txt"), QStringLiteral("\r\n10.0.0.9"));
        // Empty parts are skipped, so blank lines do not count and the size is the number of bans
        // with an end: one for the name and one for the address.
        const QStringList ends = readAll(work + "banexpiry.txt").split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(ends.size(), 2);
        // The end time depends on when the test runs, so only its closing Z, the list file and the
        // entry are compared.
        QVERIFY2(ends.at(0).endsWith(QStringLiteral("Z\tbanned.txt\tCheater99")), qPrintable(ends.at(0)));
        QVERIFY2(ends.at(1).endsWith(QStringLiteral("Z\tbannedIP.txt\t10.0.0.9")), qPrintable(ends.at(1)));
        QVERIFY(readAll(work + "ReasonBanned.txt").contains(QStringLiteral("Cheater99")));
        const QString status = readAll(work + "status.txt");
        QVERIFY2(status.contains(QStringLiteral("\r\nkicks since start: 1\r\nbans since start: 1\r\n")), qPrintable(status));
        QVERIFY(sim.playerNames() == QStringList{QStringLiteral("Friend")});
        QVERIFY2(!QFile::exists(work + "ErrLog.txt"), qPrintable(readAll(work + "ErrLog.txt")));
    }

    void sigtermDuringStartUpEndsQuietly_data() { addProgramRows(); }
    // Stops the program before it has started any checks. The short wait for the end matters as
    // much as the exit code, for the signal must cut start-up short.
    void sigtermDuringStartUpEndsQuietly()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        writeStore(config, {{QStringLiteral("FileLoc"), home.path() + '/'},
                            {QStringLiteral("LocalPort"), QString::number(freeUdpPort())},
                            {QStringLiteral("SaveSettings"), QStringLiteral("True")},
                            {QStringLiteral("RunBefore"), QStringLiteral("1")}});
        QProcess brimvale;
        startHeadless(brimvale, home.path(), config, program);
        QVERIFY(brimvale.waitForStarted());
        // The lists are read after the handler is in place and before the splash's wait: the
        // last of them on disk means the signal lands where it should.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.path() + "/immuneIP.txt"), 15000);
        brimvale.terminate();
        QVERIFY(brimvale.waitForFinished(5000));
        QCOMPARE(brimvale.exitCode(), 0);
        // Nothing was started, so nothing was stored: the store still says to save settings.
        QCOMPARE(storedValue(config, QStringLiteral("SaveSettings")), QStringLiteral("True"));
        QVERIFY(!QFile::exists(home.path() + "/ErrLog.txt"));
    }
    // 100,000 timed bans all due: a stop while they are being lifted ends the start-up there,
    // before the automatic start, and the ban list and the side file are either both as they
    // were or both rewritten.
    void sigtermWhileBansAreLiftedEndsTheWork_data() { addProgramRows(); }
    // Either outcome is accepted, since how far the work got when the signal came depends on the
    // machine. What must not happen is a mix, with one file changed and the other not.
    void sigtermWhileBansAreLiftedEndsTheWork()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        const QString work = home.path() + '/';
        const QString config = home.path() + "/config";
        writeStore(config, {{QStringLiteral("FileLoc"), work},
                            {QStringLiteral("LocalPort"), QString::number(freeUdpPort())},
                            {QStringLiteral("SaveLog"), QStringLiteral("True")},
                            {QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("Port"), QStringLiteral("9")},
                            {QStringLiteral("RunBefore"), QStringLiteral("1")}});
        QByteArray names;
        QByteArray ends;
        // Builds both files in step: for i = 0 the list gets Name0 and the side file gets a 2020
        // end time, banned.txt and Name0. The end is in the past, so each ban is due at the first
        // look, and the number of them makes the lifting long enough to be interrupted.
        for (int i = 0; i < 100000; ++i) {
            const QByteArray name = "Name" + QByteArray::number(i);
            names += name + "\r\n";
            ends += "2020-01-01T00:00:00Z\tbanned.txt\t" + name + "\r\n";
        }
        QVERIFY(Files::writeBytes(work + "banned.txt", names));
        QVERIFY(Files::writeBytes(work + "banexpiry.txt", ends));
        // Written long ago, so the lists are read as holding still.
        for (const QString &file : {QStringLiteral("banned.txt"), QStringLiteral("banexpiry.txt")}) {
            // setFileTime needs an open file, and ReadWrite opens it without truncating, so the
            // content just written stays. The time is set one hour back.
            QFile f(work + file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        QProcess brimvale;
        startHeadless(brimvale, home.path(), config, program);
        QVERIFY(brimvale.waitForStarted());
        // Written right before the bans are looked at.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(work + "servlog.txt").contains(QStringLiteral("Application started successfully")),
                                 30000);
        brimvale.terminate();
        QVERIFY(brimvale.waitForFinished(60000));
        QCOMPARE(brimvale.exitCode(), 0);
        const QString log = readAll(work + "servlog.txt");
        // This line would mean that start-up went on to the automatic start after the signal. Only
        // the first 600 characters of the log go into the failure message, to keep it readable.
        QVERIFY2(!log.contains(QStringLiteral("]\r\nBrimvale started\r\n")), qPrintable(log.left(600)));
        const QByteArray listNow = Files::readBytes(work + "banned.txt");
        const QByteArray endsNow = Files::readBytes(work + "banexpiry.txt");
        // Compares every byte with what the test wrote, so a file with even one ban removed no
        // longer counts as untouched.
        const bool asBefore = listNow == names && endsNow == ends;
        // Trimmed first, so a file left with nothing but line breaks counts as emptied. An emptied
        // list beside a full side file makes both flags false and fails the check.
        const bool rewritten = listNow.trimmed().isEmpty() && endsNow.trimmed().isEmpty();
        QVERIFY2(asBefore || rewritten, qPrintable(QStringLiteral("list %1 bytes, side file %2 bytes")
                                                        .arg(listNow.size()).arg(endsNow.size())));
    }

    void headlessFaultEndsWithoutWaitingForAnyone_data() { addProgramRows(); }
    // The process must end by itself within the time limit, with no signal sent. A message box
    // waiting for a click would keep it alive and fail the wait.
    void headlessFaultEndsWithoutWaitingForAnyone()
    {
        QFETCH(QString, program);
        // The local port is taken: start-up fails, and with no display no one could press OK.
        QUdpSocket taken;
        // Port 0 lets the system choose a free one, which is then written to the store. The socket
        // stays bound until the test returns, so the program cannot get the port.
        QVERIFY(taken.bind(QHostAddress::AnyIPv4, 0));
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        writeStore(config, {{QStringLiteral("FileLoc"), home.path() + '/'},
                            {QStringLiteral("LocalPort"), QString::number(taken.localPort())},
                            {QStringLiteral("RunBefore"), QStringLiteral("1")}});
        QProcess brimvale;
        startHeadless(brimvale, home.path(), config, program);
        // There is no separate wait for the start: waitForFinished covers it, and a process this
        // short-lived may end soon after starting.
        QVERIFY(brimvale.waitForFinished(10000));
        QCOMPARE(brimvale.exitCode(), 1);
        QVERIFY(readAll(home.path() + "/ErrLog.txt").contains(QStringLiteral("\tAppMsg: Error initializing application\"")));
        QVERIFY(QString::fromLocal8Bit(brimvale.readAllStandardError())
                    .contains(QStringLiteral("Brimvale: Brimvale has encountered an error and will shut down.")));
    }

    // With no one to answer, a question takes the safe answer and says so on standard error;
    // the start goes on.
    void questionTakesTheSafeAnswer_data() { addProgramRows(); }
    // Makes the program ask about copying old settings, then checks both halves of the answer: the
    // words on standard error and the store left without the old values.
    void questionTakesTheSafeAnswer()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work/";
        QDir().mkpath(work);
        // A store without RunBefore beside the previous version's: the first start asks.
        writeStore(config, {{QStringLiteral("FileLoc"), work},
                            {QStringLiteral("SaveLog"), QStringLiteral("True")},
                            {QStringLiteral("LocalPort"), QStringLiteral("0")}});
        {
            // The block matters: QSettings writes its changes to disk at the latest in its
            // destructor, so the old store is complete before the program looks for it.
            QSettings old(config + "/brimvale.ini", QSettings::IniFormat);
            old.setValue(QStringLiteral("Settings/FileLoc"), home.path() + "/old/");
            // A value found nowhere else in the test, so its presence in the new store could only
            // come from a copy.
            old.setValue(QStringLiteral("Settings/MaxPing"), QStringLiteral("123"));
        }
        QProcess brimvale;
        startHeadless(brimvale, home.path(), config, program);
        QVERIFY(brimvale.waitForStarted());
        // Reaching the automatic check shows that the question did not hold up the start. The log
        // is also looked for in the folder named by the new store, not the old one.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(work + "servlog.txt").contains(QStringLiteral("Automatically starting TK check")),
                                 15000);
        brimvale.terminate();
        QVERIFY(brimvale.waitForFinished(8000));
        QCOMPARE(brimvale.exitCode(), 0);
        const QString printed = QString::fromLocal8Bit(brimvale.readAllStandardError());
        QVERIFY2(printed.contains(QStringLiteral("Brimvale: Would you like to copy your settings for the previous "
                                                 "version of Brimvale? [answered No]\n")),
                 qPrintable(printed));
        QVERIFY(!readAll(config + "/brimvale12.ini").contains(QStringLiteral("MaxPing=123")));
    }

    // A working folder other users may write to (a shared one, or /tmp) is refused before
    // anything is read from it or written into it, with a line a service's journal shows.
    void sharedWorkingFolderIsRefused_data() { addProgramRows(); }
    // The refusal has to come before any write, so the test checks the folder's contents as well
    // as the exit code and the message.
    void sharedWorkingFolderIsRefused()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/shared/";
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(work));
        // Set explicitly because the mode mkpath gives depends on the umask. Owner and group get
        // full access and others none, so write access for the group alone must be enough for a
        // refusal.
        QVERIFY(QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::WriteGroup | QFile::ExeGroup));
        // SaveLog is on, so a program that accepted the folder would leave a servlog.txt there for
        // the last check to find.
        writeStore(config, {{QStringLiteral("FileLoc"), work},
                            {QStringLiteral("SaveLog"), QStringLiteral("True")},
                            {QStringLiteral("LocalPort"), QString::number(freeUdpPort())},
                            {QStringLiteral("RunBefore"), QStringLiteral("1")}});
        QProcess brimvale;
        startHeadless(brimvale, home.path(), config, program);
        QVERIFY(brimvale.waitForFinished(10000));
        QCOMPARE(brimvale.exitCode(), 1);
        const QString printed = QString::fromLocal8Bit(brimvale.readAllStandardError());
        QVERIFY2(printed.contains(QStringLiteral("Brimvale: The working folder ") + work
                                  + QStringLiteral(" can be written by other users")),
                 qPrintable(printed));
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    }
};

// The guiless main creates a QCoreApplication, which needs no display, so the test itself runs on
// a machine without one. The moc include after it is needed because the Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(TestUnattended)
#include "tst_unattended.moc"
