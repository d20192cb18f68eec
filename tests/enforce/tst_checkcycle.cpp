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
        t->check().setProgressRange(0, 20);
        t->check().intProgress = 7;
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
        QCOMPARE(t->check().intProgress, 0);
        QCOMPARE(t.view.progressValue, 0.0);
        QVERIFY(!t->check().progressTimer().isActive());
        t->settings().SaveLog = false;
        QVERIFY(sendMarker(t, sim));
        QCOMPARE(sim.commands(), QStringList{QStringLiteral("say marker")});
    }

    // A tick during a check only resets the bar; the progress timer runs on while operating.
    void tickDuringACheckRunsNoCheck()
    {
        TestEngine t;
        t->operation().setRunning(true);
        t->check().bInCheck = true;
        t->check().intProgress = 19;
        t->check().timKickcheck_Timer();
        QCOMPARE(t->stats().checks, 0);
        QVERIFY(t->check().bInCheck);
        QVERIFY(t.view.commandControlChanges.isEmpty());
        QCOMPARE(t->check().intProgress, 0);
        QVERIFY(t->check().progressTimer().isActive());
        t->check().stopProgress();
    }

    void progressCountsSecondsWithinTheBar()
    {
        TestEngine t;
        t->check().setProgressRange(0, 2);
        t->check().timProgress_Timer();
        QCOMPARE(t.view.progressValue, 1.0);
        t->check().timProgress_Timer();
        t->check().timProgress_Timer();
        QCOMPARE(t->check().intProgress, 3);
        QCOMPARE(t.view.progressValue, 2.0);
    }

    // Off screen the bar gets no tick; back on screen it shows the seconds since the check.
    void progressOffScreenCatchesUp()
    {
        TestEngine t(TestEngine::Time::Simulated);
        t->operation().setRunning(true);
        t->check().setProgressRange(0, 20);
        t.view.onScreen = false;
        t->check().bInCheck = true; // the tick ends a check
        t->check().timKickcheck_Timer();
        t->check().bInCheck = false;
        QVERIFY(!t->check().progressTimer().isActive());
        t.clock.advanceSecs(7);
        t->check().resumeProgress(); // still off screen
        QVERIFY(!t->check().progressTimer().isActive());
        t.view.onScreen = true;
        t->check().resumeProgress();
        QCOMPARE(t.view.progressValue, 7.0);
        QVERIFY(t->check().progressTimer().isActive());
        t->check().timProgress_Timer();
        QCOMPARE(t.view.progressValue, 8.0);
        // A tick that finds the bar gone stops until it is back.
        t.view.onScreen = false;
        t->check().timProgress_Timer();
        QVERIFY(!t->check().progressTimer().isActive());
        t.clock.advanceSecs(30);
        t.view.onScreen = true;
        t->check().resumeProgress();
        QCOMPARE(t.view.progressValue, 20.0);
        t->check().stopProgress();
    }
};

QTEST_GUILESS_MAIN(TestCheckCycle)
#include "tst_checkcycle.moc"
