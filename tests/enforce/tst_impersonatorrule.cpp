/*
 * Runs the impersonator rule alone on small rosters built by hand and checks the commands it
 * queues, in some tests also the server log, the history file and the kick count. A test makes its
 * records, adjusts their times, pings or names, and hands them to setRoster(), which gets copies,
 * so later changes to the local records have no effect. Then it runs the rule and calls
 * answerKicks() before it looks at the results. The order of clock moves and player() calls
 * matters, because name and join times decide who of a pair is the suspect.
 */
#include "EnforceFixture.h"

#include <QLocale>
#include <QTest>

using namespace EnforceFixture;

namespace {

// The name has to be passed as it appears in the command, without the characters that are taken
// out of it. The text promises 60 seconds, while the rule waits 62.208.
QString warning(const QString &name)
{
    return QStringLiteral("say WARNING: ") + name
           + QStringLiteral(" - there is another player already playing with that name. You have 60 sec to change your name.");
}

QString stealing(const QString &name) { return QStringLiteral("say [Brimvale]: Kicked ") + name + QStringLiteral(" for stealing names."); }

} // namespace

class TestImpersonatorRule : public QObject
{
    Q_OBJECT
private slots:
    // Keeps the formatting of numbers and dates independent of the machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // The player who changed to a name in use goes at once, without a warning.
    void nameStolenAfterJoiningIsKickedAtOnce()
    {
        TestEngine t;
        PlayerRecord owner = player(t, QStringLiteral("1"), QStringLiteral("Bob"), QStringLiteral("10.0.0.1"));
        owner.NameTime = owner.JoinTime = t.clock.now().addSecs(-600);
        PlayerRecord thief = player(t, QStringLiteral("2"), QStringLiteral("bOB"), QStringLiteral("10.0.0.2"));
        // Only the join time moves back. The name time stays as player() gave it, so it is later
        // than joining, and that marks a name taken afterwards. Twenty seconds is well within the
        // warning time, so the kick cannot come from its end.
        thief.JoinTime = t.clock.now().addSecs(-20);
        // The thief stands first, which shows that the later name time picks the suspect and not
        // the place in the roster. The names differ in case, so the match must ignore it.
        setRoster(t, {thief, owner});
        openLog(t);
        t->rules().run(RuleTable::Rule::Impersonators);
        answerKicks(t);
        QCOMPARE(queued(t), (QStringList{stealing(QStringLiteral("bOB")), QStringLiteral("clientkick 2")}));
        // The kick is recorded once its reply came, after the rule's count.
        QCOMPARE(serverLog(t), (QStringList{QStringLiteral("kickImpersonators: 1 players kicked."),
                                            QStringLiteral("Kicked bOB [10.0.0.2] for stealing names.")}));
    }

