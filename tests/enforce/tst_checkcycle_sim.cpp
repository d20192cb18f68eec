#include "EnforceFixture.h"
#include "SimRun.h"

#include <QLocale>
#include <QTest>

using namespace EnforceFixture;

namespace {

// Bob on slot 0 lags and a second Bob on slot 1 does not; the ping rule is on, with a status
// interval of 2.
bool startLaggingNamesake(SimRun &c)
{
    if (!c.start(QStringLiteral("add Bob num=0 ping=900\nadd Bob num=1 ping=40\n")))
        return false;
    c.t->settings().KickPing = true;
    c.t->settings().StatusInterval = 2;
    return true;
}

} // namespace

class TestCheckCycleSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // One check in that many asks for the full status; a stored interval below 1 counts as 1.
    void statusKindByInterval()
    {
        SimRun c;
        QVERIFY2(c.start({}), qPrintable(c.sim.errorString()));
        c.t->settings().StatusInterval = 2;
        openLog(c.t);
        for (int i = 0; i < 3; ++i)
            c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("getStatus"), QStringLiteral("status"), QStringLiteral("getStatus")}));
        c.t->settings().StatusInterval = 0;
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("status")});
        QCOMPARE(c.t->stats().checks, 4);
        QVERIFY(!c.t->check().bInCheck);
        // An empty server gives no good status: the check says so and ends.
        QCOMPARE(logCount(c.t, QStringLiteral("...couldn't get good status for TK check.")), 4);
        QCOMPARE(c.t.view.commandControlChanges, (QList<bool>{false, true, false, true, false, true, false, true}));
    }

    // Banned name and address, bad words, an immune address and a name built to inject, in one
    // check; what the rules queued goes out after the status, in rule order, and the bans land
    // in the files.
    void rulesOfOneCheck()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add \"Good Guy\" num=0 ip=10.0.0.1\n"
                                        "add \"BOB the builder\" num=1 ip=10.0.0.2\n"
                                        "add Carl num=2 ip=10.0.0.9\n"
                                        "add xxfoolFOOLxx num=3 ip=10.0.0.3\n"
                                        "add AdminFool num=4 ip=10.0.0.5\n"
                                        "add \"Eve\\\";say pwned;\\\"fool\" num=5 ip=10.0.0.6\n")),
                 qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickBanned = true;
        s.NameCheck = true;
        s.Ban = true;
        s.BanFor = 1;
        c.list(QStringLiteral("banned.txt"), "\r\n  bob THE builder  ");
        c.list(QStringLiteral("bannedIP.txt"), "10.0.0.9");
        c.list(QStringLiteral("badnames.txt"), "fool");
        c.list(QStringLiteral("immuneIP.txt"), "10.0.0.5");
        openLog(c.t);
        c.check();
        QCOMPARE(c.received(),
                 (QStringList{QStringLiteral("status"),
                              kickedFor(QStringLiteral("BOB the builder"), QStringLiteral("banned name")),
                              QStringLiteral("clientkick 1"),
                              kickedFor(QStringLiteral("Carl"), QStringLiteral("banned IP")),
                              QStringLiteral("clientkick 2"),
                              kickedFor(QStringLiteral("xxfoolFOOLxx"), QStringLiteral("bad word in name")),
                              QStringLiteral("clientkick 3"),
                              QStringLiteral("say [Brimvale]: Immune (AdminFool / bad word in name)."),
                              kickedFor(QStringLiteral("Evesay pwnedfool"), QStringLiteral("bad word in name")),
                              QStringLiteral("clientkick 5")}));
        verifyOneCommandPerDatagram(c.sim);
        QCOMPARE(c.sim.playerNames(), (QStringList{QStringLiteral("Good Guy"), QStringLiteral("AdminFool")}));
        QCOMPARE(c.t.readWorkFile(QStringLiteral("banned.txt")),
                 QStringLiteral("\r\n  bob THE builder  \r\nxxfoolFOOLxx\r\nEve\";say pwned;\"fool"));
        QCOMPARE(c.t.readWorkFile(QStringLiteral("bannedIP.txt")), QStringLiteral("10.0.0.9\r\n10.0.0.3\r\n10.0.0.6"));
        QCOMPARE(c.t.readWorkFile(QStringLiteral("ReasonBanned.txt")),
                 QStringLiteral("\r\nBanned IP & name 10.0.0.3 / xxfoolFOOLxx on 18 Dec 2026 at 12:00:00 bad word in name"
                                "\r\nBanned IP & name 10.0.0.6 / Eve\";say pwned;\"fool on 18 Dec 2026 at 12:00:00 bad word in name"));
        QCOMPARE(c.t->stats().bankicks, 2);
        QCOMPARE(c.t->stats().otherkicks, 2);
        QCOMPARE(c.t->stats().banadds, 2);
        // Each kick is recorded (and its ban made) once its reply came, after the rules' counts.
        QCOMPARE(logMissing(c.t, {QStringLiteral("kickBannedPlayers: 2 players kicked."),
                                  QStringLiteral("Skipping kick of AdminFool for bad word in name due to immunity"),
                                  QStringLiteral("kickBadNamePlayers: 2 players kicked."),
                                  QStringLiteral("Kicked xxfoolFOOLxx [10.0.0.3] for bad word in name."),
                                  QStringLiteral("Banned name/IP Eve\";say pwned;\"fool/10.0.0.6 bad word in name")}),
                 QString());
        QCOMPARE(c.t.view.gridRefreshes, 2);
        QVERIFY(!c.t->check().bInCheck);
    }

    // Without a scanning rule the force kick only queues one kick per banned name, as stored
    // (blanks kept; a name with injection characters is left to the rule's kick by slot), and
    // the check ends there.
    void queuedForceKick()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Bob num=0 score=-20\n")), qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickBanned = s.ForceKick = s.KickTK = true;
        c.list(QStringLiteral("banned.txt"), "  Bob  \r\nEve\";quit;\"");
        openLog(c.t);
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("kick \"  Bob  \"")}));
        verifyOneCommandPerDatagram(c.sim);
        QCOMPARE(logMissing(c.t, {QStringLiteral("[12:00:00]\r\nRunning a TK check."), QStringLiteral("...force kicking.")}),
                 QString());
        c.list(QStringLiteral("banned.txt"), "");
        c.check();
        QVERIFY(c.received().isEmpty());
        QCOMPARE(logCount(c.t, QStringLiteral("...force kicking.")), 2);
        QCOMPARE(logCount(c.t, QStringLiteral("kickTKPlayers: 0 players kicked.")), 0);
        QCOMPARE(c.t->stats().checks, 2);
        QCOMPARE(c.t->stats().tkkicks, 0);
        QVERIFY(!c.t->check().bInCheck);
    }

    // A force kick the server carried out is counted and in history.txt (action "force-kick");
    // one for a name no one bears is neither.
    void forceKicksAreRecorded_data()
    {
        QTest::addColumn<bool>("scan");
        QTest::addRow("queued") << false;
        QTest::addRow("immediate, then the scan") << true;
    }
    void forceKicksAreRecorded()
    {
        QFETCH(bool, scan);
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Bob num=0\nadd Alice num=1\n")), qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickBanned = s.ForceKick = true;
        s.KickPing = scan;
        c.list(QStringLiteral("banned.txt"), "Bob\r\nNobody");
        c.check();
        QCOMPARE(c.received().mid(0, 2), (QStringList{QStringLiteral("kick \"Bob\""), QStringLiteral("kick \"Nobody\"")}));
        // Sent at once, CommandDelay apart, no event running between them (each reply is taken
        // in as its window ends); queued, each kick is a drain of its own, its second before it.
        using W = SimPacedWaits::Wait;
        QCOMPARE(c.t.paced.requested.mid(0, 2),
                 scan ? (QList<W>{{0.05, false}, {0.05, false}}) : (QList<W>{{1.0, true}, {0.05, true}}));
        QCOMPARE(c.sim.playerNames(), QStringList{QStringLiteral("Alice")});
        QCOMPARE(c.t->stats().bankicks, 1);
        QCOMPARE(c.t->history().kicks(), 1);
        const QStringList lines = c.t.readWorkFile(QStringLiteral("history.txt")).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.filter(QStringLiteral("\tforce-kick\t")).size(), 1);
        QVERIFY2(lines.filter(QStringLiteral("\tforce-kick\t")).value(0).contains(QStringLiteral("\tBob\t")),
                 qPrintable(lines.join(u'|')));
        c.check();
        QCOMPARE(c.t->history().kicks(), 1);
    }

    // Banned names the server would read as a slot or as everyone are left out of the force
    // kick, with one log line per load of the list; the server keeps its players.
    void forceKickSkipsMisreadNames_data()
    {
        QTest::addColumn<bool>("scan");
        QTest::addColumn<QStringList>("perCheck");
        // Alone, the force kick asks for the full status the banned-player rule needs for them.
        QTest::addRow("queued") << false << QStringList{QStringLiteral("kick \"Eve\""), QStringLiteral("status")};
        QTest::addRow("immediate, then the scan") << true << QStringList{QStringLiteral("kick \"Eve\""), QStringLiteral("status")};
    }
    void forceKickSkipsMisreadNames()
    {
        QFETCH(bool, scan);
        QFETCH(QStringList, perCheck);
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Alice num=0\nadd Bob num=7\n")), qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickBanned = s.ForceKick = true;
        s.KickPing = scan;
        c.list(QStringLiteral("banned.txt"), "all\r\n7\r\nEve\r\n\"\"");
        openLog(c.t);
        const QString skipped = QStringLiteral("Force kick skips banned names the server would read as a client slot or as "
                                               "all players, or that a kick by name cannot carry: \"all\", \"7\", \"\"\"\"");
        c.check();
        c.check();
        QCOMPARE(c.received(), perCheck + perCheck);
        QCOMPARE(logCount(c.t, skipped), 1);
        c.t->lists().loadBannedNames();
        c.check();
        QCOMPARE(c.received(), perCheck);
        QCOMPARE(logCount(c.t, skipped), 2);
        QCOMPARE(c.sim.playerNames(), (QStringList{QStringLiteral("Alice"), QStringLiteral("Bob")}));
    }

    // With the force kick alone, a banned name the server would misread is still reached: the
    // check asks for the full status and the banned-player rule kicks him by his slot. A list
    // without such a name asks for nothing more.
    void forceKickAloneReachesMisreadNames_data()
    {
        QTest::addColumn<QString>("banned");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("left");
        const QString eve = QStringLiteral("kick \"Eve\"");
        QTest::addRow("digits") << QStringLiteral("Eve\r\n42") << QStringList{eve, QStringLiteral("status"), kickedFor(QStringLiteral("42"), QStringLiteral("banned name")), QStringLiteral("clientkick 3")}
                                << QStringList{QStringLiteral("Alice")};
        QTest::addRow("allbots") << QStringLiteral("Eve\r\nallbots") << QStringList{eve, QStringLiteral("status")}
                                 << QStringList{QStringLiteral("Alice"), QStringLiteral("42")};
        QTest::addRow("none misread") << QStringLiteral("Eve") << QStringList{eve}
                                      << QStringList{QStringLiteral("Alice"), QStringLiteral("42")};
    }
    void forceKickAloneReachesMisreadNames()
    {
        QFETCH(QString, banned);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, left);
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Alice num=0\nadd 42 num=3\n")), qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickBanned = s.ForceKick = true;
        c.list(QStringLiteral("banned.txt"), banned.toLatin1());
        c.check();
        QCOMPARE(c.received(), sent);
        QCOMPARE(c.sim.playerNames(), left);
    }

    // With a scanning rule on the names are kicked at once, then the scan and the rules run;
    // the banned-player rule matches the fresh list as well.
    void immediateForceKickThenScan()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add bob num=0\n")), qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.KickBanned = s.ForceKick = s.KickPing = true;
        c.list(QStringLiteral("banned.txt"), "  Bob  ");
        openLog(c.t, false);
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("kick \"  Bob  \""), QStringLiteral("status"),
                                            kickedFor(QStringLiteral("bob"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 0")}));
        QCOMPARE(logMissing(c.t, {QStringLiteral("[12:00:00]\r\nRunning a TK check."), QStringLiteral("...force kicking."),
                                  QStringLiteral("kickBannedPlayers: 1 players kicked."),
                                  QStringLiteral("kickSlowPlayers: 0 players kicked."),
                                  QStringLiteral("Kicked bob [10.0.0.10] for banned name.")}),
                 QString());
        c.list(QStringLiteral("banned.txt"), "");
        c.sim.addPlayer(QStringLiteral("Other"));
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("status")});
        QCOMPARE(logCount(c.t, QStringLiteral("...force kicking.")), 2);
    }

    // PingPasses 3: 800 800 800 goes at the third check; 800 700 800 800 has two strikes at the
    // fourth. The first check on a new map looks at nobody, the next one counts on.
    void pingOverSeveralChecks()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Steady num=0 ping=800\nadd Wobbly num=1 ping=800\nadd Fine num=2 ping=40\n")),
                 qPrintable(c.sim.errorString()));
        c.t->settings().KickPing = true;
        c.list(QStringLiteral("highping.txt"), "%name% your ping %ping% is over %pinglimit%");
        const QList<int> wobbly = {800, 700, 800, 800, 800, 800};
        QList<QStringList> perCheck;
        for (int i = 0; i < wobbly.size(); ++i) {
            QVERIFY(c.sim.setPing(1, wobbly.at(i)));
            if (i == 4)
                QVERIFY(c.sim.setMap(QStringLiteral("dm/mohdm6")));
            c.check();
            perCheck << c.received();
        }
        const QStringList status{QStringLiteral("status")};
        QCOMPARE(perCheck.at(0), status);
        QCOMPARE(perCheck.at(1), status);
        QCOMPARE(perCheck.at(2), (QStringList{QStringLiteral("status"),
                                              QStringLiteral("say [Brimvale]: Steady your ping 800 is over 750"),
                                              QStringLiteral("clientkick 0")}));
        QCOMPARE(perCheck.at(3), status);
        QCOMPARE(perCheck.at(4), status);
        QVERIFY(c.t->output().text().contains(QStringLiteral("Changed from [dm/mohdm1] to [dm/mohdm6] - skipping ping check\r\n")));
        QCOMPARE(perCheck.at(5), (QStringList{QStringLiteral("status"),
                                              QStringLiteral("say [Brimvale]: Wobbly your ping 800 is over 750"),
                                              QStringLiteral("clientkick 1")}));
        QCOMPARE(c.t->stats().pingkicks, 2);
    }

    // Console text where the light status should be (a late reply, a server message) is no
    // player list: nobody is kicked or counted, and the roster and the map stay.
    void consoleTextIsNoLightStatus()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Bob num=0 ip=10.0.0.1\n")), qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.NameCheck = true;
        s.StatusInterval = 2;
        c.list(QStringLiteral("badnames.txt"), "server");
        openLog(c.t);
        c.check();
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("getStatus"), QStringLiteral("status")}));
        QVERIFY(c.sim.statusPrint(QStringLiteral("Server info settings:\ngamever             1.11\nprotocol            8\n"
                                                 "sv_hostname         Loopback Test Server\ng_gametype          1\n")));
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("getStatus")});
        QCOMPARE(c.t->server().PlayerCount, 1);
        QCOMPARE(c.t->server().Players[1].Name, QStringLiteral("Bob"));
        QCOMPARE(c.t->server().Players[1].ClientNum, QStringLiteral("0"));
        QCOMPARE(c.t->stats().totalplayers, 1);
        QCOMPARE(c.t->stats().map, QStringLiteral("dm/mohdm1"));
        QCOMPARE(logCount(c.t, QStringLiteral("...couldn't get good status for TK check.")), 1);
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("status")});
        QCOMPARE(c.t->stats().totalplayers, 1);
    }

    // The table as the server prints it (padded header and dashes by default, the older layout
    // on request), with names of 15, 16 and 31 bytes and a 32-byte one the server cut: every
    // name is read whole and each player is kicked on his own slot. An empty table afterwards
    // changes nothing.
    void longNamesInTheTable_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("padded") << "padded";
        QTest::newRow("plain") << "plain";
    }
    void longNamesInTheTable()
    {
        QFETCH(QString, layout);
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("table ") + layout
                         + QStringLiteral("\nadd Exactly15chars! num=1\nadd Sixteen_chars_16 num=2\n"
                                          "add ThirtyOne_bytes_long_name_abcde num=5 lastmsg=2300\n"
                                          "add ThirtyTwo_bytes_long_name_abcdef num=6 lastmsg=9999999\n")),
                 qPrintable(c.sim.errorString()));
        c.t->settings().NameCheck = true;
        c.list(QStringLiteral("badnames.txt"), "long");
        c.check();
        QStringList names;
        for (int i = 1; i <= c.t->server().PlayerCount; ++i)
            names << c.t->server().Players[i].Name;
        QCOMPARE(names, (QStringList{"Exactly15chars!", "Sixteen_chars_16", "ThirtyOne_bytes_long_name_abcde",
                                     "ThirtyTwo_bytes_long_name_abcde"}));
        QCOMPARE(c.t->server().Players[4].LastMsg, QStringLiteral("9999999"));
        QCOMPARE(c.t->server().Players[4].IP, QStringLiteral("10.0.0.16"));
        QCOMPARE(c.received(), (QStringList{QStringLiteral("status"),
                                            kickedFor(QStringLiteral("ThirtyOne_bytes_long_name_abcde"), QStringLiteral("bad word in name")),
                                            QStringLiteral("clientkick 5"),
                                            kickedFor(QStringLiteral("ThirtyTwo_bytes_long_name_abcde"), QStringLiteral("bad word in name")),
                                            QStringLiteral("clientkick 6")}));
        QVERIFY(c.sim.clearPlayers());
        QVERIFY(c.sim.setMap(QStringLiteral("dm/mohdm2")));
        c.check();
        QCOMPARE(c.t->stats().map, QStringLiteral("dm/mohdm1"));
        QCOMPARE(c.t->server().PlayerCount, 4);
    }

    // Bob on slot 0 lags; a second Bob joins for a while. The first scan after the second one
    // left is a light one: the lagger still keeps his strikes and his slot, and the third
    // strike kicks him there.
    void namesakeLeavesBetweenChecks()
    {
        SimRun c;
        QVERIFY2(startLaggingNamesake(c), qPrintable(c.sim.errorString()));
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("getStatus"), QStringLiteral("status")}));
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("status")});
        QCOMPARE(c.t->server().Players[1].PingStrikes, 2);
        QVERIFY(c.sim.removePlayer(1));
        c.t.clock.advanceSecs(20);
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("getStatus"), QStringLiteral("status"),
                                            QStringLiteral("say [Brimvale]: Kicked Bob for high ping."),
                                            QStringLiteral("clientkick 0")}));
        QCOMPARE(c.t->server().Players[1].JoinTime, QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0)));
        QCOMPARE(c.t->stats().totalplayers, 2);
    }

    // A new map first seen by a light status that is refused for two equal names: the full
    // status after it sees the change, and the first check on the new map looks at no ping.
    void newMapSeenThroughEqualNames()
    {
        SimRun c;
        QVERIFY2(startLaggingNamesake(c), qPrintable(c.sim.errorString()));
        c.check();
        c.check();
        QCOMPARE(c.t->server().Players[1].PingStrikes, 2);
        QVERIFY(c.sim.setMap(QStringLiteral("dm/mohdm6")));
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("getStatus"), QStringLiteral("status"), QStringLiteral("status"),
                                            QStringLiteral("getStatus"), QStringLiteral("status")}));
        QVERIFY(c.t->output().text().contains(QStringLiteral("Changed from [dm/mohdm1] to [dm/mohdm6] - skipping ping check\r\n")));
        QCOMPARE(c.t->server().Players[1].PingStrikes, 2);
        QCOMPARE(c.t->stats().map, QStringLiteral("dm/mohdm6"));
        QCOMPARE(c.t->stats().totalmaps, 1);
    }

    // With the default ranges 0..0 every known qport and rate but 0 is out; a light status
    // knows neither and kicks nobody.
    void qportAndRateAtTheirDefaults()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add RateHog num=0 qport=0 rate=25000\nadd PortOdd num=1 qport=4321 rate=0\n")),
                 qPrintable(c.sim.errorString()));
        Settings &s = c.t->settings();
        s.QPort = s.Rate = true;
        s.StatusInterval = 2;
        c.check();
        QCOMPARE(c.received(), QStringList{QStringLiteral("getStatus")});
        c.check();
        QCOMPARE(c.received(), (QStringList{QStringLiteral("status"), kickedFor(QStringLiteral("PortOdd"), QStringLiteral("QPort")),
                                            QStringLiteral("clientkick 1"), kickedFor(QStringLiteral("RateHog"), QStringLiteral("Rate")),
                                            QStringLiteral("clientkick 0")}));
    }
};

QTEST_GUILESS_MAIN(TestCheckCycleSim)
#include "tst_checkcycle_sim.moc"
