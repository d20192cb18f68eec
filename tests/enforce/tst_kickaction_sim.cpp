#include "EnforceFixture.h"
#include "SimRun.h"

#include <QLocale>
#include <QTest>

using namespace EnforceFixture;

// Kicks and bans in real check cycles against the simulator.
class TestKickActionSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // A kicked player who shows up again in the same slot and address keeps his kick state:
    // 10 s later (across midnight) he is kicked again, 4 s later the kick is dropped silently.
    void rekickAcrossMidnight()
    {
        SimRun c;
        const QString bob = QStringLiteral("add Bob num=3 ip=10.0.0.7 port=512");
        QVERIFY2(c.start(bob + u'\n'), qPrintable(c.sim.errorString()));
        c.t->settings().KickBanned = true;
        c.list(QStringLiteral("banned.txt"), "bob");
        const QDate day(2026, 12, 18);
        c.t.clock.set(QDateTime(day, QTime(23, 59, 55)));
        openLog(c.t);
        const QStringList kicked{QStringLiteral("status"), kickedFor(QStringLiteral("Bob"), QStringLiteral("banned name")),
                                 QStringLiteral("clientkick 3")};
        c.check();
        QCOMPARE(c.received(), kicked);
        QVERIFY(c.sim.control(bob));
        c.t.clock.set(QDateTime(day.addDays(1), QTime(0, 0, 5)));
        c.check();
        QCOMPARE(c.received(), kicked);
        QCOMPARE(logCount(c.t, QStringLiteral("Forcing re-kick on client# 3 (Bob)")), 1);
        QVERIFY(c.sim.control(bob));
        c.t.clock.set(QDateTime(day.addDays(1), QTime(0, 0, 9)));
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("status")});
        QCOMPARE(c.t->stats().bankicks, 2);
        QCOMPARE(c.t->server().Players[1].KickTime, QDateTime(day.addDays(1), QTime(0, 0, 5)));
    }

    // Banned names the server would read as a slot ("0") or as everyone ("ALL"), seen only in
    // light scans: nothing is sent for them, the log says why once, and the full status the
    // next check asks for kicks them by their own slots. The player on slot 0 stays.
    void misreadNamesWaitForTheirSlot()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Innocent num=0\nadd 0 num=3\nadd ALL num=4\n")), qPrintable(c.sim.errorString()));
        c.t->settings().KickBanned = true;
        c.t->settings().StatusInterval = 3;
        c.list(QStringLiteral("banned.txt"), "0\r\nall");
        openLog(c.t);
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("getStatus")}));
        const QString why = QStringLiteral(" for banned name waits for a full status: the server would read the name as a "
                                           "client slot or as all players");
        QCOMPARE(logCount(c.t, QStringLiteral("Kick of 0") + why), 1);
        QCOMPARE(logCount(c.t, QStringLiteral("Kick of ALL") + why), 1);
        QCOMPARE(c.t->stats().bankicks, 0);
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("status"), kickedFor(QStringLiteral("0"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 3"), kickedFor(QStringLiteral("ALL"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 4")}));
        QCOMPARE(c.sim.playerNames(), QStringList{QStringLiteral("Innocent")});
        QCOMPARE(c.t->stats().bankicks, 2);
    }

    // A lagger named after the player beside him, seen in light scans only: his kick waits for
    // his slot, which the very next check's full status gives; the innocent namesake stays.
    void attackerNamedAfterVictim_data()
    {
        QTest::addColumn<QString>("attacker");
        QTest::addColumn<QString>("victim");
        QTest::addRow("semicolon") << QStringLiteral("Victim;") << QStringLiteral("Victim");
        QTest::addRow("trailing blank") << QStringLiteral("Victim ") << QStringLiteral("Victim");
        QTest::addRow("quote") << QStringLiteral("Vic\"tim") << QStringLiteral("Victim");
        QTest::addRow("other case") << QStringLiteral("VICTIM") << QStringLiteral("Victim");
    }
    void attackerNamedAfterVictim()
    {
        QFETCH(QString, attacker);
        QFETCH(QString, victim);
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add ") + SimServer::quote(victim) + QStringLiteral(" num=0 ping=50\nadd ")
                         + SimServer::quote(attacker) + QStringLiteral(" num=1 ping=900\n")),
                 qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickPing = true;
        s.MaxPing = 300;
        s.PingPasses = 2;
        s.StatusInterval = 5;
        c.check();
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("getStatus"), QStringLiteral("getStatus")}));
        // The kick waits: the next check asks for the full status and kicks by the slot (a
        // blank the full table's column drops makes the player new to the ping count: one
        // check later).
        c.check();
        QStringList sent = c.received();
        QCOMPARE(sent.value(0), QStringLiteral("status"));
        if (!sent.contains(QStringLiteral("clientkick 1"))) {
            c.check();
            sent = c.received();
        }
        QCOMPARE(sent.value(sent.size() - 1), QStringLiteral("clientkick 1"));
        QCOMPARE(c.sim.commands().filter(QStringLiteral("kick \"")), QStringList());
        QCOMPARE(c.sim.playerNames(), QStringList{victim});
    }

    // A kick counts only once the server took it: with a wrong password every kick is answered
    // "Bad rconpassword.", and history.txt says kick-refused, the counters and the ban list
    // stay as they were. What is sent is the same either way.
    void refusedKicksAreNotRecorded_data()
    {
        QTest::addColumn<bool>("wrongPassword");
        QTest::addRow("right password") << false;
        QTest::addRow("wrong password") << true;
    }
    void refusedKicksAreNotRecorded()
    {
        QFETCH(bool, wrongPassword);
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add EvilGuy num=0 ip=10.0.0.6\n")), qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickBanned = s.Ban = true;
        s.BanFor = 100;
        s.BanType = 2;
        // Light scans need no password: the rules run with it wrong.
        s.StatusInterval = 10;
        c.list(QStringLiteral("banned.txt"), "EvilGuy");
        openLog(c.t);
        if (wrongPassword)
            QVERIFY(c.sim.setPassword(QStringLiteral("changed")));
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("getStatus"), kickedFor(QStringLiteral("EvilGuy"), QStringLiteral("banned name")),
                                            QStringLiteral("kick \"EvilGuy\"")}));
        const QStringList history = c.t.readWorkFile(QStringLiteral("history.txt")).split(QStringLiteral("\r\n"));
        QCOMPARE(history.filter(QStringLiteral("\tkick\t")).size(), wrongPassword ? 0 : 1);
        QCOMPARE(history.filter(QStringLiteral("\tkick-refused\t")).size(), wrongPassword ? 1 : 0);
        QCOMPARE(history.filter(QStringLiteral("\tban\t")).size(), wrongPassword ? 0 : 1);
        QCOMPARE(c.t.readWorkFile(QStringLiteral("banned.txt")),
                 wrongPassword ? QStringLiteral("EvilGuy") : QStringLiteral("EvilGuy\r\nEvilGuy"));
        QVERIFY(c.t->statusFile().write());
        QVERIFY2(c.t.readWorkFile(QStringLiteral("status.txt"))
                     .contains(wrongPassword ? QStringLiteral("\r\nkicks since start: 0\r\nbans since start: 0\r\n")
                                             : QStringLiteral("\r\nkicks since start: 1\r\nbans since start: 1\r\n")),
                 qPrintable(c.t.readWorkFile(QStringLiteral("status.txt"))));
        QCOMPARE(logCount(c.t, QStringLiteral("Kicked EvilGuy [----] for banned name.")), wrongPassword ? 0 : 1);
        QCOMPARE(logCount(c.t, QStringLiteral("Kick of EvilGuy [----] for banned name refused: the server answered "
                                              "\"Bad rconpassword.\".")),
                 wrongPassword ? 1 : 0);
    }

    // A banned name seen only in a light status is kicked by name and banned by name alone,
    // which ReasonBanned.txt records as such; the next full status brings the addresses, a team
    // kill and the re-kick, and every ban lands in the files.
    void bansFromLightAndFullStatus()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Eve num=0 ip=10.0.0.6\nadd Teamkiller num=1 ip=10.0.0.8 score=-10\n")),
                 qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickBanned = s.KickTK = s.Ban = true;
        s.BanFor = 100;
        s.StatusInterval = 2;
        c.t->lists().loadAll();
        c.list(QStringLiteral("banned.txt"), "Eve");
        openLog(c.t);
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("getStatus"), kickedFor(QStringLiteral("Eve"), QStringLiteral("banned name")),
                                            QStringLiteral("kick \"Eve\"")}));
        QCOMPARE(c.t.readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("Eve\r\nEve"));
        QCOMPARE(c.t.readWorkFile(QStringLiteral("bannedIP.txt")), QString());
        QCOMPARE(c.t.readWorkFile(QStringLiteral("ReasonBanned.txt")),
                 QStringLiteral("\r\nBanned name Eve on 18 Dec 2026 at 12:00:00 banned name"));
        QCOMPARE(c.t->stats().banadds, 1);
        QCOMPARE(logCount(c.t, QStringLiteral("Skipped banning IP of Eve due to unknown IP")), 1);

        // Eve comes back at once: the full status shows her with her address.
        QVERIFY(c.sim.control(QStringLiteral("add Eve num=0 ip=10.0.0.6")));
        c.t.clock.advanceSecs(20);
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("status"), kickedFor(QStringLiteral("Teamkiller"), QStringLiteral("for TKing")),
                                            QStringLiteral("clientkick 1"), kickedFor(QStringLiteral("Eve"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 0")}));
        verifyOneCommandPerDatagram(c.sim);
        QCOMPARE(c.t.readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("Eve\r\nEve\r\nTeamkiller\r\nEve"));
        QCOMPARE(c.t.readWorkFile(QStringLiteral("bannedIP.txt")), QStringLiteral("\r\n10.0.0.8\r\n10.0.0.6"));
        QCOMPARE(c.t.readWorkFile(QStringLiteral("ReasonBanned.txt")),
                 QStringLiteral("\r\nBanned name Eve on 18 Dec 2026 at 12:00:00 banned name"
                                "\r\nBanned IP & name 10.0.0.8 / Teamkiller on 18 Dec 2026 at 12:00:20 for TKing"
                                "\r\nBanned IP & name 10.0.0.6 / Eve on 18 Dec 2026 at 12:00:20 banned name"));
        QCOMPARE(c.t->stats().banadds, 3);
        QCOMPARE(c.t->stats().tkkicks, 1);
        QCOMPARE(c.t->stats().bankicks, 2);
        QCOMPARE(c.sim.playerNames(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestKickActionSim)
#include "tst_kickaction_sim.moc"
