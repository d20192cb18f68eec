#include "EnforceFixture.h"
#include "SimServer.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using namespace EnforceFixture;

// A check on the program's own waits, against the simulator: the tick returns while the check
// waits, and what comes meanwhile (a stop, a second tick, an announcement) finds it suspended.
class TestSuspendedCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEngine> t;
    std::unique_ptr<SimServer> sim;

    bool startSim(const QString &scenario, double commandDelay)
    {
        sim = std::make_unique<SimServer>();
        if (!sim->start(scenario))
            return false;
        return connectToSim(*t, *sim, commandDelay);
    }
    int count(const QString &command) const { return int(sim->commands().count(command)); }

private slots:
    void init()
    {
        t = std::make_unique<TestEngine>(TestEngine::Time::Program);
        (*t)->lists().loadAll();
        Settings &s = (*t)->settings();
        s.StatusInterval = 1;
        s.KickBanned = s.KickPing = s.KickImpersonators = false;
    }
    void cleanup()
    {
        (*t)->requestStop();
        QTRY_COMPARE((*t)->waits().suspended(), 0);
        sim.reset();
        t.reset();
    }

    // A stop while the status request waits for a reply that will not come ends the wait and
    // the check at once, with no time-out notice: the command had no chance of a reply.
    void stopDuringTheStatusWait()
    {
        QVERIFY2(startSim(QStringLiteral("map dm/mohdm1\nadd Bob\n"), 30), qPrintable(sim->errorString()));
        QVERIFY(sim->setSilent(true));
        openLog(*t);
        (*t)->check().timKickcheck_Timer();
        QVERIFY((*t)->check().bInCheck); // the tick has returned; the check waits
        QVERIFY(sim->waitForCommands(1, 5000));
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("status")});
        QVERIFY((*t)->check().bInCheck);
        // Ended in the event loop's next turn, the 30 s wait far from over.
        (*t)->requestStop();
        QVERIFY((*t)->check().bInCheck);
        QCoreApplication::processEvents();
        QVERIFY(!(*t)->check().bInCheck);
        QCOMPARE((*t)->waits().suspended(), 0);
        QVERIFY(!(*t)->queue().busy());
        QVERIFY(!(*t)->output().text().contains(QStringLiteral("timed out")));
        QVERIFY(t->readWorkFile(QStringLiteral("servlog.txt")).contains(QStringLiteral("\r\n...couldn't get good status for TK check.\r\n")));
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("status")});
    }

    // The force kick sends at once, CommandDelay apart: a stop during its wait sends nothing
    // more, neither the next name nor the status request.
    void stopDuringTheForceKick()
    {
        QVERIFY2(startSim(QStringLiteral("map dm/mohdm1\nadd Bob\n"), 30), qPrintable(sim->errorString()));
        Settings &s = (*t)->settings();
        s.KickBanned = s.ForceKick = true;
        s.KickPing = true; // another rule on: the force kick goes out directly, not queued
        writeList(*t, QStringLiteral("banned.txt"), "Cheater\r\nVillain\r\n");
        (*t)->check().timKickcheck_Timer();
        QVERIFY(sim->waitForCommands(1, 5000));
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("kick \"Cheater\"")});
        QVERIFY((*t)->check().bInCheck);
        QVERIFY((*t)->queue().busy()); // held: nothing else goes out between the names
        // Ended in the event loop's next turn, the 30 s wait far from over.
        (*t)->requestStop();
        QVERIFY((*t)->check().bInCheck);
        QCoreApplication::processEvents();
        QVERIFY(!(*t)->check().bInCheck);
        QVERIFY(!(*t)->queue().busy());
        QVERIFY(sim->settle()); // whatever was sent has reached it
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("kick \"Cheater\"")});
    }

    // A second tick while the check waits is no second check: it only resets the bar.
    void secondTickWhileTheCheckWaits()
    {
        QVERIFY2(startSim(QStringLiteral("map dm/mohdm1\nadd Bob\n"), 0.5), qPrintable(sim->errorString()));
        (*t)->operation().setRunning(true);
        (*t)->check().timKickcheck_Timer();
        QVERIFY((*t)->check().bInCheck);
        (*t)->check().timKickcheck_Timer();
        QVERIFY(sim->waitForCommands(1, 5000));
        (*t)->check().timKickcheck_Timer();
        QTRY_VERIFY_WITH_TIMEOUT(!(*t)->check().bInCheck && !(*t)->queue().busy(), 10000);
        QCOMPARE((*t)->stats().checks, 1);
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("status")});
        QCOMPARE((*t)->output().text().count(QStringLiteral("Running a TK check.....")), 3);
        QCOMPARE((*t)->server().PlayerCount, 1);
    }

    // An announcement that comes while the check's drains hold the queue is said once, after
    // the check, never inside one of its drains.
    void announcementDuringTheCheck()
    {
        QVERIFY2(startSim(QStringLiteral("map dm/mohdm1\nadd Bob\n"), 0.3), qPrintable(sim->errorString()));
        t->writeWorkFile(QStringLiteral("servmsg.txt"), "Hello\r\n");
        (*t)->lists().loadAll();
        Settings &s = (*t)->settings();
        s.lngAnnounce = 1;
        s.MsgRandom = false;
        (*t)->operation().setRunning(true);
        (*t)->check().timKickcheck_Timer();
        QVERIFY((*t)->queue().busy());
        (*t)->announcer().timAnnounce_Timer(); // deferred: the queue is the check's
        QVERIFY(sim->waitForCommands(1, 5000));
        (*t)->announcer().timAnnounce_Timer(); // still the check's: deferred again
        QVERIFY(sim->waitForCommands(3, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!(*t)->check().bInCheck && !(*t)->queue().busy(), 10000);
        QVERIFY(sendMarker(*t, *sim));
        QCOMPARE(sim->commands(), (QStringList{QStringLiteral("status"), QStringLiteral("say [Brimvale]: Hello"),
                                               QStringLiteral("say [Brimvale]: Hello"), QStringLiteral("say marker")}));
        QVERIFY(!(*t)->output().text().contains(QStringLiteral("Error sending timed announcement.")));
    }
};

QTEST_GUILESS_MAIN(TestSuspendedCheck)
#include "tst_suspendedcheck.moc"
