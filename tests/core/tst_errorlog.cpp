/*
 * Checks what the error log writes to ErrLog.txt, how it thins out a fault that keeps recurring,
 * and how a fatal error ends the program. TestEngine supplies the surroundings: its clock is set
 * by hand, and dialogs and exit codes are collected in lists, so a test can compare exact text and
 * go on after a shutdown. The last test covers Fault::current, which turns an exception being
 * handled into a Fault.
 */
#include "TestEngine.h"
#include "core/Fault.h"

#include <QLocale>
#include <QTest>

class TestErrorLog : public QObject
{
    Q_OBJECT
private slots:
    // The expected records carry English month names, so the default locale is fixed before the
    // tests run.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void recordByteForByte()
    {
        TestEngine t;
        t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7)));
        // The fourth Fault argument comes out as Last DLL; the second record leaves it out and
        // gets 0.
        t->errors().LogError(Fault(126, QStringLiteral("Host not found"), QStringLiteral("Transport"), 3), false,
                           QStringLiteral("Error sending via UDP (UDPClient_SendMessage)"));
        // Quotes inside a description or message are written as they are, neither doubled nor
        // escaped, although the whole record stands in quotes.
        t->errors().LogError(Fault(53, QStringLiteral("File \"x\" not found"), QStringLiteral("ListFiles")), false,
                           QStringLiteral("Say \"hi\""));
        QCOMPARE(t.readWorkFile(QStringLiteral("ErrLog.txt")),
                 QStringLiteral("\"[18 Dec 2026 09:05:07] - Error 126: Host not found\r\n"
                                "\tCalling Function: Transport\r\n"
                                "\tLast DLL: 3\r\n"
                                "\tSource: Transport\r\n"
                                "\tAppMsg: Error sending via UDP (UDPClient_SendMessage)\"\r\n"
                                "\"[18 Dec 2026 09:05:07] - Error 53: File \"x\" not found\r\n"
                                "\tCalling Function: ListFiles\r\n"
                                "\tLast DLL: 0\r\n"
                                "\tSource: ListFiles\r\n"
                                "\tAppMsg: Say \"hi\"\"\r\n"));
        // Without shutdown: no message box, the process goes on.
        QVERIFY(t.dialogs.messages.isEmpty());
        QVERIFY(t.endedWith.isEmpty());
    }

    void recurringFaultOnceAnHour()
    {
        // A send that fails at every 20-second check for two hours and a half.
        TestEngine t;
        t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(9, 0, 0)));
        const Fault unresolved(126, QStringLiteral("Host not found: nowhere.invalid (Host not found)"),
                               QStringLiteral("UDPClient_SendMessage"));
        const QString msg = QStringLiteral("Error sending via UDP (UDPClient_SendMessage)");
        // 450 checks 20 seconds apart run from 09:00:00 to 11:29:40 on the test clock, so an hour
        // is 180 checks and records fall due at checks 0, 180 and 360.
        for (int check = 0; check < 450; ++check) {
            t->errors().LogRecurring(unresolved, msg);
            // Number, source and message equal those of the first fault; only the description
            // differs, and that is enough to count as another fault. Check 10 is at 09:03:20.
            if (check == 10) // another fault in between is recorded at once, and does not reset the first
                t->errors().LogRecurring(Fault(126, QStringLiteral("Not a port number: x"), unresolved.source), msg);
            t.clock.advanceSecs(20);
        }
        const QString log = t.readWorkFile(QStringLiteral("ErrLog.txt"));
        QCOMPARE(log.count(QStringLiteral("\tAppMsg: ")), 4);
        const QStringList heads = [&] {
            QStringList found;
            for (const QString &line : log.split(QStringLiteral("\r\n")))
                if (line.startsWith(u'"'))
                    found << line;
            return found;
        }();
        // Checks 1 to 179 are held back and counted, and check 180 is written with that count,
        // which leaves itself out. The repeats after 11:00:00 are in no record, as the loop ends
        // before the next hour is up.
        QCOMPARE(heads, (QStringList{
                            QStringLiteral("\"[18 Dec 2026 09:00:00] - Error 126: Host not found: nowhere.invalid (Host not found)"),
                            QStringLiteral("\"[18 Dec 2026 09:03:20] - Error 126: Not a port number: x"),
                            QStringLiteral("\"[18 Dec 2026 10:00:00] - Error 126: Host not found: nowhere.invalid "
                                           "(Host not found) (179 more times since 18 Dec 2026 09:00:00)"),
                            QStringLiteral("\"[18 Dec 2026 11:00:00] - Error 126: Host not found: nowhere.invalid "
                                           "(Host not found) (179 more times since 18 Dec 2026 10:00:00)"),
                        }));
        QVERIFY(t.endedWith.isEmpty());
    }

    void shutdownTellsThenEnds()
    {
        TestEngine t;
        t->serverLog().OpenServerLog();
        QVERIFY(t->serverLog().bLogOpen);
        t->errors().LogError(Fault(57, QStringLiteral("Disk full"), QStringLiteral("ServerLog")), true,
                           QStringLiteral("Error writing out to server log"));
        QCOMPARE(t.dialogs.messages,
                 QStringList{QStringLiteral("Brimvale has encountered an error and will shut down.\r\n\r\n"
                                            "Error writing out to server log[57]: Disk full")});
        QCOMPARE(t.endedWith, QList<int>{1});
        // Open files are closed, without the summary; the settings are not stored.
        QVERIFY(!t->serverLog().bLogOpen);
        QVERIFY(!t.readWorkFile(QStringLiteral("servlog.txt")).contains(QStringLiteral("Logging Completed")));
        QVERIFY(!QFile::exists(t->store().filePath(QStringLiteral("brimvale12"))));
    }

    void unwritableLogStillShutsDownOnce()
    {
        TestEngine t;
        // The folder does not exist, so ErrLog.txt cannot be created there. That failure must not
        // be reported as a fatal error of its own, or a second message or exit would show up
        // below.
        t->settings().FileLoc = t.workDir() + QStringLiteral("missing/dir/");
        t->errors().LogError(Fault(7, QStringLiteral("Out of memory"), QStringLiteral("X")), true, QStringLiteral("m"));
        QCOMPARE(t.dialogs.messages.size(), 1);
        QCOMPARE(t.endedWith, QList<int>{1});
    }

    void currentFaultFromAnyThrow()
    {
        // Fault::current is given only a fallback source, so it has to be called inside the catch
        // block, while the exception is still the current one.
        auto caught = [](auto thrower) {
            try {
                thrower();
            } catch (...) {
                return Fault::current(QStringLiteral("Here"));
            }
            // Reached only if nothing was thrown; number 0 then fails the comparisons.
            return Fault(0, {}, {});
        };
        // A thrown Fault keeps its own number and source; the fallback "Here" is not used for it.
        const Fault a = caught([] { throw Fault(9, QStringLiteral("Subscript out of range"), QStringLiteral("There")); });
        QCOMPARE(a.number, 9);
        QCOMPARE(a.source, QStringLiteral("There"));
        const Fault b = caught([] { throw std::bad_alloc(); });
        QCOMPARE(b.number, 7);
        QCOMPARE(b.source, QStringLiteral("Here"));
        const Fault c = caught([] { throw 42; });
        QCOMPARE(c.number, 51);
    }
};

QTEST_GUILESS_MAIN(TestErrorLog)
#include "tst_errorlog.moc"
