/*
 * Drives the status object of a test engine and checks what it leaves in the recorded view, the
 * statistics and the server log. The roster comes either straight from a list of pings or from a
 * reply, which is sent, received and merged before updatePlayerGrid turns it into labels, rows and
 * column widths. init builds a new engine for each test and each data row, so nothing carries
 * over, and cleanup checks that the engine did not ask to end the process.
 */
#include "StatusText.h"
#include "TestEngine.h"

#include <QtTest>

using namespace StatusText;

class TestStatusCycle : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEngine> t;
    Assembly &e() { return **t; }

    // A roster straight from a list of pings, one player per ping.
    void rosterWithPings(const QStringList &pings)
    {
        for (int i = 0; i < pings.size(); ++i) {
            // Records count from 1, so the first ping of the list goes to Players[1]. The record
            // is blanked first, and PlayerCount is set after the loop to say how many count.
            PlayerRecord &p = e().server.Players[i + 1];
            p = PlayerRecord();
            p.Name = QStringLiteral("P%1").arg(i);
            p.Ping = pings.at(i);
        }
        e().server.PlayerCount = int(pings.size());
    }

private slots:
    void init()
    {
        t = std::make_unique<TestEngine>();
    }
    void cleanup()
    {
        QVERIFY(t->endedWith.isEmpty());
        t.reset();
    }

    void pingLabels_data()
    {
        QTest::addColumn<QStringList>("pings");
        QTest::addColumn<QString>("ping");
        QTest::addColumn<QString>("ping2");
        QTest::addColumn<int>("avgping");
        // (50 + 60) / 2 = 55: the 999 is left out of low, high and average and counted after the
        // slash, and ZMBI is no number and counts nowhere.
        QTest::newRow("999 and a zombie stay out") << QStringList{"50", "60", "999", "ZMBI"} << "Ping (L/H): 50 / 60"
                                                   << "Ping (Avg/999): 55 / 1" << 55;
        // 101 / 2 = 50.5 goes to the even 50, while 51 and 52 below average 51.5 and go to the
        // even 52. Rounding halves up would give 51 here.
        QTest::newRow("half goes down to even") << QStringList{"50", "51"} << "Ping (L/H): 50 / 51"
                                                << "Ping (Avg/999): 50 / 0" << 50;
        QTest::newRow("half goes up to even") << QStringList{"51", "52"} << "Ping (L/H): 51 / 52"
                                              << "Ping (Avg/999): 52 / 0" << 52;
        QTest::newRow("a third rounds down") << QStringList{"10", "10", "11"} << "Ping (L/H): 10 / 11"
                                             << "Ping (Avg/999): 10 / 0" << 10;
        // With nothing to average, the low shows 999, the high 0, and the average must be 0 and
        // not a division by zero.
        QTest::newRow("no players") << QStringList{} << "Ping (L/H): 999 / 0" << "Ping (Avg/999): 0 / 0" << 0;
        // 99999999999 is too large to be taken as a number, so it is passed over like CNCT; the
        // 999 alone gives the 1.
        QTest::newRow("no numeric ping")
            << QStringList{"CNCT", "----", "99999999999", "999"} << "Ping (L/H): 999 / 0" << "Ping (Avg/999): 0 / 1" << 0;
        QTest::newRow("only low pings") << QStringList{"0", "3"} << "Ping (L/H): 0 / 3" << "Ping (Avg/999): 2 / 0" << 2;
    }
    void pingLabels()
    {
        QFETCH(QStringList, pings);
        QFETCH(QString, ping);
        QFETCH(QString, ping2);
        QFETCH(int, avgping);
        rosterWithPings(pings);
        // No average can be -7, so the check below shows that the field is written even when the
        // result is 0.
        e().stats.avgping = -7;
        e().status.updatePlayerGrid();
        QCOMPARE(t->view.lblPing, ping);
        QCOMPARE(t->view.lblPing2, ping2);
        QCOMPARE(e().stats.avgping, avgping);
    }

    void playerAndMapLabels()
    {
        // The labels are taken from the statistics and not from the roster, which is empty here.
        e().stats.players = 3;
        e().stats.totalplayers = 17;
        e().stats.map = QStringLiteral("obj/obj_team2");
        e().stats.totalmaps = 4;
        e().status.updatePlayerGrid();
        QCOMPARE(t->view.lblPlayers, QStringLiteral("Players (C/T): 3 / 17"));
        QCOMPARE(t->view.lblMap, QStringLiteral("Map (C/T): obj/obj_team2 / 4"));
    }

    // The grid from a real reply: header, one row per player in reply order, the roster index
    // as row data, 8-bit names as they came.
    void gridFromReply()
    {
        t->clock.set(QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7)));
        e().settings.PingPasses = 3;
        // The request must be in the output before its reply, since the reply is read from the
        // latest echo of the command on.
        send(e().output, QStringLiteral("status"));
        receive(e().output, fixture(QStringLiteral("status-typical.txt")));
        QCOMPARE(e().parser.takeStatusReply(QStringLiteral("status")), ScanResult::Merged);
        // Set after the merge, which gives new players no strikes and the status Ok, and before
        // the grid is filled from the records.
        e().server.Players[2].PingStrikes = 2;
        e().server.Players[3].Status = QStringLiteral("Kicked (high ping)");
        e().status.updatePlayerGrid();

        const QList<GridRow> &rows = t->view.gridRows;
        QCOMPARE(t->view.gridRefreshes, 1);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(0).cells, (QStringList{"Client", "Name", "Ping", "Score", "IP", "Joined", "Status", "Warn"}));
        QCOMPARE(rows.at(1).cells,
                 (QStringList{"0", "Sgt.Baker", "48", "12", "192.168.1.20", "09:05:07", "Ok", "0/3"}));
        QCOMPARE(rows.at(2).cells,
                 (QStringList{"1", QString::fromLatin1("J\xE9r\xF4me"), "112", "-3", "10.0.0.7", "09:05:07", "Ok", "2/3"}));
        QCOMPARE(rows.at(3).cells.at(6), QStringLiteral("Kicked (high ping)"));
        QCOMPARE(rows.at(3).cells.at(2), QStringLiteral("CNCT"));
        for (int i = 1; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).rowData, i);
        QVERIFY(t->view.fixedHeader);
        // Name and IP columns sized to the longest entry: "Sgt.Baker" 9, "192.168.1.20" 12.
        QCOMPARE(t->view.columnWidths, (QList<int>{500, 900, 500, 550, 1200, 1000, 550, 550}));
        QCOMPARE(t->view.lblPing, QStringLiteral("Ping (L/H): 48 / 112"));
        QCOMPARE(t->view.lblPing2, QStringLiteral("Ping (Avg/999): 80 / 1"));
        QCOMPARE(t->view.lblPlayers, QStringLiteral("Players (C/T): 4 / 4"));
        // A map enters the total one read after it first appears, so a single reply leaves it at
        // 0.
        QCOMPARE(t->view.lblMap, QStringLiteral("Map (C/T): obj/obj_team2 / 0"));
    }

    void gridEdges_data()
    {
        QTest::addColumn<int>("players");
        QTest::addColumn<bool>("fixedHeader");
        QTest::addColumn<QList<int>>("widths");
        // Without players the name and IP columns take 950. Otherwise they are 100 per character:
        // P0 gives 200 and 1.2 gives 300.
        QTest::newRow("empty roster") << 0 << false << QList<int>{500, 950, 500, 550, 950, 1000, 550, 550};
        QTest::newRow("one player") << 1 << false << QList<int>{500, 200, 500, 550, 300, 1000, 550, 550};
        // The header is fixed once two players make three grid rows.
        QTest::newRow("two players") << 2 << true << QList<int>{500, 200, 500, 550, 300, 1000, 550, 550};
    }
    void gridEdges()
    {
        QFETCH(int, players);
        QFETCH(bool, fixedHeader);
        QFETCH(QList<int>, widths);
        rosterWithPings(QStringList(players, QStringLiteral("40")));
        for (int i = 1; i <= players; ++i)
            e().server.Players[i].IP = QStringLiteral("1.2");
        e().status.updatePlayerGrid();
        QCOMPARE(t->view.gridRows.size(), players + 1);
        QCOMPARE(t->view.fixedHeader, fixedHeader);
        QCOMPARE(t->view.columnWidths, widths);
    }

    // A busy queue refuses the request: nothing is parsed, and the log says so while it is kept.
    void refusedRequest_data()
    {
        QTest::addColumn<bool>("saveLog");
        QTest::newRow("log kept") << true;
        QTest::newRow("no log") << false;
    }
    void refusedRequest()
    {
        QFETCH(bool, saveLog);
        e().settings.SaveLog = saveLog;
        e().serverLog.OpenServerLog();
        // A complete, usable reply is waiting, so a count of 0 shows that the refusal came before
        // any parsing.
        send(e().output, QStringLiteral("status"));
        receive(e().output, fixture(QStringLiteral("status-typical.txt")));
        e().queue.bQueueBusy = true;
        QVERIFY(!e().status.sendStatus(QStringLiteral("status")));
        QCOMPARE(e().server.PlayerCount, 0);
        QCOMPARE(t->view.gridRefreshes, 0);
        e().serverLog.CloseServerLog();
        QCOMPARE(t->readWorkFile(QStringLiteral("servlog.txt"))
                     .contains(QStringLiteral("\r\nError: sendStatus couldn't add status command to queue.\r\n")),
                 saveLog);
        e().queue.bQueueBusy = false;
    }

    void resetStats()
    {
        Stats &s = e().stats;
        // One value for eight counters, so a counter that the reset missed would still show 5.
        s.banadds = s.bankicks = s.players = s.pingkicks = s.tkkicks = s.totalmaps = s.totalplayers = s.avgping = 5;
        s.checks = 9;
        s.map = QStringLiteral("dm/x");
        e().server.prevmap = QStringLiteral("dm/y");
        t->clock.set(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        e().status.ResetStats();
        for (int v : {s.banadds, s.bankicks, s.players, s.pingkicks, s.tkkicks, s.totalmaps, s.totalplayers, s.avgping})
            QCOMPARE(v, 0);
        // checks survives the reset, and so does prevmap, which belongs to the server and not to
        // the statistics.
        QCOMPARE(s.checks, 9);
        QCOMPARE(s.map, QString());
        QCOMPARE(e().server.prevmap, QStringLiteral("dm/y"));
        QCOMPARE(s.startdate, QDate(2026, 1, 2));
        QCOMPARE(s.starttime, QTime(3, 4, 5));
    }
};

QTEST_GUILESS_MAIN(TestStatusCycle)
#include "tst_statuscycle.moc"