    // The one who joined under the name is warned for 62.208 s from joining, then kicked.
    void nameTakenAtJoining_data()
    {
        QTest::addColumn<QDateTime>("joined");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("kicked");
        const QDate day(2026, 12, 18);
        const QDateTime noon(day, QTime(12, 0));
        // The limit itself still warns: 62208 ms gives a warning, 62209 ms a kick.
        QTest::addRow("at joining") << noon << noon << false;
        QTest::addRow("62.208 s") << noon << noon.addMSecs(62208) << false;
        QTest::addRow("62.209 s") << noon << noon.addMSecs(62209) << true;
        const QDateTime beforeMidnight(day, QTime(23, 59, 30));
        // From 23:59:30 to midnight are 30 seconds, so these rows stand at 62.2 and 62.3 seconds,
        // on either side of the limit. A difference of times of day without the date would come
        // out negative.
        QTest::addRow("across midnight, 32.2 s after") << beforeMidnight << QDateTime(day.addDays(1), QTime(0, 0, 32, 200)) << false;
        QTest::addRow("across midnight, 32.3 s after") << beforeMidnight << QDateTime(day.addDays(1), QTime(0, 0, 32, 300)) << true;
    }
    void nameTakenAtJoining()
    {
        QFETCH(QDateTime, joined);
        QFETCH(QDateTime, now);
        QFETCH(bool, kicked);
        TestEngine t;
        // The owner is made with the clock an hour back, so he has had the name for longer and the
        // newcomer is the suspect.
        t.clock.set(joined.addSecs(-3600));
        PlayerRecord owner = player(t, QStringLiteral("1"), QStringLiteral("Bob"), QStringLiteral("10.0.0.1"));
        t.clock.set(joined);
        PlayerRecord newcomer = player(t, QStringLiteral("2"), QStringLiteral("Bob"), QStringLiteral("10.0.0.2"));
        setRoster(t, {owner, newcomer});
        // Moved only after both records exist, so the newcomer's age is exactly now minus joined.
        t.clock.set(now);
        t->rules().run(RuleTable::Rule::Impersonators);
        answerKicks(t);
        // A kick queues two commands, the message and then the clientkick; a warning is a single
        // one.
        const QStringList expected = kicked ? QStringList{stealing(QStringLiteral("Bob")), QStringLiteral("clientkick 2")}
                                            : QStringList{warning(QStringLiteral("Bob"))};
        QCOMPARE(queued(t), expected);
        if (!kicked) {
            const SrvCmd &w = t->queue().entry(0);
            QVERIFY(w.bShowT && w.bRconCmd);
            QCOMPARE(w.intPause, 0);
        }
        // The history has the warning or the kick, with the newcomer's slot, name and address.
        const QString at = now.toString(QStringLiteral("yyyy-MM-dd\tHH:mm:ss\t"));
        // The whole file is compared, so a second entry would fail the test as well.
        QCOMPARE(t.readWorkFile(QStringLiteral("history.txt")),
                 at + (kicked ? QStringLiteral("kick\t2\tBob\t10.0.0.2\tstealing names\r\n")
                              : QStringLiteral("warning\t2\tBob\t10.0.0.2\tthere is another player already "
                                               "playing with that name\r\n")));
    }

    // Without a client slot the suspect can only be warned, however long he stays.
    void suspectWithoutSlotIsOnlyWarned()
    {
        TestEngine t;
        PlayerRecord owner = player(t, QStringLiteral("1"), QStringLiteral("Bob"), QStringLiteral("10.0.0.1"));
        // One second makes the light player's name the newer one and him the suspect.
        t.clock.advanceSecs(1);
        PlayerRecord light = player(t, QStringLiteral("----"), QStringLiteral("Bob\";kick Bob"), QStringLiteral("----"));
        // With a join time before his name time he counts as having changed his name. With a slot
        // he would be kicked at once; the missing slot alone turns this into a warning.
        light.JoinTime = t.clock.now().addSecs(-60);
        owner.Name = light.Name;
        setRoster(t, {owner, light});
        t.clock.advanceSecs(3600);
        openLog(t);
        t->rules().run(RuleTable::Rule::Impersonators);
        answerKicks(t);
        t->rules().run(RuleTable::Rule::Impersonators);
        answerKicks(t);
        // The quote and the semicolon are gone from the name, so it cannot end the say command and
        // start another. Two runs give two warnings: an earlier one does not silence the next.
        QCOMPARE(queued(t), (QStringList{warning(QStringLiteral("Bobkick Bob")), warning(QStringLiteral("Bobkick Bob"))}));
        // Roster rows count from 1, so this is the light player, still unmarked after both runs.
        QCOMPARE(t->server().Players[2].Status, QStringLiteral("Ok"));
        QCOMPARE(serverLog(t), (QStringList{QStringLiteral("kickImpersonators: 0 players kicked."),
                                            QStringLiteral("kickImpersonators: 0 players kicked.")}));
    }

