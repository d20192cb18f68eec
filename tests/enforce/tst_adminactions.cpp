#include "EnforceFixture.h"

#include <QLocale>
#include <QTest>

using namespace EnforceFixture;

// The admin's own kicks and commands, without a window: the selection comes from the view,
// the questions and messages go to the dialogs.
class TestAdminActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void init()
    {
        // No server answers here: the drains' waits need take no real time.
        te = std::make_unique<TestEngine>(TestEngine::Time::Simulated);
        TestEngine &t = *te;
        t->lists().loadAll();
        t->settings().CommandDelay = 0.01;
        t->settings().TellPlayers = false;
        t->settings().BanType = 1; // the address
        t->settings().BanFor = 100; // a ban for any reason but high ping
        setRoster(t, {player(t, QStringLiteral("3"), QStringLiteral("Bob"), QStringLiteral("10.0.0.3")),
                       player(t, QStringLiteral("4"), QStringLiteral("Eve"), QStringLiteral("10.0.0.4"))});
    }

    // The grid's row 1 shows roster entry 2: the kick and the ban both go to Eve, and the grid
    // is shown again after.
    void kickAndBanHitTheSelectedPlayer()
    {
        TestEngine &t = *te;
        t.view.gridRows = {GridRow{{}, 0}, GridRow{{}, 2}, GridRow{{}, 1}};
        t.view.selectedRow = 1;
        const int refreshes = t.view.gridRefreshes;
        t->admin().kickAndBanSelected();
        QVERIFY(t->output().text().contains(QStringLiteral(">clientkick 4\r\n")));
        QVERIFY(!t->output().text().contains(QStringLiteral("clientkick 3")));
        QCOMPARE(t->server().Players[2].Status, QStringLiteral("Kicked ([reason unspecified - admin initiated kick])"));
        QCOMPARE(t.readWorkFile(QStringLiteral("bannedIP.txt")), QStringLiteral("\r\n10.0.0.4"));
        QVERIFY(t.view.gridRefreshes > refreshes);
        QVERIFY(t.dialogs.messages.isEmpty());
    }

    void nothingSelectedIsTold_data()
    {
        QTest::addColumn<bool>("ban");
        QTest::addColumn<QString>("message");
        QTest::newRow("kick") << false << QStringLiteral("Please specify a player to kick");
        QTest::newRow("kick and ban") << true << QStringLiteral("Please specify a player to kick & ban");
    }
    void nothingSelectedIsTold()
    {
        TestEngine &t = *te;
        QFETCH(bool, ban);
        QFETCH(QString, message);
        t.view.gridRows = {GridRow{{}, 0}, GridRow{{}, 1}};
        t.view.selectedRow = 0; // the header row
        if (ban)
            t->admin().kickAndBanSelected();
        else
            t->admin().kickSelected();
        QCOMPARE(t.dialogs.messages, QStringList{message});
        QCOMPARE(queued(t), QStringList{});
        QCOMPARE(t.readWorkFile(QStringLiteral("bannedIP.txt")), QString());
    }

    // After a clientkick of a known client the admin is asked; only a Yes bans.
    void clientkickOffersTheBan_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("banOn");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QString>("bannedIP");
        const QStringList askEve{QStringLiteral("Do you want to ban Eve?")};
        QTest::newRow("yes") << "clientkick 4" << true << QList<bool>{true} << askEve << "\r\n10.0.0.4";
        QTest::newRow("no") << "clientkick 4" << true << QList<bool>{false} << askEve << "";
        QTest::newRow("rounded to the client") << "  clientkick 3.6 " << true << QList<bool>{true} << askEve
                                               << "\r\n10.0.0.4";
        QTest::newRow("no such client") << "clientkick 9" << true << QList<bool>{true} << QStringList{} << "";
        QTest::newRow("banning off") << "clientkick 4" << false << QList<bool>{true} << QStringList{} << "";
        QTest::newRow("another command") << "say clientkick 4" << true << QList<bool>{true} << QStringList{} << "";
    }
    void clientkickOffersTheBan()
    {
        TestEngine &t = *te;
        QFETCH(QString, command);
        QFETCH(bool, banOn);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, questions);
        QFETCH(QString, bannedIP);
        t->settings().Ban = banOn;
        t.dialogs.answers = answers;
        t->console().sendCommand(command);
        QVERIFY(t->output().text().contains(u'>' + command.trimmed() + QStringLiteral("\r\n")));
        QCOMPARE(t.dialogs.questions, questions);
        QCOMPARE(t.readWorkFile(QStringLiteral("bannedIP.txt")), bannedIP);
    }

private:
    std::unique_ptr<TestEngine> te;
};

QTEST_GUILESS_MAIN(TestAdminActions)
#include "tst_adminactions.moc"
