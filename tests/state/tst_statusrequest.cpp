/*
 * Drives the status component of a test engine without a server: each test puts state into the
 * engine by hand, makes one call and reads back what changed. The roster tests write player
 * records directly and refresh from them, so no reply text is parsed. The refusal test does the
 * opposite, leaving a complete reply in the output while the queue is held. Every test gets its
 * own engine, so counters, settings and callbacks set in one can't reach the next.
 */
#include "StatusText.h"
#include "TestEngine.h"

#include <QtTest>
#include <optional>

using namespace StatusText;

class TestStatusRequest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEngine> t;
    Assembly &e() { return **t; }

    // A roster straight from a list of pings, one player per ping.
    void rosterWithPings(const QStringList &pings)
    {
        for (int i = 0; i < pings.size(); ++i) {
            // Player slots are counted from 1, so ping 0 of the list goes to slot 1.
            PlayerRecord &p = e().server().Players[i + 1];
            p = PlayerRecord();
            p.Name = QStringLiteral("P%1").arg(i);
            p.Ping = pings.at(i);
        }
        e().server().PlayerCount = int(pings.size());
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

    // The roster's pings, those of 999 apart; the average rounds half to even and goes into the
    // statistics, and whoever shows the roster is told.
    void pingFigures_data()
    {
        QTest::addColumn<QStringList>("pings");
        QTest::addColumn<QList<int>>("figures"); // lowest, highest, average, at 999
        // Only 50 and 60 count: 110 / 2 = 55. The 999 is tallied in the last figure, while the
        // non-numeric ping appears in none.
        QTest::newRow("999 and a zombie stay out") << QStringList{"50", "60", "999", "ZMBI"} << QList<int>{50, 60, 55, 1};
        QTest::newRow("half goes down to even") << QStringList{"50", "51"} << QList<int>{50, 51, 50, 0};
        QTest::newRow("half goes up to even") << QStringList{"51", "52"} << QList<int>{51, 52, 52, 0};
        QTest::newRow("a third rounds down") << QStringList{"10", "10", "11"} << QList<int>{10, 11, 10, 0};
        // With nothing to count, lowest stays at 999 and highest at 0, and the average is 0 rather
        // than a division by zero.
        QTest::newRow("no players") << QStringList{} << QList<int>{999, 0, 0, 0};
        // The eleven-digit ping doesn't fit a 32-bit int, so it is left out like the text ones.
        QTest::newRow("no numeric ping") << QStringList{"CNCT", "----", "99999999999", "999"} << QList<int>{999, 0, 0, 1};
        // A ping of 0 is a real value: it becomes the lowest and counts in the average, 3 / 2 =
        // 1.5, which rounds to 2.
        QTest::newRow("only low pings") << QStringList{"0", "3"} << QList<int>{0, 3, 2, 0};
    }
    void pingFigures()
    {
        QFETCH(QStringList, pings);
        QFETCH(QList<int>, figures);
        rosterWithPings(pings);
        // No row expects -7, so an average that was never written shows up even where 0 is
        // expected.
        e().stats().avgping = -7;
        QList<bool> told;
        e().status().rosterRefreshed = [&told](bool scanMerged) { told << scanMerged; };
        e().status().refreshRoster();
        const StatusRequest::PingFigures &f = e().status().pings();
        QCOMPARE((QList<int>{f.lowest, f.highest, f.average, f.unanswered}), figures);
        QCOMPARE(e().stats().avgping, figures.at(2));
        QCOMPARE(told, QList<bool>{false});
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
        e().settings().SaveLog = saveLog;
        e().serverLog().OpenServerLog();
        // A whole exchange is already in the output, so a request that went on to parse despite
        // the refusal would find players, and the count of 0 below would fail.
        send(e().output(), QStringLiteral("status"));
        receive(e().output(), fixture(QStringLiteral("status-typical.txt")));
        // The optional lets the hold be released by hand at the end, while the engine still
        // exists.
        std::optional<CommandQueue::Hold> held(std::in_place, e().queue());
        QVERIFY(!e().status().sendStatus(QStringLiteral("status")));
        QCOMPARE(e().server().PlayerCount, 0);
        QCOMPARE(t->view.gridRefreshes, 0);
        e().serverLog().CloseServerLog();
        QCOMPARE(t->readWorkFile(QStringLiteral("servlog.txt"))
                     .contains(QStringLiteral("\r\nError: sendStatus couldn't add status command to queue.\r\n")),
                 saveLog);
        held.reset();
    }

    void resetStats()
    {
        Stats &s = e().stats();
        s.banadds = s.bankicks = s.players = s.pingkicks = s.tkkicks = s.totalmaps = s.totalplayers = s.avgping = 5;
        // Differs from the 5 given to the others because this count must survive the reset, as
        // must prevmap, while map is emptied.
        s.checks = 9;
        s.map = QStringLiteral("dm/x");
        e().server().prevmap = QStringLiteral("dm/y");
        t->clock.set(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        e().status().ResetStats(t->clock.now());
        for (int v : {s.banadds, s.bankicks, s.players, s.pingkicks, s.tkkicks, s.totalmaps, s.totalplayers, s.avgping})
            QCOMPARE(v, 0);
        QCOMPARE(s.checks, 9);
        QCOMPARE(s.map, QString());
        QCOMPARE(e().server().prevmap, QStringLiteral("dm/y"));
        QCOMPARE(s.startdate, QDate(2026, 1, 2));
        QCOMPARE(s.starttime, QTime(3, 4, 5));
    }
};

QTEST_GUILESS_MAIN(TestStatusRequest)
#include "tst_statusrequest.moc"
