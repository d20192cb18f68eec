#include "EchoedReply.h"
#include "RosterFixture.h"
#include "../state/StatusText.h"
#include "TestEngine.h"
#include "daemon/HeadlessFace.h"

#include <QtTest>
#include <optional>

using namespace StatusText;

// What the window is shown of the roster, and what its controls keep, through a view that
// records it: no widget is made.
class TestWindowPresenter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEngine> t;
    Assembly &e() { return **t; }

    static PlayerRow row(const QStringList &cells, int player)
    {
        return PlayerRow{cells.at(0), cells.at(1), cells.at(2), cells.at(3), cells.at(4),
                         cells.at(5), cells.at(6), cells.at(7), player};
    }

private slots:
    void init()
    {
        t = std::make_unique<TestEngine>();
        t->view.dpi = 96;
    }
    void cleanup()
    {
        QVERIFY(t->endedWith.isEmpty());
        t.reset();
    }

    // The grid from a real reply: the captions apart, one typed row per player in reply order
    // with its roster index, 8-bit names as they came; the name and address columns at least
    // as wide as their longest entry, in pixels at the view's resolution; the stats beside it.
    void gridFromReply()
    {
        t->clock.set(QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7)));
        e().settings().PingPasses = 3;
        send(e().output(), QStringLiteral("status"));
        receive(e().output(), fixture(QStringLiteral("status-typical.txt")));
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("status")), ScanResult::Merged);
        e().server().Players[2].PingStrikes = 2;
        e().server().Players[3].Status = QStringLiteral("Kicked (high ping)");
        e().status().refreshRoster();

        const PlayerGrid &grid = t->view.grid;
        QCOMPARE(t->view.gridRefreshes, 1);
        QCOMPARE(grid.header, (QStringList{"Client", "Name", "Ping", "Score", "IP", "Joined", "Status", "Warn"}));
        QCOMPARE(grid.rows.size(), 4);
        QCOMPARE(grid.rows.at(0), row({"0", "Sgt.Baker", "48", "12", "192.168.1.20", "09:05:07", "Ok", "0/3"}, 1));
        QCOMPARE(grid.rows.at(1),
                 row({"1", QString::fromLatin1("J\xE9r\xF4me"), "112", "-3", "10.0.0.7", "09:05:07", "Ok", "2/3"}, 2));
        QCOMPARE(grid.rows.at(2).status, QStringLiteral("Kicked (high ping)"));
        QCOMPARE(grid.rows.at(2).ping, QStringLiteral("CNCT"));
        QCOMPARE(grid.rows.at(3).player, 4);
        // "Sgt.Baker" 9 and "192.168.1.20" 12 characters: 900 and 1200 twips.
        QCOMPARE(grid.leastWidths, (QList<int>{33, 60, 33, 37, 80, 67, 37, 37}));
        QCOMPARE(t->view.lblPlayers, QStringLiteral("Players (C/T): 4 / 4"));
        QCOMPARE(t->view.lblPing, QStringLiteral("Ping (L/H): 48 / 112"));
        QCOMPARE(t->view.lblPing2, QStringLiteral("Ping (Avg/999): 80 / 1"));
        QCOMPARE(t->view.lblMap, QStringLiteral("Map (C/T): obj/obj_team2 / 0"));
    }

    void leastWidths_data()
    {
        QTest::addColumn<int>("players");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("empty roster") << 0 << 96.0 << QList<int>{33, 63, 33, 37, 63, 67, 37, 37};
        QTest::newRow("short name and address") << 2 << 96.0 << QList<int>{33, 13, 33, 37, 20, 67, 37, 37};
        QTest::newRow("a denser screen") << 2 << 144.0 << QList<int>{50, 20, 50, 55, 30, 100, 55, 55};
    }
    void leastWidths()
    {
        QFETCH(int, players);
        QFETCH(double, dpi);
        QFETCH(QList<int>, widths);
        t->view.dpi = dpi;
        QList<PlayerRecord> roster;
        for (int i = 0; i < players; ++i)
            roster << RosterFixture::player(*t, QString::number(i), QStringLiteral("P%1").arg(i), QStringLiteral("1.2"));
        RosterFixture::setRoster(*t, roster);
        e().status().refreshRoster();
        QCOMPARE(t->view.grid.rows.size(), players);
        QCOMPARE(t->view.grid.leastWidths, widths);
    }

    void playerAndMapLabels()
    {
        e().stats().players = 3;
        e().stats().totalplayers = 17;
        e().stats().map = QStringLiteral("obj/obj_team2");
        e().stats().totalmaps = 4;
        e().status().refreshRoster();
        QCOMPARE(t->view.lblPlayers, QStringLiteral("Players (C/T): 3 / 17"));
        QCOMPARE(t->view.lblMap, QStringLiteral("Map (C/T): obj/obj_team2 / 4"));
        QCOMPARE(t->view.lblPing, QStringLiteral("Ping (L/H): 999 / 0"));
    }

    // A view that does not show the grid is not sent it; back on screen it is brought up to
    // date once, with the roster as it is then.
    void anAwayViewCatchesUp()
    {
        RosterFixture::setRoster(*t, {RosterFixture::player(*t, "0", "Ann", "10.0.0.1")});
        t->view.playersOnScreen = false;
        e().status().refreshRoster();
        QCOMPARE(t->view.gridRefreshes, 0);
        e().server().Players[1].Ping = QStringLiteral("321");
        e().status().refreshRoster();
        e().presenter().catchUp();
        QCOMPARE(t->view.gridRefreshes, 0);
        t->view.playersOnScreen = true;
        e().presenter().catchUp();
        QCOMPARE(t->view.gridRefreshes, 1);
        QCOMPARE(t->view.grid.rows.at(0).ping, QStringLiteral("321"));
        QCOMPARE(t->view.lblPing, QStringLiteral("Ping (L/H): 321 / 321"));
        e().presenter().catchUp();
        QCOMPARE(t->view.gridRefreshes, 1);
    }

    // A view attached anew knows none of the rows, even one made where the last was freed: it
    // is told that every row is to be read, and the one after it only the changed ones.
    void aNewViewIsToldEveryRow()
    {
        RosterFixture::setRoster(*t, {RosterFixture::player(*t, "0", "Ann", "10.0.0.1"),
                                      RosterFixture::player(*t, "1", "Bob", "10.0.0.2")});
        std::optional<FakeView> window;
        window.emplace();
        window->dpi = 96;
        e().setView(&*window);
        e().status().refreshRoster();
        QVERIFY(window->grid.allRows);
        e().server().Players[2].Ping = QStringLiteral("321");
        e().status().refreshRoster();
        QVERIFY(!window->grid.allRows);
        QCOMPARE(window->grid.changedRows, QList<int>{1});

        const FakeView *const before = &*window;
        e().setView(nullptr);
        window.reset();
        window.emplace();
        window->dpi = 96;
        QCOMPARE(&*window, before);
        e().setView(&*window);
        e().status().refreshRoster();
        QVERIFY(window->grid.allRows);
        QCOMPARE(window->grid.rows.at(1).ping, QStringLiteral("321"));
        e().setView(&t->view);
    }

    // The tray's tool tip follows each scan, also while the window is away (minimised to the
    // tray); a refresh without a scan leaves it.
    void trayToolTipAfterEachScan()
    {
        t->view.playersOnScreen = false;
        e().stats().players = 2;
        e().stats().totalplayers = 5;
        e().stats().map = QStringLiteral("dm/mohdm1");
        e().stats().checks = 7;
        e().stats().pingkicks = 1;
        e().stats().otherkicks = 2;
        e().stats().banadds = 1;
        e().status().refreshRoster();
        QCOMPARE(t->view.trayToolTip, QString());
        e().status().refreshRoster(true);
        QCOMPARE(t->view.trayToolTip, QStringLiteral("Players:2/5\r\nMap:dm/mohdm1\r\nChecks:7\r\nKicks:3\r\nBans:1"));
    }

    // The bar counts the seconds of the interval once a second from the start and from each
    // check's end, stays full past its end (a late tick), is full while a check runs and empty
    // once stopped.
    void progressCountsTheInterval()
    {
        TestEngine te(TestEngine::Time::Simulated);
        Assembly &a = *te;
        a.check().setCheckInterval(5000);
        a.check().start();
        a.operation().setRunning(true);
        QCOMPARE(te.view.progressMin, 0.0);
        QCOMPARE(te.view.progressMax, 5.0);
        QCOMPARE(te.view.progressValue, 0.0);
        QVERIFY(a.presenter().progressTimer().isActive());
        QCOMPARE(a.presenter().progressTimer().interval(), 1000);
        const auto seconds = [&](int n) {
            QList<double> shown;
            for (int i = 0; i < n; ++i) {
                te.clock.advanceSecs(1);
                a.presenter().progressTick();
                shown << te.view.progressValue;
            }
            return shown;
        };
        QCOMPARE(seconds(7), (QList<double>{1, 2, 3, 4, 5, 5, 5}));
        a.presenter().checkProgressed(CheckCycle::Progress::Checking);
        QCOMPARE(te.view.progressValue, 5.0);
        QVERIFY(!a.presenter().progressTimer().isActive());
        a.check().timKickcheck_Timer(); // no server: the check ends at once, the count begins again
        QCOMPARE(te.view.progressValue, 0.0);
        QVERIFY(a.presenter().progressTimer().isActive());
        QCOMPARE(seconds(2), (QList<double>{1, 2}));
        a.operation().cmdStart_Click(); // Stop
        QVERIFY(!a.operation().running());
        QCOMPARE(te.view.progressValue, 0.0);
        QVERIFY(!a.presenter().progressTimer().isActive());
        // A check asked for while stopped leaves the bar empty and its timer off.
        a.check().timKickcheck_Timer();
        QCOMPARE(te.view.progressValue, 0.0);
        QVERIFY(!a.presenter().progressTimer().isActive());
    }

    // Away (minimised, hidden) the bar gets no tick and is sent nothing; back, it shows at
    // once the seconds since the count began, and ticks on from there.
    void progressAwayCatchesUp_data()
    {
        QTest::addColumn<int>("shownFirst"); // seconds ticked before the view goes
        QTest::addColumn<bool>("checkWhileAway");
        QTest::addColumn<int>("away");
        QTest::addColumn<double>("caughtUp");
        QTest::newRow("away from the start") << 0 << false << 7 << 7.0;
        QTest::newRow("away midway") << 3 << false << 4 << 7.0;
        QTest::newRow("away past the end") << 3 << false << 30 << 20.0;
        QTest::newRow("a check while away") << 3 << true << 6 << 6.0;
    }
    void progressAwayCatchesUp()
    {
        QFETCH(int, shownFirst);
        QFETCH(bool, checkWhileAway);
        QFETCH(int, away);
        QFETCH(double, caughtUp);
        TestEngine te(TestEngine::Time::Simulated);
        Assembly &a = *te;
        a.check().setCheckInterval(20000);
        te.view.onScreen = shownFirst > 0;
        a.check().start();
        a.operation().setRunning(true);
        for (int i = 0; i < shownFirst; ++i) {
            te.clock.advanceSecs(1);
            a.presenter().progressTick();
        }
        const double before = te.view.progressValue;
        QCOMPARE(before, double(shownFirst));
        te.view.onScreen = false;
        a.presenter().catchUp(); // the window minimised
        QVERIFY(!a.presenter().progressTimer().isActive());
        if (checkWhileAway) {
            te.clock.advanceSecs(2);
            a.check().timKickcheck_Timer();
            QVERIFY(!a.presenter().progressTimer().isActive());
        }
        te.clock.advanceSecs(away);
        a.presenter().progressTick(); // a tick that was already due finds the view gone
        QCOMPARE(te.view.progressValue, before);
        a.presenter().catchUp();
        QCOMPARE(te.view.progressValue, before);
        QVERIFY(!a.presenter().progressTimer().isActive());

        te.view.onScreen = true;
        a.presenter().catchUp();
        QCOMPARE(te.view.progressValue, caughtUp);
        QVERIFY(a.presenter().progressTimer().isActive());
        // A second catch-up (maximised, say) changes nothing.
        a.presenter().progressTick();
        const double next = std::min(caughtUp + 1, 20.0);
        QCOMPARE(te.view.progressValue, next);
        a.presenter().catchUp();
        QCOMPARE(te.view.progressValue, next);
    }

    // Stopped while away: back, the bar is empty.
    void progressStoppedWhileAway()
    {
        TestEngine te(TestEngine::Time::Simulated);
        Assembly &a = *te;
        a.check().setCheckInterval(20000);
        a.check().start();
        a.operation().setRunning(true);
        te.clock.advanceSecs(1);
        a.presenter().progressTick();
        te.view.onScreen = false;
        a.operation().cmdStart_Click(); // Stop
        QCOMPARE(te.view.progressValue, 1.0);
        te.view.onScreen = true;
        a.presenter().catchUp();
        QCOMPARE(te.view.progressValue, 0.0);
        QVERIFY(!a.presenter().progressTimer().isActive());
    }

    // brimvaled's face shows no bar: no progress timer is ever armed, through starts, checks
    // and catch-ups.
    void noProgressTickWithoutAWindow()
    {
        TestEngine te(TestEngine::Time::Simulated);
        Assembly &a = *te;
        HeadlessView headless;
        a.setView(&headless);
        a.check().setCheckInterval(5000);
        a.operation().cmdStart_Click();
        QVERIFY(a.operation().running());
        QVERIFY(a.check().checkTimer().isActive());
        QVERIFY(!a.presenter().progressTimer().isActive());
        a.check().timKickcheck_Timer();
        a.presenter().catchUp();
        QVERIFY(!a.presenter().progressTimer().isActive());
        a.operation().cmdStart_Click();
        a.setView(nullptr);
    }

    // The store keeps the window's size in twips whatever the screen's resolution, and the
    // tray box says whether a minimised window goes to the tray.
    void windowKeptForTheNextStart_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QSize>("outer");
        QTest::newRow("96 dpi") << 96.0 << QSize(616, 524);
        QTest::newRow("120 dpi") << 120.0 << QSize(770, 655);
    }
    void windowKeptForTheNextStart()
    {
        QFETCH(double, dpi);
        QFETCH(QSize, outer);
        t->view.dpi = dpi;
        e().presenter().windowResized(outer);
        QCOMPARE(e().settings().WinWidth, 9240);
        QCOMPARE(e().settings().WinHeight, 7860);
        e().presenter().trayTicked(true);
        QVERIFY(e().presenter().minimisesToTray());
        QVERIFY(t->view.trayActive);
        e().presenter().trayTicked(false);
        QVERIFY(!e().presenter().minimisesToTray());
        QVERIFY(!e().settings().SysTray);
    }
};

QTEST_GUILESS_MAIN(TestWindowPresenter)
#include "tst_windowpresenter.moc"
