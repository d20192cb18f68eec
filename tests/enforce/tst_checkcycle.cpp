#include "EnforceFixture.h"
#include "SimServer.h"

#include <QLocale>
#include <QTest>

using namespace EnforceFixture;

// The parts of the check that need no server; the checks against the simulator are in
// tst_checkcycle_sim.
class TestCheckCycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // A queued command still awaiting its reply: nothing is admitted or counted, and no force
    // kick goes out either way it is sent (queued when no other rule needs the scan, at once
    // otherwise). A server on loopback sees what the engine sends.
    void waitingForAReplySkipsTheCheck_data()
    {
        QTest::addColumn<bool>("kickPing");
        QTest::newRow("force kicks queued") << false;
        QTest::newRow("force kicks sent at once") << true;
    }
    void waitingForAReplySkipsTheCheck()
    {
        QFETCH(bool, kickPing);
        TestEngine t;
        SimServer sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        QVERIFY(connectToSim(t, sim, 0.05));
        t->settings().ForceKick = true;
        t->settings().KickPing = kickPing;
        writeList(t, QStringLiteral("banned.txt"), "Bob");
        QCOMPARE(t->lists().BannedNames, QStringList{QStringLiteral("Bob")});
        // The bar seven seconds into a 20-second interval.
        t->check().setCheckInterval(20000);
        t->presenter().checkProgressed(CheckCycle::Progress::Started);
        for (int i = 0; i < 7; ++i)
            t->presenter().progressTick();
        QCOMPARE(t.view.progressValue, 7.0);
        t->queue().expectReply();
        openLog(t);
        t->check().timKickcheck_Timer();
        QCOMPARE(t->stats().checks, 0);
        QVERIFY(!t->check().bInCheck);
        QVERIFY(queued(t).isEmpty());
        QCOMPARE(t->output().text(), QStringLiteral("\r\nRunning a TK check.....\r\n"));
        QCOMPARE(serverLog(t), (QStringList{QStringLiteral("[12:00:00]\r\nRunning a TK check."),
                                            QStringLiteral("...skipped check, still waiting for server.")}));
        QCOMPARE(t.view.commandControlChanges, (QList<bool>{false, true}));
        QCOMPARE(t.view.trayFlashChanges, (QList<bool>{true, false}));
        QCOMPARE(t->presenter().progressCount(), 0);
        QCOMPARE(t.view.progressValue, 0.0);
        QVERIFY(!t->presenter().progressTimer().isActive());
        t->settings().SaveLog = false;
        QVERIFY(sendMarker(t, sim));
        QCOMPARE(sim.commands(), QStringList{QStringLiteral("say marker")});
    }

    // A tick during a check only resets the bar; the progress timer runs on while operating.
    void tickDuringACheckRunsNoCheck()
    {
        TestEngine t;
        t->check().setCheckInterval(20000);
        t->presenter().checkProgressed(CheckCycle::Progress::Started);
        for (int i = 0; i < 19; ++i)
            t->presenter().progressTick();
        t->operation().setRunning(true);
        t->check().bInCheck = true;
        t->check().timKickcheck_Timer();
        QCOMPARE(t->stats().checks, 0);
        QVERIFY(t->check().bInCheck);
        QVERIFY(t.view.commandControlChanges.isEmpty());
        QCOMPARE(t->presenter().progressCount(), 0);
        QCOMPARE(t.view.progressValue, 0.0);
        QVERIFY(t->presenter().progressTimer().isActive());
    }

    // What the bar is told of the interval, and the seconds counted since the count began:
    // the start, each check's end.
    void progressFollowsTheInterval()
    {
        TestEngine t(TestEngine::Time::Simulated);
        QList<CheckCycle::Progress> told;
        t->check().progressed = [&told](CheckCycle::Progress p) { told << p; };
        t->check().setCheckInterval(20000);
        t->check().start();
        t->operation().setRunning(true);
        t.clock.advanceSecs(12);
        QCOMPARE(t->check().secondsCounted(), 12);
        t->check().timKickcheck_Timer(); // no server: the check ends at once
        QCOMPARE(t->check().secondsCounted(), 0);
        t.clock.advanceSecs(3);
        QCOMPARE(t->check().secondsCounted(), 3);
        t->check().stop();
        using P = CheckCycle::Progress;
        QCOMPARE(told, (QList<P>{P::Started, P::Checking, P::Counting, P::Stopped}));
    }
};

QTEST_GUILESS_MAIN(TestCheckCycle)
#include "tst_checkcycle.moc"
