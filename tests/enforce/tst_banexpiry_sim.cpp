#include "EnforceFixture.h"
#include "SimRun.h"

#include <QLocale>
#include <QTest>

using namespace EnforceFixture;

class TestBanExpirySim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Kick and Ban for one day at noon: Bob is kicked when he comes back that evening and just
    // after midnight, and the lists hold him; at noon the next day the first check lifts the ban
    // before the rules run, and Bob stays.
    void oneDayBanAgainstTheServer()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Ann num=0 ip=10.0.0.1\nadd Bob num=1 ip=10.0.0.2\n")),
                 qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickBanned = true;
        s.BanType = 3;
        s.BanDuration = 1;
        openLog(c.t);
        const QDateTime noon(QDate(2026, 12, 18), QTime(12, 0, 0));
        c.t.clock.set(noon);
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("status")});

        // What the main window's Kick and Ban does with Bob selected.
        int bob = 0;
        for (int i = 1; i <= c.t->server().PlayerCount; ++i)
            bob = c.t->server().Players[i].Name == QStringLiteral("Bob") ? i : bob;
        QVERIFY(bob > 0);
        c.t->kicks().kickPlayer(bob, KickReason::Admin, true);
        c.t->bans().Ban(bob, KickReason::AdminBan, true);
        QVERIFY(c.received().contains(QStringLiteral("clientkick 1")));
        QCOMPARE(c.sim.playerNames(), QStringList{QStringLiteral("Ann")});
        const QString end = noon.toUTC().addDays(1).toString(Qt::ISODate);
        QCOMPARE(c.t.readWorkFile(QStringLiteral("banexpiry.txt")),
                 end + QStringLiteral("\tbanned.txt\tBob\r\n") + end + QStringLiteral("\tbannedIP.txt\t10.0.0.2\r\n"));

        const auto comesBackAt = [&](const QDateTime &when) {
            c.t.clock.set(when);
            SimPlayerSpec bob;
            bob.name = QStringLiteral("Bob");
            bob.num = 1;
            bob.ip = QStringLiteral("10.0.0.2");
            c.sim.addPlayer(bob);
            c.check();
            return c.received();
        };
        // Returns lie further apart than the guard against a second kick of a kicked player.
        for (const QDateTime &when : {noon.addSecs(11 * 3600 + 59 * 60 + 50), noon.addSecs(12 * 3600 + 30),
                                      noon.addDays(1).addSecs(-10)}) {
            const QStringList received = comesBackAt(when);
            QVERIFY2(received.contains(QStringLiteral("clientkick 1")), qPrintable(when.toString() + received.join(u'|')));
            QCOMPARE(c.sim.playerNames(), QStringList{QStringLiteral("Ann")});
            QCOMPARE(c.t.readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("\r\nBob"));
            QCOMPARE(c.t.readWorkFile(QStringLiteral("bannedIP.txt")), QStringLiteral("\r\n10.0.0.2"));
        }

        QCOMPARE(comesBackAt(noon.addDays(1)), QStringList{QStringLiteral("status")});
        QCOMPARE(c.sim.playerNames(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
        QCOMPARE(c.t.readWorkFile(QStringLiteral("banned.txt")), QString());
        QCOMPARE(c.t.readWorkFile(QStringLiteral("bannedIP.txt")), QString());
        QCOMPARE(c.t.readWorkFile(QStringLiteral("banexpiry.txt")), QString());
        QCOMPARE(c.t->lists().BannedNames, QStringList());
        QCOMPARE(c.t->lists().BannedIPs, QStringList());
        QCOMPARE(logMissing(c.t, {QStringLiteral("Ban on Bob expired"), QStringLiteral("Ban on 10.0.0.2 expired")}),
                 QString());
        QCOMPARE(logCount(c.t, QStringLiteral("Ban on Bob expired")), 1);

        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("status")});
        QCOMPARE(logCount(c.t, QStringLiteral("Ban on Bob expired")), 1);
    }
};

QTEST_GUILESS_MAIN(TestBanExpirySim)
#include "tst_banexpiry_sim.moc"
