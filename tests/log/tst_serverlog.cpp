/*
 * Drives the server log through a test engine with a settable clock and reads back the text that
 * reached servlog.txt. The tests cover the frame of header and summary, which switches let an
 * entry in, and what happens when the file cannot be written. Whether the log is open shows in
 * bLogOpen: opening and closing set it, and a failed write clears it. A failure at the first open
 * ends the program, while a failure during a write stops only the log.
 */
#include "FileSizeLimit.h"
#include "TestEngine.h"

#include "log/ServerLog.h"

#include <QFileInfo>
#include <QLocale>
#include <QTest>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

class TestServerLog : public QObject
{
    Q_OBJECT
private slots:
    // The header and summary dates depend on the default locale; the C locale gives the "18 Dec
    // 2026" form expected below on every machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // A full disk stops the log with one record however often a check tries again; once the
    // disk takes writes again, the next check (a stamped entry) or a hangup opens it anew.
    void fullDiskThenFreed_data()
    {
        QTest::addColumn<bool>("byHangup");
        QTest::addRow("next check") << false;
        QTest::addRow("hangup") << true;
    }
    void fullDiskThenFreed()
    {
        QFETCH(bool, byHangup);
        TestEngine t;
        t->settings().SaveLog = true;
        t->serverLog().OpenServerLog();
        t->serverLog().WriteServerLog(QStringLiteral("before"), true);
        const QString log = t.workFile(QStringLiteral("servlog.txt"));
        {
            // Ten bytes of room are fewer than the next entry needs, so its write fails partway.
            // The limit holds until the end of this block, which stands for the disk being freed.
            FileSizeLimit limit(QFileInfo(log).size() + 10);
            QVERIFY(limit.active());
            t->serverLog().WriteServerLog(QStringLiteral("an entry longer than the room left"), true);
            QVERIFY(!t->serverLog().bLogOpen);
            // Each round tries both ways back in, a stamped entry and a reopen. All six attempts
            // fail under the limit, yet ErrLog.txt must still hold the one record of the first
            // failure.
            for (int i = 0; i < 3; ++i) {
                t->serverLog().WriteServerLog(QStringLiteral("Running a TK check."), true);
                t->serverLog().reopen();
            }
            QVERIFY(!t->serverLog().bLogOpen);
        }
        QCOMPARE(t.readWorkFile(QStringLiteral("ErrLog.txt")).count(QStringLiteral("AppMsg: Error writing out to server log")), 1);
        QVERIFY(t.endedWith.isEmpty());
        if (byHangup)
            t->serverLog().reopen();
        else
            t->serverLog().WriteServerLog(QStringLiteral("Running a TK check."), true);
        QVERIFY(t->serverLog().bLogOpen);
        t->serverLog().WriteServerLog(QStringLiteral("after"), false);
        const QString text = t.readWorkFile(QStringLiteral("servlog.txt"));
        // One header from the first open and one from the successful reopening; the attempts under
        // the limit left none.
        QCOMPARE(text.count(QStringLiteral("Logging Started on")), 2);
        QVERIFY(text.endsWith(QStringLiteral("\r\nafter\r\n\r\n")));
    }

