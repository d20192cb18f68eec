#include "EnforceFixture.h"
#include "SimRun.h"

#include <QLocale>
#include <QTest>

using namespace EnforceFixture;

namespace {

QString warning(const QString &name)
{
    return QStringLiteral("say WARNING: ") + name
           + QStringLiteral(" - there is another player already playing with that name. You have 60 sec to change your name.");
}

SimPlayerSpec joining(const QString &name, int num, const QString &ip)
{
    SimPlayerSpec p;
    p.name = name;
    p.num = num;
    p.ip = ip;
    return p;
}

} // namespace

// The impersonator rule in real check cycles against the simulator.
class TestImpersonatorRuleSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // A player who changes to a name in use is kicked at the first check that sees it; the
    // ban under "Impersonating" takes his address, never the name.
    void nameStolenAfterJoining()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Bob num=0 ip=10.0.0.1\nadd Alice num=1 ip=10.0.0.2\n")),
                 qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickImpersonators = s.Ban = true;
        s.BanFor = 1000;
        c.t->lists().loadAll();
        openLog(c.t);
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("status")});
        c.t.clock.advanceSecs(20);
        QVERIFY(c.sim.renamePlayer(1, QStringLiteral("BOB")));
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("status"), kickedFor(QStringLiteral("BOB"), QStringLiteral("stealing names")),
                                            QStringLiteral("clientkick 1")}));
        QCOMPARE(c.sim.playerNames(), QStringList{QStringLiteral("Bob")});
        QCOMPARE(c.t.readWorkFile(QStringLiteral("banned.txt")), QString());
        QCOMPARE(c.t.readWorkFile(QStringLiteral("bannedIP.txt")), QStringLiteral("\r\n10.0.0.2"));
        QCOMPARE(c.t.readWorkFile(QStringLiteral("ReasonBanned.txt")),
                 QStringLiteral("\r\nBanned IP & name 10.0.0.2 / BOB on 18 Dec 2026 at 12:00:20 stealing names"));
        QCOMPARE(logMissing(c.t, {QStringLiteral("kickImpersonators: 0 players kicked."),
                                  QStringLiteral("kickImpersonators: 1 players kicked.")}),
                 QString());
    }

    // Two newcomers under a name in use: warned at every check for 62.208 s from joining, then
    // kicked. Of the three pairs (1,2), (1,3), (2,3) the last picks a player already kicked.
    void threePlayersWithOneNameTakenAtJoining()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Bob num=0 ip=10.0.0.1\n")), qPrintable(c.sim.errorString()));
        c.t->settings().KickImpersonators = true;
        openLog(c.t);
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("status")});
        c.t.clock.advanceSecs(20);
        QCOMPARE(c.sim.addPlayer(joining(QStringLiteral("Bob"), 1, QStringLiteral("10.0.0.2"))), 1);
        QCOMPARE(c.sim.addPlayer(joining(QStringLiteral("bob"), 2, QStringLiteral("10.0.0.3"))), 2);
        const QStringList warned{QStringLiteral("status"), warning(QStringLiteral("Bob")), warning(QStringLiteral("bob")),
                                 warning(QStringLiteral("Bob"))};
        c.check();
        QCOMPARE(c.received(), warned);
        c.t.clock.advanceSecs(62.208);
        c.check();
        QCOMPARE(c.received(), warned);
        c.t.clock.advanceSecs(0.1);
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("status"), kickedFor(QStringLiteral("Bob"), QStringLiteral("stealing names")),
                                            QStringLiteral("clientkick 1"), kickedFor(QStringLiteral("bob"), QStringLiteral("stealing names")),
                                            QStringLiteral("clientkick 2")}));
        QCOMPARE(logCount(c.t, QStringLiteral("kickImpersonators: 2 players kicked.")), 1);
        QCOMPARE(c.sim.playerNames(), QStringList{QStringLiteral("Bob")});
    }

    // A newcomer seen only in a light status has no slot: however late, he is only warned.
    // The next full status brings his slot, and the kick. His name cannot break the commands.
    void suspectWithoutSlotIsWarnedOnly()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add \"Eve\\\";quit;\\\"\" num=0 ip=10.0.0.1\n")), qPrintable(c.sim.errorString()));
        c.t->settings().KickImpersonators = true;
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("status")});
        c.t->settings().StatusInterval = 3;
        QCOMPARE(c.sim.addPlayer(joining(QStringLiteral("EVE\";QUIT;\""), 1, QStringLiteral("10.0.0.2"))), 1);
        c.t.clock.advanceSecs(100);
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("getStatus"), warning(QStringLiteral("EVEQUIT"))}));
        QCOMPARE(c.t->server().Players[2].ClientNum, QStringLiteral("----"));
        c.t.clock.advanceSecs(100);
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("status"), kickedFor(QStringLiteral("EVEQUIT"), QStringLiteral("stealing names")),
                                            QStringLiteral("clientkick 1")}));
        verifyOneCommandPerDatagram(c.sim);
    }
};

QTEST_GUILESS_MAIN(TestImpersonatorRuleSim)
#include "tst_impersonatorrule_sim.moc"
