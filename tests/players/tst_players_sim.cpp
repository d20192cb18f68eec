/*
 * Drives a simulated server through joins, renames, address changes and departures, and runs check
 * cycles on it to see what the players database keeps and what the alias alert makes of it. A
 * change on the server is seen only by the next check(), so the order of changes and checks
 * decides which names and addresses are recorded together. Lists and settings are changed between
 * checks, and received() empties the record of commands, so a comparison covers only what was sent
 * since the last call. Results are read from the search, the output and the work files.
 */
#include "SimRun.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTest>

namespace {

const QString Back = QStringLiteral("Cheater may be back as Newbie (10.0.0.3, last seen as Cheater on 2026-12-18)");

QStringList pairsOf(const QJsonArray &array)
{
    QStringList pairs;
    for (const QJsonValue &v : array)
        pairs << v.toObject().value(QStringLiteral("name")).toString() + u'@'
                     + v.toObject().value(QStringLiteral("address")).toString();
    pairs.sort();
    return pairs;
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

// The players database in real check cycles against the simulator.
class TestPlayersSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // One player under three names from two addresses: any of them finds all of him.
    void threeNamesTwoAddresses()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Ace num=0 ip=10.0.0.1\nadd Bystander num=1 ip=10.0.0.8\n")),
                 qPrintable(c.sim.errorString()));
        c.check();
        c.t.clock.advanceSecs(20);
        QVERIFY(c.sim.renamePlayer(0, QStringLiteral("Ace2")));
        c.check();
        c.t.clock.advanceSecs(20);
        QVERIFY(c.sim.setPlayer(0, QStringLiteral("ip=10.0.0.2")));
        c.check();
        c.t.clock.advanceSecs(20);
        QVERIFY(c.sim.renamePlayer(0, QStringLiteral("Deuce")));
        c.check();
        const QStringList all{QStringLiteral("Ace2@10.0.0.1"), QStringLiteral("Ace2@10.0.0.2"), QStringLiteral("Ace@10.0.0.1"),
                              QStringLiteral("Deuce@10.0.0.2")};
        for (const QString &text : {QStringLiteral("ace2"), QStringLiteral("Deuce"), QStringLiteral("10.0.0.1"),
                                    QStringLiteral("0.0.2"), QStringLiteral("Ace")})
            QCOMPARE(pairsOf(c.t->players().searchJson(text)), all);
        // The pair that matches the text is expected ahead of those reached through it. Deuce was
        // there for the last check alone, hence one sighting.
        const QJsonObject deuce = c.t->players().searchJson(QStringLiteral("Deuce")).at(0).toObject();
        QCOMPARE(deuce.value(QStringLiteral("name")).toString(), QStringLiteral("Deuce"));
        QCOMPARE(deuce.value(QStringLiteral("timesSeen")).toInt(), 1);
        QCOMPARE(deuce.value(QStringLiteral("lastSeen")).toString(),
                 c.t.clock.now().toUTC().toString(Qt::ISODate));
        QCOMPARE(c.trouble(), QString());
    }

    // A banned name back under a new name from his address: told once per visit; with
    // KickAliases he is kicked and his new name banned.
    void bannedNameBack_data()
    {
        QTest::addColumn<bool>("kick");
        QTest::addRow("told") << false;
        QTest::addRow("kicked and banned") << true;
    }
    void bannedNameBack()
    {
        QFETCH(bool, kick);
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Cheater num=0 ip=10.0.0.3\n")), qPrintable(c.sim.errorString()));
        c.openLog();
        c.check();
        QVERIFY(c.sim.removePlayer(0));
        c.list(QStringLiteral("banned.txt"), "\r\nCheater");
        c.t->settings().KickAliases = kick;
        c.t.clock.advanceSecs(20);
        QCOMPARE(c.sim.addPlayer(joining(QStringLiteral("Newbie"), 1, QStringLiteral("10.0.0.3"))), 1);
        // Empties the commands recorded so far, so that the comparisons below begin with the next
        // check.
        c.received();
        c.check();
        // Alert only: two checks send two status requests and nothing else, and the second check
        // adds no second alert.
        if (!kick) {
            c.t.clock.advanceSecs(20);
            c.check();
            QCOMPARE(c.received(), (QStringList{QStringLiteral("status"), QStringLiteral("status")}));
            QCOMPARE(c.outputCount(Back), 1);
            QCOMPARE(c.t.readWorkFile(QStringLiteral("servlog.txt")).count(Back), 1);
            QCOMPARE(c.t.readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("\r\nCheater"));
            return;
        }
        QCOMPARE(c.received(), (QStringList{QStringLiteral("status"),
                                            kickedFor(QStringLiteral("Newbie"), QStringLiteral("Banned player under another name")),
                                            QStringLiteral("clientkick 1")}));
        QCOMPARE(c.sim.playerNames(), QStringList{});
        QCOMPARE(c.outputCount(Back), 1);
        QCOMPARE(c.t.readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("\r\nCheater\r\nNewbie"));
        QCOMPARE(c.t.readWorkFile(QStringLiteral("bannedIP.txt")), QString());
        // The kick and the ban are kept beside his names.
        const QJsonArray found = c.t->players().searchJson(QStringLiteral("Newbie"));
        QStringList actions;
        // The search can also bring Cheater's pair, reached through the address they share, so
        // only Newbie's actions are gathered.
        for (const QJsonValue &pair : found) {
            if (pair.toObject().value(QStringLiteral("name")).toString() != QStringLiteral("Newbie"))
                continue;
            for (const QJsonValue &a : pair.toObject().value(QStringLiteral("actions")).toArray())
                actions << a.toObject().value(QStringLiteral("action")).toString() + u' '
                               + a.toObject().value(QStringLiteral("reason")).toString();
        }
        // The alert's ban is made at once, the kick recorded once the server took it.
        QCOMPARE(actions, (QStringList{QStringLiteral("ban Banned player under another name"),
                                       QStringLiteral("kick Banned player under another name")}));
    }

    // Many players behind one address: the names banned there say nothing of the others.
    void sharedAddressRaisesNoAlert()
    {
        SimRun c;
        QString scenario;
        // Nine guests and Cheater put ten names on one address in the first check. Newbie later
        // takes slot 9, which Cheater left.
        for (int i = 0; i < 9; ++i)
            scenario += QStringLiteral("add Guest%1 num=%1 ip=10.0.0.50\n").arg(i);
        QVERIFY2(c.start(scenario + QStringLiteral("add Cheater num=9 ip=10.0.0.50\n")), qPrintable(c.sim.errorString()));
        c.check();
        QVERIFY(c.sim.removePlayer(9));
        c.list(QStringLiteral("banned.txt"), "\r\nCheater");
        // With kicks switched on, a wrong alert would also show among the commands, where only a
        // status is expected.
        c.t->settings().KickAliases = true;
        QCOMPARE(c.sim.addPlayer(joining(QStringLiteral("Newbie"), 9, QStringLiteral("10.0.0.50"))), 9);
        c.t.clock.advanceSecs(20);
        c.received();
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("status")});
        QCOMPARE(c.outputCount(QStringLiteral("may be back as")), 0);
        // Ties the silence to its reason, that the address counts as shared.
        QVERIFY(c.t->players().isShared(QStringLiteral("10.0.0.50")));
    }
};

QTEST_GUILESS_MAIN(TestPlayersSim)
#include "tst_players_sim.moc"
