#include "EchoedReply.h"
#include "StatusText.h"
#include "TestEngine.h"
#include "state/RosterMerge.h"

#include <QtTest>

using namespace StatusText;

class TestRosterMerge : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEngine> t;
    Assembly &e() { return **t; }
    ServerState &s() { return e().server(); }
    PlayerRecord &player(int i) { return e().server().Players[i]; }

    // One reply as it arrives, then the parse and the merge.
    void full(const QStringList &rows)
    {
        send(e().output(), QStringLiteral("status"));
        receive(e().output(), statusReply(QStringLiteral("dm/mohdm1"), rows));
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("status")), ScanResult::Merged);
    }
    void light(const QStringList &lines)
    {
        send(e().output(), QStringLiteral("getStatus"));
        receive(e().output(), getStatusReply(infoString(QStringLiteral("dm/mohdm1")), lines));
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("getStatus")), ScanResult::Merged);
    }
    QStringList names()
    {
        QStringList list;
        for (int i = 1; i <= s().PlayerCount; ++i)
            list << player(i).Name;
        return list;
    }
    // Marks what a kick leaves on a player.
    void kicked(int i, int strikes)
    {
        player(i).PingStrikes = strikes;
        player(i).Status = QStringLiteral("Kicked (high ping)");
        player(i).KickTime = t->clock.now();
    }
    QDateTime joinedAt() { return QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0)); }