    // Pairs left alone; only the first player of a pair is tested for the default names and zombies.
    void pairsLeftAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ping1");
        QTest::addColumn<QString>("ping2");
        QTest::addColumn<QString>("ip2");
        // True means a warning and not a kick, as the second player has no slot in these rows.
        QTest::addColumn<bool>("suspected");
        const QString ip1 = QStringLiteral("10.0.0.1");
        QTest::addRow("zombie first") << QStringLiteral("Bob") << QStringLiteral("ZMBI") << QStringLiteral("50")
                                      << QStringLiteral("10.0.0.2") << false;
        QTest::addRow("zombie second only") << QStringLiteral("Bob") << QStringLiteral("50") << QStringLiteral("ZMBI")
                                            << QStringLiteral("10.0.0.2") << true;
        QTest::addRow("same address") << QStringLiteral("Bob") << QStringLiteral("50") << QStringLiteral("50") << ip1 << false;
        QTest::addRow("blank name") << QStringLiteral("   ") << QStringLiteral("50") << QStringLiteral("50")
                                    << QStringLiteral("10.0.0.2") << false;
        QTest::addRow("UnnamedSoldier") << QStringLiteral("UnnamedSoldier") << QStringLiteral("50") << QStringLiteral("50")
                                        << QStringLiteral("10.0.0.2") << false;
        QTest::addRow("Unnamed Soldier") << QStringLiteral("Unnamed Soldier") << QStringLiteral("50") << QStringLiteral("50")
                                         << QStringLiteral("10.0.0.2") << false;
        // The default names are exempt only in their exact spelling.
        QTest::addRow("unnamedsoldier in another case") << QStringLiteral("unnamedsoldier") << QStringLiteral("50")
                                                        << QStringLiteral("50") << QStringLiteral("10.0.0.2") << true;
    }
    void pairsLeftAlone()
    {
        QFETCH(QString, name);
        QFETCH(QString, ping1);
        QFETCH(QString, ping2);
        QFETCH(QString, ip2);
        QFETCH(bool, suspected);
        TestEngine t;
        PlayerRecord a = player(t, QStringLiteral("1"), name, QStringLiteral("10.0.0.1"));
        a.Ping = ping1;
        PlayerRecord b = player(t, QStringLiteral("----"), name, ip2);
        b.Ping = ping2;
        // Five seconds later than the first player, so the second is the suspect wherever the pair
        // is not left alone.
        b.NameTime = b.JoinTime = a.JoinTime.addSecs(5);
        setRoster(t, {a, b});
        t->rules().run(RuleTable::Rule::Impersonators);
        answerKicks(t);
        QCOMPARE(queued(t), (suspected ? QStringList{warning(name)} : QStringList()));
    }

    // Two unknown addresses are equal as text and fall under the same address exemption. An
    // unknown address against a known one does not, as suspectWithoutSlotIsOnlyWarned() shows.
    void bothAddressesUnknownIsOneMachine()
    {
        TestEngine t;
        setRoster(t, {player(t, QStringLiteral("----"), QStringLiteral("Bob"), QStringLiteral("----")),
                      player(t, QStringLiteral("----"), QStringLiteral("Bob"), QStringLiteral("----"))});
        t->rules().run(RuleTable::Rule::Impersonators);
        answerKicks(t);
        QVERIFY(queued(t).isEmpty());
    }

    // Pairs (1,2), (1,3), (2,3): player 3 is picked twice, kicked and counted once.
    // With equal name times the lower index is the suspect.
    void threePlayersWithOneName()
    {
        TestEngine t;
        const QDateTime start = t.clock.now();
        PlayerRecord p1 = player(t, QStringLiteral("1"), QStringLiteral("Bob"), QStringLiteral("10.0.0.1"));
        PlayerRecord p2 = player(t, QStringLiteral("2"), QStringLiteral("Bob"), QStringLiteral("10.0.0.2"));
        PlayerRecord p3 = player(t, QStringLiteral("3"), QStringLiteral("Bob"), QStringLiteral("10.0.0.3"));
        p1.NameTime = p1.JoinTime = start;
        p2.NameTime = p2.JoinTime = start; // tie with 1: player 1 is the suspect of that pair
        p3.NameTime = p3.JoinTime = start.addSecs(10);
        setRoster(t, {p1, p2, p3});
        // Players 1 and 2 have now been in for 100 seconds and player 3 for 90, all past the
        // 62.208, so each suspect is kicked and none is warned.
        t.clock.set(start.addSecs(100));
        openLog(t);
        t->rules().run(RuleTable::Rule::Impersonators);
        answerKicks(t);
        // Pair (1,2) gives player 1, pair (1,3) gives player 3, and pair (2,3) gives player 3
        // again without a new command. Player 2 keeps the name.
        QCOMPARE(queued(t), (QStringList{stealing(QStringLiteral("Bob")), QStringLiteral("clientkick 1"),
                                         stealing(QStringLiteral("Bob")), QStringLiteral("clientkick 3")}));
        QCOMPARE(t->stats().otherkicks, 2);
        // Only looked for among the lines, since the answered kicks write to the log too.
        QVERIFY(serverLog(t).contains(QStringLiteral("kickImpersonators: 2 players kicked.")));
    }
};

QTEST_GUILESS_MAIN(TestImpersonatorRule)
#include "tst_impersonatorrule.moc"
