/*
 * Runs one check and one announcement against a simulated server, then compares the commands that
 * server received and the history.txt lines they left. The three scripted players take different
 * paths: Cheater matches the ban list, Laggy is over the ping limit, and Friend is over it too but
 * has an address on the immune list. Settings, lists and the running flag are in place before the
 * check.
 */
#include "SimRun.h"

#include <QTest>

// history.txt after a scripted run against the simulator: one line per action, in the order the
// actions were taken, with the fields an administrator reads back.
class TestHistorySim : public QObject
{
    Q_OBJECT
private slots:
    void scriptedRun()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Cheater num=3 ping=50 ip=10.0.0.3\n"
                                        "add Laggy num=4 ping=900 ip=10.0.0.4\n"
                                        "add Friend num=5 ping=900 ip=10.0.0.5\n")),
                 qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickBanned = true;
        s.KickPing = true;
        // Both pings of 900 pass this limit and Cheater's 50 does not, so Cheater can only go for
        // the name.
        s.MaxPing = 750;
        s.PingPasses = 1;
        s.Ban = true;
        s.BanType = 3;
        s.BanFor = 100;
        s.MsgRandom = false;
        s.lngAnnounce = 1;
        c.list(QStringLiteral("banned.txt"), "Cheater\r\n");
        c.list(QStringLiteral("immuneIP.txt"), "10.0.0.5\r\n");
        c.list(QStringLiteral("servmsg.txt"), "Welcome to %map%\r\n");
        c.t->operation().setRunning(true);

        c.check();
        // Moves the clock from 12:00:00 to 12:01:01, which sets the announcement's stamp apart
        // from those of the check.
        c.t.clock.advanceSecs(61);
        c.t->announcer().timAnnounce_Timer();

        QCOMPARE(c.received(), (QStringList{QStringLiteral("status"),
                                            QStringLiteral("say [Brimvale]: Kicked Cheater for banned name."),
                                            QStringLiteral("clientkick 3"),
                                            QStringLiteral("say [Brimvale]: Kicked Laggy for high ping."),
                                            QStringLiteral("clientkick 4"),
                                            QStringLiteral("say [Brimvale]: Immune (Friend / high ping)."),
                                            QStringLiteral("say [Brimvale]: Welcome to dm/mohdm1")}));
        // The file ends in a line break, so the split yields a last empty string. The announcement
        // concerns no player, which leaves its number, name and address fields empty.
        QCOMPARE(c.t.readWorkFile(QStringLiteral("history.txt")).split(QStringLiteral("\r\n")),
                 (QStringList{
                     // A kick is written once its reply came: after the rules' other lines.
                     QStringLiteral("2026-12-18\t12:00:00\timmune\t5\tFriend\t10.0.0.5\thigh ping"),
                     QStringLiteral("2026-12-18\t12:00:00\tkick\t3\tCheater\t10.0.0.3\tbanned name"),
                     QStringLiteral("2026-12-18\t12:00:00\tban\t3\tCheater\t10.0.0.3\tbanned name"),
                     QStringLiteral("2026-12-18\t12:00:00\tkick\t4\tLaggy\t10.0.0.4\thigh ping"),
                     QStringLiteral("2026-12-18\t12:01:01\tannouncement\t\t\t\t[Brimvale]: Welcome to dm/mohdm1"),
                     QString(),
                 }));
        // The immune and announcement lines add nothing to these counts.
        QCOMPARE(c.t.view.actionCounts, QStringLiteral("Since start: 2 kicked, 1 banned"));
    }
};

QTEST_GUILESS_MAIN(TestHistorySim)
#include "tst_history_sim.moc"
