#include "TestEngine.h"

#include <QtTest>

// While the server does not answer, the view is told since when its roster stands, so that the
// grid and the stats can show it as the last one read; once it answers again they are current.
class TestHealthReport : public QObject
{
    Q_OBJECT

    // A check whose status request the server answered and that was read.
    static void answeredCheck(TestEngine &t)
    {
        t->healthReport().checkStarted();
        t->health().replyArrived(QStringLiteral("print\n"));
        t->healthReport().checkEnded(true, true);
    }

private slots:
    void lastSeenWhileNotAnswering_data()
    {
        QTest::addColumn<bool>("scannedBefore");
        QTest::addColumn<QString>("lastSeen");
        QTest::newRow("a scan read at 19:20") << true << QStringLiteral("last seen 19:20");
        QTest::newRow("no scan read yet") << false << QStringLiteral("not seen yet");
    }
    void lastSeenWhileNotAnswering()
    {
        QFETCH(bool, scannedBefore);
        QFETCH(QString, lastSeen);
        TestEngine t;
        t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(19, 20, 30)));
        if (scannedBefore)
            answeredCheck(t);
        t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(19, 45, 0)));
        for (int i = 0; i < ServerHealth::SilentChecks; ++i) {
            t->healthReport().checkStarted();
            t->healthReport().checkEnded(false, true);
        }
        QVERIFY(t.view.healthTrouble);
        QCOMPARE(t.view.lastSeen, lastSeen);
        answeredCheck(t);
        QVERIFY(!t.view.healthTrouble);
        QCOMPARE(t.view.lastSeen, QString());
    }
};

QTEST_GUILESS_MAIN(TestHealthReport)
#include "tst_healthreport.moc"