private slots:
    void init()
    {
        t = std::make_unique<TestEngine>();
        t->clock.set(joinedAt());
    }
    void cleanup()
    {
        QVERIFY(t->endedWith.isEmpty());
        t.reset();
    }

    void nameChangeKeepsHistory()
    {
        full({fullRow(3, QStringLiteral("Bob"), QStringLiteral("10.0.0.1:1000"))});
        kicked(1, 2);
        const QDateTime kickTime = player(1).KickTime;
        t->clock.advanceSecs(60);
        full({fullRow(3, QStringLiteral("Robert"), QStringLiteral("10.0.0.1:1000"))});

        QCOMPARE(player(1).Name, QStringLiteral("Robert"));
        QCOMPARE(player(1).JoinTime, joinedAt());
        QCOMPARE(player(1).PingStrikes, 2);
        QCOMPARE(player(1).Status, QStringLiteral("Kicked (high ping)"));
        QCOMPARE(player(1).KickTime, kickTime);
        QCOMPARE(player(1).NameTime, joinedAt().addSecs(60));
        QCOMPARE(e().stats().totalplayers, 1);

        // Same name again: the name's time stays.
        t->clock.advanceSecs(60);
        full({fullRow(3, QStringLiteral("Robert"), QStringLiteral("10.0.0.1:1000"))});
        QCOMPARE(player(1).NameTime, joinedAt().addSecs(60));
    }

    void sameAddressAnotherSlot()
    {
        full({fullRow(3, QStringLiteral("Bob"), QStringLiteral("10.0.0.1:1000"))});
        kicked(1, 2);
        t->clock.advanceSecs(60);
        full({fullRow(5, QStringLiteral("Bob"), QStringLiteral("10.0.0.1:1000"))});

        QCOMPARE(player(1).ClientNum, QStringLiteral("5"));
        QCOMPARE(player(1).PingStrikes, 0);
        QCOMPARE(player(1).Status, QStringLiteral("Ok"));
        QVERIFY(!player(1).KickTime.isValid());
        QCOMPARE(player(1).JoinTime, joinedAt());
        QCOMPARE(player(1).NameTime, joinedAt());
        QCOMPARE(e().stats().totalplayers, 1);
    }

    // A light row carries only ping and name; the rest comes from the last full one.
    void lightRowFilledFromFull_data()
    {
        QTest::addColumn<bool>("wasKicked");
        QTest::addColumn<int>("strikes");
        QTest::addColumn<QString>("status");
        QTest::newRow("in good standing") << false << 2 << "Ok";
        QTest::newRow("kicked, and back") << true << 0 << "Ok";
    }
    void lightRowFilledFromFull()
    {
        QFETCH(bool, wasKicked);
        QFETCH(int, strikes);
        QFETCH(QString, status);
        full({StatusText::fullRow(7, -4, QStringLiteral("60"), QStringLiteral("Bob"), 33, QStringLiteral("10.0.0.2:2002"),
                                  4321, 5000),
              fullRow(8, QStringLiteral("Ann"), QStringLiteral("10.0.0.3:2003"))});
        if (wasKicked)
            kicked(1, 2);
        else
            player(1).PingStrikes = 2;
        t->clock.advanceSecs(20);
        light({lightLine(80, QStringLiteral("Bob")), lightLine(40, QStringLiteral("Ann"))});

        const PlayerRecord &p = player(1);
        const QStringList got{p.ClientNum, p.Ping, p.Score, p.IP, p.PlayerPort, p.PlayerQPort, p.PlayerRate, p.LastMsg};
        QCOMPARE(got, (QStringList{"7", "80", "-4", "10.0.0.2", "2002", "4321", "5000", "33"}));
        QCOMPARE(p.PingStrikes, strikes);
        QCOMPARE(p.Status, status);
        QCOMPARE(p.KickTime.isValid(), false);
        QCOMPARE(p.JoinTime, joinedAt());
        QCOMPARE(player(2).ClientNum, QStringLiteral("8"));
        QCOMPARE(e().stats().totalplayers, 2);
    }

    // The light row's own kick state reset applies only to a light row; a full row keeps it.
    void fullRowMatchedByNameKeepsKick()
    {
        full({fullRow(1, QStringLiteral("Bob"), QStringLiteral("10.0.0.2:2002"))});
        kicked(1, 1);
        full({fullRow(1, QStringLiteral("Bob"), QStringLiteral("10.0.0.2:3003"))});
        QCOMPARE(player(1).PlayerPort, QStringLiteral("3003"));
        QCOMPARE(player(1).Status, QStringLiteral("Kicked (high ping)"));
        QCOMPARE(player(1).PingStrikes, 1);
        QCOMPARE(e().stats().totalplayers, 1);
    }

    void twoPlayersNamedBob()
    {
        full({fullRow(1, QStringLiteral("Bob"), QStringLiteral("10.0.0.1:1000"))});
        player(1).PingStrikes = 1;
        t->clock.advanceSecs(30);
        full({fullRow(1, QStringLiteral("Bob"), QStringLiteral("10.0.0.1:1000")),
              fullRow(2, QStringLiteral("Bob"), QStringLiteral("10.0.0.9:1000"))});

        QCOMPARE(s().PlayerCount, 2);
        QCOMPARE(player(1).PingStrikes, 1);
        QCOMPARE(player(1).JoinTime, joinedAt());
        QCOMPARE(player(2).IP, QStringLiteral("10.0.0.9"));
        QCOMPARE(player(2).PingStrikes, 0);
        QCOMPARE(player(2).JoinTime, joinedAt().addSecs(30));
        QCOMPARE(player(1).NameUnique, false);
        QCOMPARE(player(2).NameUnique, false);
        QCOMPARE(e().stats().totalplayers, 2);
    }

    // Two Bobs known, one Bob scanned at an address neither had: which of them he is cannot be
    // told, so he is a new player, not the first Bob with his strikes and join time.
    void oneOfTwoNamesakesAtANewAddress()
    {
        full({fullRow(1, QStringLiteral("Bob"), QStringLiteral("10.0.0.1:1000")),
              fullRow(2, QStringLiteral("Bob"), QStringLiteral("10.0.0.2:1000"))});
        player(1).PingStrikes = 1;
        player(2).PingStrikes = 2;
        t->clock.advanceSecs(30);
        full({fullRow(5, QStringLiteral("Bob"), QStringLiteral("10.0.0.9:1000"))});

        QCOMPARE(s().PlayerCount, 1);
        QCOMPARE(player(1).IP, QStringLiteral("10.0.0.9"));
        QCOMPARE(player(1).PingStrikes, 0);
        QCOMPARE(player(1).JoinTime, joinedAt().addSecs(30));
        QCOMPARE(player(1).NameUnique, true);
        QCOMPARE(e().stats().totalplayers, 3);
    }

    // What a merge says it did: who joined and left, who was renamed or came back on another
    // slot, and which cells of each kept player differ from his row a scan ago.
    void changeSummary()
    {
        using C = RosterChange;
        full({fullRow(0, QStringLiteral("Alice"), QStringLiteral("10.0.0.1:1"), 50, 3),
              fullRow(1, QStringLiteral("Bob"), QStringLiteral("10.0.0.2:1")),
              fullRow(2, QStringLiteral("Carl"), QStringLiteral("10.0.0.3:1"))});
        const RosterChange &first = e().parser().lastChange();
        QCOMPARE((QList<int>{first.joined, first.left, first.renamed, first.reconnected}), (QList<int>{3, 0, 0, 0}));
        QCOMPARE(first.rows.size(), size_t(3));
        QCOMPARE(first.rows[0].was, 0);

        // Carl leaves, Bob is Robert now and has moved up, Alice pings and scores anew, Dan joins,
        // Bob's address comes back on another slot.
        full({fullRow(5, QStringLiteral("Robert"), QStringLiteral("10.0.0.2:1")),
              fullRow(0, QStringLiteral("Alice"), QStringLiteral("10.0.0.1:1"), 70, 4),
              fullRow(3, QStringLiteral("Dan"), QStringLiteral("10.0.0.4:1"))});
        const RosterChange &change = e().parser().lastChange();
        QVERIFY(change.merged);
        QCOMPARE((QList<int>{change.joined, change.left, change.renamed, change.reconnected}), (QList<int>{1, 1, 1, 1}));
        QCOMPARE(change.rows.size(), size_t(3));
        // Robert's qport follows his slot in these rows (1000 + slot).
        QCOMPARE(change.rows[0].was, 2);
        QCOMPARE(change.rows[0].cells, quint16(C::Slot | C::Name | C::QPort));
        QCOMPARE(change.rows[1].was, 1);
        QCOMPARE(change.rows[1].cells, quint16(C::Ping | C::Score));
        QCOMPARE(change.rows[2].was, 0);

        // The same scan again changes nothing; a refused light scan says so and merges nothing.
        full({fullRow(5, QStringLiteral("Robert"), QStringLiteral("10.0.0.2:1")),
              fullRow(0, QStringLiteral("Alice"), QStringLiteral("10.0.0.1:1"), 70, 4),
              fullRow(3, QStringLiteral("Dan"), QStringLiteral("10.0.0.4:1"))});
        for (const RosterChange::Row &row : e().parser().lastChange().rows)
            QCOMPARE(row.cells, quint16(0));
        send(e().output(), QStringLiteral("getStatus"));
        receive(e().output(), getStatusReply(infoString(QStringLiteral("dm/mohdm1")),
                                           {lightLine(5, QStringLiteral("Dan")), lightLine(6, QStringLiteral("Dan"))}));
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("getStatus")), ScanResult::NeedsFullStatus);
        QVERIFY(!e().parser().lastChange().merged);
        QVERIFY(e().parser().lastChange().needsFullStatus);
        QVERIFY(e().parser().lastChange().rows.empty());
        QCOMPARE(names(), (QStringList{"Robert", "Alice", "Dan"}));
    }

    // Bob (slot 1, two strikes) is joined by a second Bob (slot 2); then one of them leaves.
    // The one who stays keeps his slot, strikes and join time however the scans come: a light
    // scan that cannot tell which Bob stayed is not merged (NeedsFullStatus), the full scan after it decides.
    void namesakeLeaves_data()
    {
        using enum ScanResult;
        QTest::addColumn<QStringList>("scans"); // after the two above: "full Name@slot ..." or "light Name ..."
        QTest::addColumn<QList<ScanResult>>("results");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("strikes");
        QTest::addColumn<int>("joinedSecs");
        QTest::addRow("light scan first") << QStringList{"light Bob Ann", "full Bob@1 Ann@3", "light Bob Ann"}
                                          << QList<ScanResult>{NeedsFullStatus, Merged, Merged} << "1" << 2 << 0;
        QTest::addRow("full scan first") << QStringList{"full Bob@1 Ann@3", "light Bob Ann", "light Bob Ann"}
                                         << QList<ScanResult>{Merged, Merged, Merged} << "1" << 2 << 0;
        QTest::addRow("the newcomer stays") << QStringList{"light Bob Ann", "full Bob@2 Ann@3", "light Bob Ann"}
                                            << QList<ScanResult>{NeedsFullStatus, Merged, Merged} << "2" << 0 << 20;
        QTest::addRow("both stay") << QStringList{"light Bob Bob Ann", "full Bob@1 Bob@2 Ann@3"} << QList<ScanResult>{NeedsFullStatus, Merged}
                                   << "1" << 2 << 0;
        QTest::addRow("the newcomer renames") << QStringList{"full Bob@1 Rob@2 Ann@3", "light Bob Rob Ann"}
                                              << QList<ScanResult>{Merged, Merged} << "1" << 2 << 0;
    }
    void namesakeLeaves()
    {
        QFETCH(QStringList, scans);
        QFETCH(QList<ScanResult>, results);
        QFETCH(QString, slot);
        QFETCH(int, strikes);
        QFETCH(int, joinedSecs);
        const auto scan = [this](const QString &step) {
            QStringList words = step.split(u' ');
            const QString cmd = words.takeFirst() == QStringLiteral("full") ? QStringLiteral("status") : QStringLiteral("getStatus");
            QStringList rows;
            for (const QString &word : words) {
                const QStringList nameSlot = word.split(u'@');
                rows << (nameSlot.size() == 2 ? fullRow(nameSlot.at(1).toInt(), nameSlot.at(0),
                                                        QStringLiteral("10.0.0.%1:1000").arg(nameSlot.at(1)))
                                              : lightLine(50, word));
            }
            send(e().output(), cmd);
            receive(e().output(), cmd == QStringLiteral("status") ? statusReply(QStringLiteral("dm/mohdm1"), rows)
                                                                : getStatusReply(infoString(QStringLiteral("dm/mohdm1")), rows));
            return takeEchoedStatusReply(e().output(), e().parser(), cmd);
        };
        QCOMPARE(scan(QStringLiteral("full Bob@1 Ann@3")), ScanResult::Merged);
        player(1).PingStrikes = 2;
        t->clock.advanceSecs(20);
        QCOMPARE(scan(QStringLiteral("full Bob@1 Bob@2 Ann@3")), ScanResult::Merged);
        QList<ScanResult> got;
        for (const QString &step : scans) {
            t->clock.advanceSecs(20);
            got << scan(step);
        }
        QCOMPARE(got, results);
        const PlayerRecord &bob = player(1);
        QCOMPARE(bob.Name, QStringLiteral("Bob"));
        QCOMPARE(bob.ClientNum, slot);
        QCOMPARE(bob.PingStrikes, strikes);
        QCOMPARE(bob.JoinTime, joinedAt().addSecs(joinedSecs));
        QCOMPARE(e().stats().totalplayers, 3);
        // The flag tells the truth about the roster as it now stands.
        for (int i = 1; i <= s().PlayerCount; ++i) {
            int bearers = 0;
            for (int j = 1; j <= s().PlayerCount; ++j)
                bearers += player(j).Name == player(i).Name;
            QCOMPARE(player(i).NameUnique, bearers == 1);
        }
    }

    // Two Bobs who both came back on new ports: the names beside them tell them apart.
    void neighboursTellEqualNamesApart()
    {
        full({fullRow(0, QStringLiteral("Alice"), QStringLiteral("10.0.0.1:1")),
              fullRow(1, QStringLiteral("Bob"), QStringLiteral("10.0.0.2:1")),
              fullRow(2, QStringLiteral("Bob"), QStringLiteral("10.0.0.3:1")),
              fullRow(3, QStringLiteral("Carl"), QStringLiteral("10.0.0.4:1"))});
        player(2).PingStrikes = 1;
        player(3).PingStrikes = 2;
        full({fullRow(0, QStringLiteral("Alice"), QStringLiteral("10.0.0.1:1")),
              fullRow(1, QStringLiteral("Bob"), QStringLiteral("10.0.0.2:2")),
              fullRow(2, QStringLiteral("Bob"), QStringLiteral("10.0.0.3:2")),
              fullRow(3, QStringLiteral("Carl"), QStringLiteral("10.0.0.4:1"))});
        QCOMPARE(player(2).PingStrikes, 1);
        QCOMPARE(player(3).PingStrikes, 2);
        QCOMPARE(e().stats().totalplayers, 4);
    }

    void playersLeaveAndReturn()
    {
        full({fullRow(1, QStringLiteral("A"), QStringLiteral("10.0.0.1:1")),
              fullRow(2, QStringLiteral("B"), QStringLiteral("10.0.0.2:1")),
              fullRow(3, QStringLiteral("C"), QStringLiteral("10.0.0.3:1"))});
        player(2).PingStrikes = 2;
        full({fullRow(1, QStringLiteral("A"), QStringLiteral("10.0.0.1:1")),
              fullRow(3, QStringLiteral("C"), QStringLiteral("10.0.0.3:1"))});
        QCOMPARE(names(), (QStringList{"A", "C"}));
        QCOMPARE(s().PlayerCount, 2);
        QCOMPARE(e().stats().players, 2);
        QCOMPARE(e().stats().totalplayers, 3);

        // B comes back: a stranger again, with no strikes, counted again.
        t->clock.advanceSecs(90);
        full({fullRow(1, QStringLiteral("A"), QStringLiteral("10.0.0.1:1")),
              fullRow(2, QStringLiteral("B"), QStringLiteral("10.0.0.2:1")),
              fullRow(3, QStringLiteral("C"), QStringLiteral("10.0.0.3:1"))});
        QCOMPARE(player(2).PingStrikes, 0);
        QCOMPARE(player(2).JoinTime, joinedAt().addSecs(90));
        QCOMPARE(e().stats().totalplayers, 4);
        QCOMPARE(e().stats().players, 3);
    }

    void rosterFollowsReplyOrder()
    {
        full({fullRow(1, QStringLiteral("A"), QStringLiteral("10.0.0.1:1")),
              fullRow(2, QStringLiteral("B"), QStringLiteral("10.0.0.2:1")),
              fullRow(3, QStringLiteral("C"), QStringLiteral("10.0.0.3:1"))});
        player(1).PingStrikes = 1;
        player(2).PingStrikes = 2;
        player(3).PingStrikes = 3;
        // New D arrives first; light rows keep the same order rule.
        light({lightLine(50, QStringLiteral("D")), lightLine(50, QStringLiteral("C")), lightLine(50, QStringLiteral("A")),
               lightLine(50, QStringLiteral("B"))});
        QCOMPARE(names(), (QStringList{"D", "C", "A", "B"}));
        QCOMPARE(player(1).PingStrikes, 0);
        QCOMPARE(player(2).PingStrikes, 3);
        QCOMPARE(player(3).PingStrikes, 1);
        QCOMPARE(player(4).PingStrikes, 2);
        QCOMPARE(player(2).ClientNum, QStringLiteral("3"));
        QCOMPARE(player(1).ClientNum, QStringLiteral("----"));
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(player(i).ScanIndex, i);
    }

    // Rows that stay in their places, but where a place alone does not tell the player: two
    // clients on one address, a rename to another player's name, light rows by name. Each
    // player keeps his own strikes, and a namesake is no longer unique.
    void rowsInPlace()
    {
        const QString a = QStringLiteral("10.0.0.1:1");
        const QString b = QStringLiteral("10.0.0.2:1");
        full({fullRow(1, QStringLiteral("A"), a), fullRow(2, QStringLiteral("B"), a), fullRow(3, QStringLiteral("C"), b)});
        for (int i = 1; i <= 3; ++i)
            player(i).PingStrikes = i;
        t->clock.advanceSecs(60);
        full({fullRow(1, QStringLiteral("A"), a), fullRow(2, QStringLiteral("B"), a), fullRow(3, QStringLiteral("C"), b)});
        QCOMPARE(names(), (QStringList{"A", "B", "C"}));
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(player(i).PingStrikes, i);
            QVERIFY(player(i).NameUnique);
        }
        QCOMPARE(e().parser().lastChange().renamed, 0);

        // C takes A's name at his own place: the address still tells him.
        full({fullRow(1, QStringLiteral("A"), a), fullRow(2, QStringLiteral("B"), a), fullRow(3, QStringLiteral("A"), b)});
        QCOMPARE(names(), (QStringList{"A", "B", "A"}));
        QCOMPARE((QList<int>{player(1).PingStrikes, player(2).PingStrikes, player(3).PingStrikes}), (QList<int>{1, 2, 3}));
        QVERIFY(!player(1).NameUnique);
        QVERIFY(player(2).NameUnique);
        QVERIFY(!player(3).NameUnique);
        QCOMPARE(player(3).NameTime, joinedAt().addSecs(60));
        QCOMPARE(e().parser().lastChange().renamed, 1);

        // Light rows in place by name, then two of them trading places.
        full({fullRow(1, QStringLiteral("A"), a), fullRow(2, QStringLiteral("B"), a), fullRow(3, QStringLiteral("C"), b)});
        light({lightLine(70, QStringLiteral("A")), lightLine(80, QStringLiteral("B")), lightLine(90, QStringLiteral("C"))});
        QCOMPARE((QList<int>{player(1).PingStrikes, player(2).PingStrikes, player(3).PingStrikes}), (QList<int>{1, 2, 3}));
        QCOMPARE(player(2).Ping, QStringLiteral("80"));
        QCOMPARE(player(2).ClientNum, QStringLiteral("2"));
        light({lightLine(70, QStringLiteral("B")), lightLine(80, QStringLiteral("A")), lightLine(90, QStringLiteral("C"))});
        QCOMPARE(names(), (QStringList{"B", "A", "C"}));
        QCOMPARE((QList<int>{player(1).PingStrikes, player(2).PingStrikes, player(3).PingStrikes}), (QList<int>{2, 1, 3}));
        QCOMPARE(player(1).ClientNum, QStringLiteral("2"));
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(player(i).ScanIndex, i);
    }

    // A full roster merged with a full reply in another order: each player keeps its own history.
    void fullRosterReordered()
    {
        QStringList rows;
        for (int i = 0; i < ServerState::MaxPlayers; ++i)
            rows << fullRow(i % 64, QStringLiteral("P%1").arg(i), QStringLiteral("10.0.%1.%2:27960").arg(i / 256).arg(i % 256));
        full(rows);
        for (int i = 1; i <= ServerState::MaxPlayers; ++i)
            player(i).PingStrikes = i;
        std::reverse(rows.begin(), rows.end());
        full(rows);
        QCOMPARE(s().PlayerCount, ServerState::MaxPlayers);
        for (int i = 1; i <= ServerState::MaxPlayers; ++i)
            QCOMPARE(player(i).PingStrikes, ServerState::MaxPlayers + 1 - i);
        QCOMPARE(e().stats().totalplayers, ServerState::MaxPlayers);
    }
};

QTEST_GUILESS_MAIN(TestRosterMerge)
#include "tst_rostermerge.moc"
