#include "SimServer.h"
#include "TestEngine.h"

#include <QSignalSpy>
#include <QtTest>

// The status request end to end: the queue, the simulator over loopback UDP, the transport,
// the parser, the merge and what the window is told.
class TestStatusRequestSim : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimServer> sim;
    std::unique_ptr<TestEngine> te;

    Assembly &e() { return **te; }
    FakeView &view() { return te->view; }
    QStringList gridNames()
    {
        QStringList names;
        for (int i = 1; i < view().gridRows.size(); ++i)
            names << view().gridRows.at(i).cells.at(1);
        return names;
    }

private slots:
    void init()
    {
        sim = std::make_unique<SimServer>(QStringLiteral("pw"));
        QVERIFY2(sim->start(), qPrintable(sim->errorString()));
        te = std::make_unique<TestEngine>(TestEngine::Time::PacedBySim);
        te->paced.sim = sim.get();
        QVERIFY(connectToSim(*te, *sim, 0.1));
    }
    void cleanup()
    {
        QVERIFY(te->endedWith.isEmpty());
        te.reset();
        sim.reset();
    }

    void statusClickFillsGridAndLabels()
    {
        QVERIFY(sim->setMap(QStringLiteral("obj/obj_team2")));
        SimPlayerSpec baker;
        baker.name = QStringLiteral("Sgt.Baker");
        baker.ping = 48;
        baker.score = 12;
        baker.ip = QStringLiteral("192.168.1.20");
        QCOMPARE(sim->addPlayer(baker), 0);
        QCOMPARE(sim->addPlayer(QString::fromLatin1("J\xE9r\xF4me"), 112, -3), 1);
        QCOMPARE(sim->addPlayer(QStringLiteral("Lagger"), 999), 2);
        e().stats().checks = 7;
        e().stats().pingkicks = 3;
        e().stats().tkkicks = 1;

        e().presenter().askStatus(true);

        QCOMPARE(sim->commands(), QStringList{QStringLiteral("status")});
        QCOMPARE(view().gridRefreshes, 1);
        QCOMPARE(view().gridRows.size(), 4);
        QCOMPARE(view().gridRows.at(1).cells,
                 (QStringList{"0", "Sgt.Baker", "48", "12", "192.168.1.20", "12:00:00", "Ok", "0/3"}));
        QCOMPARE(gridNames(), (QStringList{"Sgt.Baker", QString::fromLatin1("J\xE9r\xF4me"), "Lagger"}));
        QCOMPARE(view().gridRows.at(3).rowData, 3);
        QCOMPARE(view().lblPlayers, QStringLiteral("Players (C/T): 3 / 3"));
        QCOMPARE(view().lblPing, QStringLiteral("Ping (L/H): 48 / 112"));
        QCOMPARE(view().lblPing2, QStringLiteral("Ping (Avg/999): 80 / 1"));
        QCOMPARE(view().lblMap, QStringLiteral("Map (C/T): obj/obj_team2 / 0"));
        QCOMPARE(view().trayToolTip,
                 QStringLiteral("Players:3/3\r\nMap:obj/obj_team2\r\nChecks:7\r\nKicks:4\r\nBans:0"));
    }

    // Two players under one name in the light reply: the full table is asked for at once and
    // its answer is what counts.
    void lightStatusWithEqualNamesRunsFullStatus()
    {
        QVERIFY(sim->setMap(QStringLiteral("dm/mohdm6")));
        QCOMPARE(sim->addPlayer(QStringLiteral("Bob"), 45), 0);
        QCOMPARE(sim->addPlayer(QStringLiteral("Bob"), 80), 1);
        QVERIFY(e().status().sendStatus(QStringLiteral("getStatus")));

        QCOMPARE(sim->commands(), (QStringList{QStringLiteral("getStatus"), QStringLiteral("status")}));
        const QString &out = e().output().text();
        const qsizetype notice = out.indexOf(QStringLiteral("\r\nDetected impersonator - running a full status to trap IPs\r\n"));
        QVERIFY(notice > 0);
        QVERIFY(out.indexOf(QStringLiteral(">status\r\n"), notice) > notice);
        QCOMPARE(e().server().PlayerCount, 2);
        QCOMPARE(e().server().Players[1].ClientNum, QStringLiteral("0"));
        QCOMPARE(e().server().Players[2].ClientNum, QStringLiteral("1"));
        QVERIFY(e().server().Players[1].IP != PlayerRecord::Unknown);
        QCOMPARE(gridNames(), (QStringList{"Bob", "Bob"}));
        QCOMPARE(e().stats().totalplayers, 2);
    }

    void lightStatusMerges()
    {
        QCOMPARE(sim->addPlayer(QStringLiteral("Ann"), 30), 0);
        QVERIFY(e().status().sendStatus(QStringLiteral("status")));
        QVERIFY(sim->setPing(0, 70));
        QVERIFY(e().status().sendStatus(QStringLiteral("getStatus")));
        QCOMPARE(e().server().Players[1].Ping, QStringLiteral("70"));
        QCOMPARE(e().server().Players[1].ClientNum, QStringLiteral("0"));
        QCOMPARE(e().stats().totalplayers, 1);
    }

    // A long table arrives in pieces cut anywhere; the rows are read once all of it is in.
    void splitReply()
    {
        QVERIFY(sim->setSplit(300));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(sim->addPlayer(QStringLiteral("Player%1").arg(i), 40 + i), i);
        QVERIFY(e().status().sendStatus(QStringLiteral("status")));
        QCOMPARE(e().server().PlayerCount, 20);
        QCOMPARE(view().gridRows.size(), 21);
        QCOMPARE(view().gridRows.at(20).cells.at(1), QStringLiteral("Player19"));
    }

    // 64 players and a full table at every check: the box passes its bound every few checks,
    // and no scan is lost for it, whether the reply comes in one datagram or in several. The
    // checks go on until it has passed the bound twice: from an empty box, then from what the
    // first cut kept, after which every further round is the same as the one before.
    void noScanLostToTheBound_data()
    {
        QTest::addColumn<int>("split");
        QTest::addRow("8 KB datagrams") << 8000;
        QTest::addRow("1 KB datagrams") << 1000;
    }
    void noScanLostToTheBound()
    {
        QFETCH(int, split);
        QVERIFY(sim->setSplit(split));
        for (int i = 0; i < 64; ++i)
            QCOMPARE(sim->addPlayer(QStringLiteral("Player%1").arg(i), 40 + i), i);
        QSignalSpy cut(&e().output(), &ActivityOutput::cleared);
        QStringList failed;
        for (int check = 1; check <= 20 && cut.count() < 2; ++check) {
            e().output().append(QStringLiteral("\r\nRunning a TK check.....\r\n"));
            if (!e().status().sendStatus(QStringLiteral("status")))
                failed << QString::number(check);
            QCOMPARE(e().server().PlayerCount, 64);
        }
        QCOMPARE(failed, QStringList());
        QVERIFY2(cut.count() >= 2, "the bound was never reached");
        QVERIFY(e().output().size() < 2 * ActivityOutput::Bound);
    }

    // An empty server: the empty grid is shown, and the request counts as failed.
    void emptyServer()
    {
        QVERIFY(!e().status().sendStatus(QStringLiteral("status")));
        QCOMPARE(view().gridRefreshes, 1);
        QCOMPARE(view().gridRows.size(), 1);
        QCOMPARE(view().lblPlayers, QStringLiteral("Players (C/T): 0 / 0"));
        QCOMPARE(view().lblPing, QStringLiteral("Ping (L/H): 999 / 0"));
    }

    // Everyone left: the last players stay on show until a reply has players again.
    void everyoneLeft()
    {
        QCOMPARE(sim->addPlayer(QStringLiteral("Ann"), 30), 0);
        QVERIFY(e().status().sendStatus(QStringLiteral("status")));
        QVERIFY(sim->clearPlayers());
        QVERIFY(!e().status().sendStatus(QStringLiteral("status")));
        QCOMPARE(view().gridRefreshes, 1);
        QCOMPARE(gridNames(), QStringList{QStringLiteral("Ann")});
        QCOMPARE(e().server().PlayerCount, 1);
    }

    void silentServer()
    {
        QVERIFY(sim->addPlayer(QStringLiteral("Ann"), 30) >= 0);
        QVERIFY(sim->setSilent(true));
        QVERIFY(!e().status().sendStatus(QStringLiteral("status")));
        QCOMPARE(view().gridRefreshes, 0);
        QCOMPARE(e().server().PlayerCount, 0);
    }
};

QTEST_GUILESS_MAIN(TestStatusRequestSim)
#include "tst_statusrequest_sim.moc"
