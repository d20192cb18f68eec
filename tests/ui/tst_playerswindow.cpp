#include "SimRun.h"
#include "ui/ActivityChartWindow.h"
#include "ui/MainWindow.h"
#include "ui/PlayersWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QtCharts/QChartView>
#include <QtCharts/QXYSeries>
#include <QtTest>

namespace {

// Every row of the tree as "group > pair" texts, sorted; action rows as "group > pair > text".
QStringList rows(const QTreeWidget *tree)
{
    QStringList found;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = tree->topLevelItem(g);
        for (int p = 0; p < group->childCount(); ++p) {
            const QTreeWidgetItem *pair = group->child(p);
            found << group->text(0) + QStringLiteral(" > ") + pair->text(0);
            for (int a = 0; a < pair->childCount(); ++a)
                found << group->text(0) + QStringLiteral(" > ") + pair->text(0) + QStringLiteral(" > ") + pair->child(a)->text(0);
        }
    }
    found.sort();
    return found;
}

QTreeWidgetItem *pairRow(QTreeWidget *tree, const QString &group, const QString &pair)
{
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *item = tree->topLevelItem(g);
        for (int p = 0; item->text(0) == group && p < item->childCount(); ++p) {
            if (item->child(p)->text(0) == pair)
                return item->child(p);
        }
    }
    return nullptr;
}

QXYSeries *series(QChartView *view, const QString &name)
{
    for (QAbstractSeries *s : view->chart()->series()) {
        if (s->name() == name)
            return qobject_cast<QXYSeries *>(s);
    }
    return nullptr;
}

} // namespace

// The Players window and the chart of the server's day, over what real checks against the
// simulator recorded.
class TestPlayersWindow : public QObject
{
    Q_OBJECT
private:
    SimRun c;

private slots:
    // Ace under three names from two addresses, and a bystander.
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY2(c.start(QStringLiteral("add Ace num=0 ip=10.0.0.1 ping=80\nadd Bystander num=1 ip=10.0.0.8 ping=120\n")),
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
    }

    void foundByAnyNameOrAddress_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text : {"Ace", "ace2", "euc", "10.0.0.1", "10.0.0.2"})
            QTest::addRow("%s", text) << QString::fromLatin1(text);
    }
    void foundByAnyNameOrAddress()
    {
        QFETCH(QString, text);
        PlayersWindow window(c.t->players(), c.t->bans());
        window.show();
        window.txtSearch->setText(text);
        QCOMPARE(rows(window.treePlayers),
                 (QStringList{QStringLiteral("10.0.0.1 > Ace"), QStringLiteral("10.0.0.1 > Ace2"),
                              QStringLiteral("10.0.0.2 > Ace2"), QStringLiteral("10.0.0.2 > Deuce")}));
        window.cboGroup->setCurrentIndex(1);
        QCOMPARE(rows(window.treePlayers),
                 (QStringList{QStringLiteral("Ace > 10.0.0.1"), QStringLiteral("Ace2 > 10.0.0.1"),
                              QStringLiteral("Ace2 > 10.0.0.2"), QStringLiteral("Deuce > 10.0.0.2")}));
    }

    // From a row the name or the address goes on its ban list; the ban shows under the row.
    void bansFromARow()
    {
        PlayersWindow window(c.t->players(), c.t->bans());
        window.show();
        window.txtSearch->setText(QStringLiteral("Deuce"));
        QVERIFY(!window.cmdBanName->isEnabled());
        window.treePlayers->setCurrentItem(pairRow(window.treePlayers, QStringLiteral("10.0.0.2"), QStringLiteral("Deuce")));
        QVERIFY(window.cmdBanName->isEnabled());
        QTest::mouseClick(window.cmdBanName, Qt::LeftButton);
        QCOMPARE(c.t.readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("\r\nDeuce"));
        QVERIFY(c.t->lists().BannedNames.contains(QStringLiteral("DEUCE")) || c.t->lists().BannedNames.contains(QStringLiteral("Deuce")));
        // The group row of an address bans the address.
        window.treePlayers->setCurrentItem(window.treePlayers->topLevelItem(0));
        QCOMPARE(window.treePlayers->topLevelItem(0)->text(0), QStringLiteral("10.0.0.2"));
        QVERIFY(!window.cmdBanName->isEnabled());
        QTest::mouseClick(window.cmdBanAddress, Qt::LeftButton);
        QCOMPARE(c.t.readWorkFile(QStringLiteral("bannedIP.txt")), QStringLiteral("\r\n10.0.0.2"));
        QVERIFY(rows(window.treePlayers).contains(QStringLiteral("10.0.0.2 > Deuce > ban: [admin initiated ban]")));
        // The next check kicks him as any banned player.
        c.t->settings().KickBanned = true;
        c.t.clock.advanceSecs(20);
        c.received();
        c.check();
        QCOMPARE(c.received().mid(0, 1), QStringList{QStringLiteral("status")});
        QCOMPARE(c.sim.playerNames(), QStringList{QStringLiteral("Bystander")});
        c.t->settings().KickBanned = false;
    }

    // The chart: a point per five minutes over the last day, per hour over the week; the
    // kicks and bans as marks.
    void chartShowsTheDay()
    {
        ActivityChartWindow window(c.t->players(), c.t.clock);
        window.show();
        QXYSeries *players = series(window.chartView, QStringLiteral("Players"));
        QVERIFY(players);
        // Five checks within one five-minute bucket (or two, on its edge).
        QVERIFY2(players->count() >= 1 && players->count() <= 2, qPrintable(QString::number(players->count())));
        QCOMPARE(series(window.chartView, QStringLiteral("Kicks"))->count(), 1);
        QCOMPARE(series(window.chartView, QStringLiteral("Bans"))->count(), 2);
        QVERIFY(series(window.chartView, QStringLiteral("Average ping"))->at(0).y() >= 80);
        window.cboRange->setCurrentIndex(1);
        QVERIFY(series(window.chartView, QStringLiteral("Players"))->count() >= 1);
        QCOMPARE(series(window.chartView, QStringLiteral("Bans"))->count(), 2);
    }

    // Commands > Players... (Ctrl+P) opens the window beside the main window, without a
    // nested loop; a second time raises the same one. The server's day is kept the same way.
    void openedFromTheMenu()
    {
        MainWindow main;
        main.attach((*c.t).windowParts());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QTest::keyClick(&main, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(main.findChildren<PlayersWindow *>().size(), 1);
        QVERIFY(main.findChild<PlayersWindow *>()->isVisible());
        QTest::keyClick(&main, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(main.findChildren<PlayersWindow *>().size(), 1);
        main.mnuChart->trigger();
        QCOMPARE(main.findChildren<ActivityChartWindow *>().size(), 1);
        QVERIFY(main.findChild<ActivityChartWindow *>()->isVisible());
        main.mnuChart->trigger();
        QCOMPARE(main.findChildren<ActivityChartWindow *>().size(), 1);
        c.t->setView(nullptr);
    }
};

QTEST_MAIN(TestPlayersWindow)
#include "tst_playerswindow.moc"