    // Past a file-size limit a write fails like one on a full disk; the process lives on.
    void fileSizeLimitIsNoSignal()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("big")));
        // The size limit and the signal setting belong to a whole process, so a child takes them
        // on and the other tests keep their own.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // By default the signal for passing the size limit kills the process. It has to be
            // ignored before the writes below for them to return an error instead.
            ServerLog::ignoreFileSizeSignal();
            rlimit small{};
            // Reading the current limits first keeps the hard limit as it is; only the soft one
            // drops to 16.
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 16;
            setrlimit(RLIMIT_FSIZE, &small);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
            const char bytes[64] = {};
            // The first write of 64 bytes is cut short at 16, the limit. The second finds no room
            // at all and has to return an error, which is the point where the signal would strike.
            const bool refused = ::write(fd, bytes, sizeof bytes) == 16 && ::write(fd, bytes, sizeof bytes) < 0;
            // Leaves at once, so the child neither returns into the test runner nor flushes output
            // buffers copied from the parent.
            _exit(refused ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), "ended by a signal");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void headerEntriesAndSummary()
    {
        TestEngine t;
        // The statistics start at 08:00:01 and the log opens at 09:30:00, so the summary's start
        // time cannot be mistaken for the header's.
        t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(8, 0, 1)));
        t->status().ResetStats(t.clock.now());
        t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(9, 30, 0)));
        t->serverLog().OpenServerLog();
        t->serverLog().WriteServerLog(QStringLiteral("Brimvale started"), true);
        t->serverLog().WriteServerLog(QStringLiteral("two\r\nlines"), false);
        // A reference to the live statistics: the values set here are read when the log closes.
        // The counters left alone show up as 0 in the summary.
        Stats &s = t->stats();
        s.totalplayers = 12;
        s.totalmaps = 3;
        s.checks = 40;
        s.bankicks = 2;
        s.pingkicks = 4;
        s.tkkicks = 1;
        s.map = QStringLiteral("obj/obj_team2");
        s.players = 9;
        // Past midnight, so the summary must carry the date of closing and not that of opening.
        t.clock.set(QDateTime(QDate(2026, 12, 19), QTime(0, 0, 5)));
        t->serverLog().CloseServerLog();
        QVERIFY(!t->serverLog().bLogOpen);
        const QString sep(52, '-');
        // A stamped entry has its time on a line of its own; an unstamped one starts with its
        // text. Either way an empty line ends it, and line breaks inside an entry stay as they
        // are.
        QCOMPARE(t.readWorkFile(QStringLiteral("servlog.txt")),
                 sep + "\r\n"
                     "Logging Started on 18 Dec 2026 at 09:30:00\r\n"
                     + sep + "\r\n"
                     "\r\n"
                     "[09:30:00]\r\n"
                     "Brimvale started\r\n"
                     "\r\n"
                     "two\r\n"
                     "lines\r\n"
                     "\r\n"
                     + sep + "\r\n"
                     "Logging Completed on 19 Dec 2026 at 00:00:05\r\n"
                     "Server Stats:\r\n"
                     "  - Brimvale started on 18 Dec 2026 at 08:00:01.\r\n"
                     "  - Hosted 12 total players.\r\n"
                     "  - Ran 3 maps total.\r\n"
                     "  - Ran 40 total checks.\r\n"
                     "  - Banned 0 players.\r\n"
                     "  - Kicked 2 banned players.\r\n"
                     "  - Kicked 4 players for high ping.\r\n"
                     "  - Kicked 1 players for TKs.\r\n"
                     "  - Kicked 0 players for other rules.\r\n"
                     "  - Closed while on obj/obj_team2 map.\r\n"
                     "  - Closed with 9 players on the server.\r\n"
                     + sep + "\r\n");
    }

    void nothingWrittenWhileClosedAndReopenAppends()
    {
        TestEngine t;
        t->serverLog().WriteServerLog(QStringLiteral("lost"), false);
        QVERIFY(!QFile::exists(t.workFile(QStringLiteral("servlog.txt"))));
        t->serverLog().OpenServerLog();
        t->serverLog().CloseServerLog();
        t->serverLog().OpenServerLog();
        t->serverLog().WriteServerLog(QStringLiteral("after"), false);
        const QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        // Two opens but one close: the second open appended a new header below the first summary,
        // and the log is still open here.
        QCOMPARE(log.count(QStringLiteral("Logging Started")), 2);
        QCOMPARE(log.count(QStringLiteral("Logging Completed")), 1);
        QVERIFY(log.endsWith(QStringLiteral("Logging Started on ") + QLocale().toString(t.clock.today(), QLocale::ShortFormat)
                             + " at 12:00:00\r\n" + QString(52, '-') + "\r\n\r\nafter\r\n\r\n"));
        QVERIFY(!log.contains(QStringLiteral("lost")));
    }

    // Every kind of entry under each combination of the switches, with the log open: the
    // writers say what an entry is and the log alone decides what goes in.
    void switchesDecide_data()
    {
        QTest::addColumn<bool>("saveLog");
        QTest::addColumn<bool>("brief");
        QTest::addColumn<QString>("entries");
        const QString crlf = QStringLiteral("\r\n");
        const QString raw = QStringLiteral("raw") + crlf + crlf;
        const QString note = QStringLiteral("[12:00:00]") + crlf + QStringLiteral("note") + crlf + crlf;
        const QString detail = QStringLiteral("detail") + crlf + crlf;
        // The echo's text already ends in a line break, so with the two that end an entry there
        // are three.
        const QString echo = QStringLiteral("12:00:00>rcon x") + crlf + QString(16, u'=') + crlf + crlf + crlf;
        const QString brief = QStringLiteral("rcon *") + crlf + crlf;
        // The test sends ReplyBound + 5 characters: ReplyBound of them are kept and the note
        // counts the other 5.
        const QString reply = QString(ServerLog::ReplyBound, u'r') + crlf
                              + QStringLiteral("[... 5 more bytes of this reply not logged]") + crlf + crlf;
        // Raw entries pass under every combination and notes need SaveLog alone. Details, replies
        // and the full echo also need LogBrief off; with it on, the command's short form takes the
        // echo's place.
        QTest::addRow("SaveLog off, full") << false << false << raw;
        QTest::addRow("SaveLog off, brief") << false << true << raw;
        QTest::addRow("SaveLog on, full") << true << false << raw + note + detail + echo + reply;
        QTest::addRow("SaveLog on, brief") << true << true << raw + note + brief;
    }
    void switchesDecide()
    {
        QFETCH(bool, saveLog);
        QFETCH(bool, brief);
        QFETCH(QString, entries);
        TestEngine t;
        t->serverLog().OpenServerLog();
        // Taken before any entry, so that its length can be cut off the front of the final text.
        const QString header = t.readWorkFile(QStringLiteral("servlog.txt"));
        t->settings().SaveLog = saveLog;
        t->settings().LogBrief = brief;
        t->serverLog().WriteServerLog(QStringLiteral("raw"), false);
        // The return value tells the caller whether the note was let in.
        QCOMPARE(t->serverLog().note(QStringLiteral("note"), true), saveLog);
        t->serverLog().detail(QStringLiteral("detail"));
        t->serverLog().command(QStringLiteral("rcon *"),
                             QStringLiteral("12:00:00>rcon x\r\n") + QString(16, u'=') + QStringLiteral("\r\n"));
        t->serverLog().reply(QString(ServerLog::ReplyBound + 5, u'r'));
        // Keeps the summary out, so the text after the header is the entries alone.
        t->serverLog().closeWithoutSummary();
        QCOMPARE(t.readWorkFile(QStringLiteral("servlog.txt")).mid(header.size()), entries);
    }

    // The log follows SaveLog: opened when it is switched on, closed with its summary when off.
    void followsTheSwitch()
    {
        TestEngine t;
        t->serverLog().followSwitch();
        QVERIFY(!t->serverLog().bLogOpen);
        t->settings().SaveLog = true;
        t->serverLog().followSwitch();
        QVERIFY(t->serverLog().bLogOpen);
        // A repeated call with the switch unchanged must not open the log again; the single header
        // counted below proves it.
        t->serverLog().followSwitch();
        t->settings().SaveLog = false;
        t->serverLog().followSwitch();
        QVERIFY(!t->serverLog().bLogOpen);
        const QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        QCOMPARE(log.count(QStringLiteral("Logging Started")), 1);
        QCOMPARE(log.count(QStringLiteral("Logging Completed")), 1);
    }

    void unwritableDirectoryIsFatalAtOpen()
    {
        TestEngine t;
        // This folder is never created, so the log file cannot be made. The engine records the
        // exit code 1 in endedWith, and the message goes to the recorded dialogs.
        t->settings().FileLoc = t.workDir() + QStringLiteral("gone/");
        t->serverLog().OpenServerLog();
        QVERIFY(!t->serverLog().bLogOpen);
        QCOMPARE(t.endedWith, QList<int>{1});
        QVERIFY(t.dialogs.messages.value(0).contains(QStringLiteral("Error opening server log[")));
    }
};

QTEST_GUILESS_MAIN(TestServerLog)
#include "tst_serverlog.moc"
