#include "TestEngine.h"

#include <QLocale>
#include <QTest>

class TestServerLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void headerEntriesAndSummary()
    {
        TestEngine t;
        t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(8, 0, 1)));
        t->status.ResetStats();
        t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(9, 30, 0)));
        t->serverLog.OpenServerLog();
        t->serverLog.WriteServerLog(QStringLiteral("Brimvale started"), true);
        t->serverLog.WriteServerLog(QStringLiteral("two\r\nlines"), false);
        Stats &s = t->stats;
        s.totalplayers = 12;
        s.totalmaps = 3;
        s.checks = 40;
        s.bankicks = 2;
        s.pingkicks = 4;
        s.tkkicks = 1;
        s.map = QStringLiteral("obj/obj_team2");
        s.players = 9;
        t.clock.set(QDateTime(QDate(2026, 12, 19), QTime(0, 0, 5)));
        t->serverLog.CloseServerLog();
        QVERIFY(!t->serverLog.bLogOpen);
        const QString sep(52, '-');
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
        t->serverLog.WriteServerLog(QStringLiteral("lost"), false);
        QVERIFY(!QFile::exists(t.workFile(QStringLiteral("servlog.txt"))));
        t->serverLog.OpenServerLog();
        t->serverLog.CloseServerLog();
        t->serverLog.OpenServerLog();
        t->serverLog.WriteServerLog(QStringLiteral("after"), false);
        const QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        QCOMPARE(log.count(QStringLiteral("Logging Started")), 2);
        QCOMPARE(log.count(QStringLiteral("Logging Completed")), 1);
        QVERIFY(log.endsWith(QStringLiteral("Logging Started on ") + QLocale().toString(t.clock.today(), QLocale::ShortFormat)
                             + " at 12:00:00\r\n" + QString(52, '-') + "\r\n\r\nafter\r\n\r\n"));
        QVERIFY(!log.contains(QStringLiteral("lost")));
    }

    void unwritableDirectoryIsFatalAtOpen()
    {
        TestEngine t;
        t->settings.FileLoc = t.workDir() + QStringLiteral("gone/");
        t->serverLog.OpenServerLog();
        QVERIFY(!t->serverLog.bLogOpen);
        QCOMPARE(t.endedWith, QList<int>{1});
        QVERIFY(t.dialogs.messages.value(0).contains(QStringLiteral("Error opening server log[")));
    }
};

QTEST_GUILESS_MAIN(TestServerLog)
#include "tst_serverlog.moc"
