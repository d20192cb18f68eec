/*
 * Runs the player rules inside a test engine and checks what comes out at the far end: the console
 * commands queued, the counters in stats and history, and the lines of the server log. A test
 * builds a roster, sets the cells the rule reads, runs one rule through the table or a whole
 * check, and then calls answerKicks, because the log names a kicked player only after his reply.
 * The queue still holds its lines after answerKicks, so a test that needs it empty again has to
 * drop it. Tests that compare the log open it before the rule runs.
 */
#include "EnforceFixture.h"

#include <QLocale>
#include <QTest>

using namespace EnforceFixture;

namespace {

// The reason goes in just as the rule words it: name "D" with reason "for TKing" gives "say
// [Brimvale]: Kicked D for for TKing.", with both "for". The texts are compared whole, so a
// changed blank or full stop fails every test that expects a kick.
QString kickedFor(const QString &name, const QString &reason)
{
    return QStringLiteral("say [Brimvale]: Kicked ") + name + QStringLiteral(" for ") + reason + u'.';
}

} // namespace

// Each test makes its own TestEngine and its own roster, so a test can be run alone and does not
// lean on strikes, counters or queue lines left by another.
class TestPlayerRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test. With the C locale as default, a
    // default-constructed QLocale reads and writes numbers and dates alike on every machine,
    // whatever its own settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void teamKillsBelowTheLimit()
    {
        TestEngine t;
        setRoster(t, {player(t, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                      player(t, QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("10.0.0.2")),
                      player(t, QStringLiteral("3"), QStringLiteral("C"), QStringLiteral("10.0.0.3")),
                      player(t, QStringLiteral("4"), QStringLiteral("D"), QStringLiteral("10.0.0.4")),
                      player(t, QStringLiteral("5"), QStringLiteral("E"), QStringLiteral("10.0.0.5")),
                      player(t, QStringLiteral("6"), QStringLiteral("F"), QStringLiteral("10.0.0.6"))});
        // Row by row against a limit of -3: A at -3 is on it and stays, B and C are above it, D at
        // -4 is below it and goes. "----" is no number and -99999999999 does not fit in 32 bits,
        // so E and F are not judged, although the last would be far below the limit.
        const QStringList scores = {QStringLiteral("-3"), QStringLiteral("0"), QStringLiteral("5"),
                                    QStringLiteral("-4"), QStringLiteral("----"), QStringLiteral("-99999999999")};
        // Players counts from 1 while the list counts from 0, hence i + 1: scores.at(3), the "-4",
        // lands in Players[4], who is D in slot 4.
        for (int i = 0; i < scores.size(); ++i)
            t->server().Players[i + 1].Score = scores.at(i);
        openLog(t);
        t->rules().run(RuleTable::Rule::TeamKills);
        answerKicks(t);
        // One kick makes two queue entries in a fixed order: the announcement to all first, then
        // clientkick with the player's slot.
        QCOMPARE(queued(t), (QStringList{kickedFor(QStringLiteral("D"), QStringLiteral("for TKing")), QStringLiteral("clientkick 4")}));
        QCOMPARE(t->stats().tkkicks, 1);
        // A kick is logged once its reply came, after the rule's count.
        QCOMPARE(serverLog(t), (QStringList{QStringLiteral("kickTKPlayers: 1 players kicked."),
                                            QStringLiteral("Kicked D [10.0.0.4] for for TKing.")}));
    }

    // The numbers read at one check are kept for the next while the cells stay: a cell that
    // changes, even by an edit in place of the same text, is read again.
    void numbersFollowTheirCells()
    {
        TestEngine t;
        setRoster(t, {player(t, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                      player(t, QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("10.0.0.2"))});
        t->server().Players[1].Score = QStringLiteral("5");
        t->server().Players[2].PlayerQPort = QStringLiteral("0");
        // This first pass has to come before the edits: it makes the rules read "5" and "0" once,
        // so that the second pass can show whether a number read earlier is wrongly used again.
        // Both values are within bounds, so nothing may be queued yet.
        t->rules().run(RuleTable::Rule::TeamKills);
        t->rules().run(RuleTable::Rule::QPort);
        QVERIFY(queued(t).isEmpty());
        // The edit in place turns "5" into "-5", which is below the limit, while the other cell
        // gets a whole new text. A rule that noticed only one of these two kinds of change would
        // leave out A or B below.
        t->server().Players[1].Score.prepend(u'-');
        t->server().Players[2].PlayerQPort = QStringLiteral("4321");
        t->rules().run(RuleTable::Rule::TeamKills);
        t->rules().run(RuleTable::Rule::QPort);
        answerKicks(t);
        QCOMPARE(queued(t), (QStringList{kickedFor(QStringLiteral("A"), QStringLiteral("for TKing")), QStringLiteral("clientkick 1"),
                                         kickedFor(QStringLiteral("B"), QStringLiteral("QPort")), QStringLiteral("clientkick 2")}));
    }

    // Names whole and in any case with the list's blanks ignored; addresses whole and exact.
    // One kick per player, however many entries match; the report counts the players kicked.
    void bannedNamesAndAddresses()
    {
        TestEngine t;
        // The file starts with an empty line, has blanks around the name and ends without a line
        // break, so all three must be harmless: the empty line may ban nobody, and "nobody" is
        // still an entry.
        writeList(t, QStringLiteral("banned.txt"), "\r\n  bob the builder  \r\nnobody");
        writeList(t, QStringLiteral("bannedIP.txt"), " 10.0.0.9 \r\n10.0.0");
        setRoster(t, {player(t, QStringLiteral("1"), QStringLiteral("BOB THE BUILDER"), QStringLiteral("10.0.0.1")),
                      player(t, QStringLiteral("2"), QStringLiteral("Carl"), QStringLiteral("10.0.0.9")),
                      player(t, QStringLiteral("3"), QStringLiteral("Dan"), QStringLiteral("10.0.0.90")),
                      player(t, QStringLiteral("4"), QStringLiteral("Bob the builderx"), QStringLiteral("----")),
                      player(t, QStringLiteral("5"), QStringLiteral("bob the builder"), QStringLiteral("10.0.0.9"))});
        openLog(t);
        t->rules().run(RuleTable::Rule::Banned);
        answerKicks(t);
        QCOMPARE(queued(t), (QStringList{kickedFor(QStringLiteral("BOB THE BUILDER"), QStringLiteral("banned name")),
                                         QStringLiteral("clientkick 1"),
                                         kickedFor(QStringLiteral("Carl"), QStringLiteral("banned IP")),
                                         QStringLiteral("clientkick 2"),
                                         kickedFor(QStringLiteral("bob the builder"), QStringLiteral("banned IP")),
                                         QStringLiteral("clientkick 5")}));
        // Five players, three of them kicked: player 5 adds one to the count, not two, although
        // both lists hold him.
        QCOMPARE(t->stats().bankicks, 3);
        QVERIFY(serverLog(t).contains(QStringLiteral("kickBannedPlayers: 3 players kicked.")));
    }

    void badWordAnywhereInTheName()
    {
        TestEngine t;
        writeList(t, QStringLiteral("badnames.txt"), "fool\r\n");
        // "Fo ol" stays because the blank inside splits the word. The second name holds "fool"
        // twice, in two cases, and still makes one kick; the announcement shows it with its outer
        // blanks, so the match does not alter the name.
        setRoster(t, {player(t, QStringLiteral("1"), QStringLiteral("Fo ol"), QStringLiteral("10.0.0.1")),
                      player(t, QStringLiteral("2"), QStringLiteral(" xXfoolFOOLXx "), QStringLiteral("10.0.0.2"))});
        openLog(t);
        t->rules().run(RuleTable::Rule::BadWords);
        answerKicks(t);
        QCOMPARE(queued(t), (QStringList{kickedFor(QStringLiteral(" xXfoolFOOLXx "), QStringLiteral("bad word in name")),
                                         QStringLiteral("clientkick 2")}));
        QCOMPARE(t->stats().otherkicks, 1);
        QVERIFY(serverLog(t).contains(QStringLiteral("kickBadNamePlayers: 1 players kicked.")));
    }

    // One check: Bob, listed three times, and his namesake are kicked once each; the pair of
    // Bobs then draws no warning, as neither is there any more; the thief of Carl's name is
    // kicked. The counts in the log and in the summary are those History holds.
    void oneCheckActsOncePerPlayer()
    {
        TestEngine t;
        Settings &s = t->settings();
        s.KickBanned = s.KickImpersonators = true;
        // Just two rules stay switched on, so that scores, pings, ports, rates and warnings of
        // these four players can add nothing to the queue compared below.
        s.KickTK = s.KickPing = s.QPort = s.Rate = s.NameCheck = s.Warn = false;
        writeList(t, QStringLiteral("banned.txt"), "Bob\r\nBob\r\nbob");
        const QDateTime now = t.clock.now();
        PlayerRecord bob1 = player(t, QStringLiteral("1"), QStringLiteral("Bob"), QStringLiteral("10.0.0.1"));
        PlayerRecord bob2 = player(t, QStringLiteral("2"), QStringLiteral("Bob"), QStringLiteral("10.0.0.2"));
        PlayerRecord carl1 = player(t, QStringLiteral("3"), QStringLiteral("Carl"), QStringLiteral("10.0.0.3"));
        PlayerRecord carl2 = player(t, QStringLiteral("4"), QStringLiteral("Carl"), QStringLiteral("10.0.0.4"));
        bob1.JoinTime = bob1.NameTime = carl1.JoinTime = carl1.NameTime = now.addSecs(-600);
        bob2.JoinTime = bob2.NameTime = now.addSecs(-10); // in his grace: he would only be warned
        carl2.JoinTime = now.addSecs(-300);
        carl2.NameTime = now.addSecs(-30); // changed to the name: a thief
        // The braces copy the four records, so their times have to be set before this line; a
        // later change to bob1 or carl2 would not reach the roster.
        setRoster(t, {bob1, bob2, carl1, carl2});
        openLog(t);
        t->check().runRules();
        answerKicks(t);
        // The banned rule acts before the impersonator rule, and its two kicks come in roster
        // order. Were the order turned round, the two Bobs would still be there as a pair when
        // names are compared.
        QCOMPARE(queued(t), (QStringList{kickedFor(QStringLiteral("Bob"), QStringLiteral("banned name")),
                                         QStringLiteral("clientkick 1"),
                                         kickedFor(QStringLiteral("Bob"), QStringLiteral("banned name")),
                                         QStringLiteral("clientkick 2"),
                                         kickedFor(QStringLiteral("Carl"), QStringLiteral("stealing names")),
                                         QStringLiteral("clientkick 4")}));
        const QStringList log = serverLog(t);
        QVERIFY(log.contains(QStringLiteral("kickBannedPlayers: 2 players kicked.")));
        QVERIFY(log.contains(QStringLiteral("kickImpersonators: 1 players kicked.")));
        // The whole map is compared, so a kick booked under a third reason would fail here as well
        // as a wrong count.
        QCOMPARE(t->history().kicksByReason(),
                 (QMap<QString, int>{{QStringLiteral("banned name"), 2}, {QStringLiteral("stealing names"), 1}}));
        // The log is closed first and the file read afterwards, as the summary lines are looked
        // for in the finished servlog.txt. The name thief counts there among the other rules.
        t->serverLog().CloseServerLog();
        const QString summary = t.readWorkFile(QStringLiteral("servlog.txt"));
        QVERIFY(summary.contains(QStringLiteral("  - Kicked 2 banned players.\r\n")));
        QVERIFY(summary.contains(QStringLiteral("  - Kicked 1 players for other rules.\r\n")));
    }

    // One ping per check; the check at which the first kick is queued (0: none).
    void pingStrikes_data()
    {
        QTest::addColumn<QStringList>("pings");
        QTest::addColumn<int>("kickedAt");
        QTest::addRow("800 800 800") << QStringList{"800", "800", "800"} << 3;
        // The low ping resets the strikes: the fourth check has two, the fifth kicks.
        QTest::addRow("800 700 800 800 800") << QStringList{"800", "700", "800", "800", "800"} << 5;
        // Strikes after each check are 1, 2, 0, 1, 2: a ping of 750 is not over the limit and
        // clears them, so the third strike in a row is not reached.
        QTest::addRow("exactly the limit resets") << QStringList{"800", "800", "750", "800", "800"} << 0;
        // Strikes after each check are 1, 1, 1, 2, 3: neither "ZMBI" nor "----" is a number, so
        // they neither add a strike nor clear the one already there, and the fifth check kicks.
        QTest::addRow("a zombie keeps the strikes") << QStringList{"800", "ZMBI", "----", "800", "800"} << 5;
        // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. It counts as no
        // number and leaves the strikes at two; read as a large ping it would be the third strike
        // and kick.
        QTest::addRow("too large is no number") << QStringList{"800", "800", "4294967296"} << 0;
    }
    void pingStrikes()
    {
        QFETCH(QStringList, pings);
        QFETCH(int, kickedAt);
        TestEngine t;
        // Lag sits in row 2 but in slot 9, so a kick that used the row in place of the slot would
        // queue "clientkick 2" and fail.
        setRoster(t, {player(t, QStringLiteral("1"), QStringLiteral("Fast"), QStringLiteral("10.0.0.1")),
                      player(t, QStringLiteral("9"), QStringLiteral("Lag"), QStringLiteral("10.0.0.2"))});
        int firstKick = 0;
        for (int check = 1; check <= pings.size(); ++check) {
            t->server().Players[2].Ping = pings.at(check - 1);
            t->rules().run(RuleTable::Rule::HighPing);
            answerKicks(t);
            // The queue is not emptied between checks, so it stays filled after the first kick.
            // The test on firstKick keeps the earliest check and compares the queue only that
            // once.
            if (firstKick == 0 && !queued(t).isEmpty()) {
                firstKick = check;
                QCOMPARE(queued(t), (QStringList{kickedFor(QStringLiteral("Lag"), QStringLiteral("high ping")),
                                                 QStringLiteral("clientkick 9")}));
            }
        }
        QCOMPARE(firstKick, kickedAt);
        // Fast is looked at in the same checks as Lag, and his strikes must stay at 0: they are
        // counted for each player apart.
        QCOMPARE(t->server().Players[1].PingStrikes, 0);
    }

    // The first check on a new map looks at nobody; the first check after start never skips.
    void mapChangeSkip()
    {
        TestEngine t;
        // Two passes fit the three checks below: one strike before the map change, none during it,
        // and the second strike with the kick after it.
        t->settings().PingPasses = 2;
        setRoster(t, {player(t, QStringLiteral("9"), QStringLiteral("Lag"), QStringLiteral("10.0.0.2"))});
        t->server().Players[1].Ping = QStringLiteral("900");
        openLog(t);
        // prevmap has not been set yet, so there is no earlier map to differ from, and the first
        // check counts its strike.
        t->stats().map = QStringLiteral("dm/mohdm1");
        t->rules().run(RuleTable::Rule::HighPing);
        answerKicks(t);
        QCOMPARE(t->server().Players[1].PingStrikes, 1);
        // The test moves prevmap and map by hand between the checks. Now they differ, so the ping
        // of 900 adds no strike, but the one strike from before is kept and not cleared.
        t->server().prevmap = QStringLiteral("dm/mohdm1");
        t->stats().map = QStringLiteral("obj/obj_team2");
        t->rules().run(RuleTable::Rule::HighPing);
        answerKicks(t);
        QVERIFY(queued(t).isEmpty());
        QCOMPARE(t->server().Players[1].PingStrikes, 1);
        const QString changed = QStringLiteral("Changed from [dm/mohdm1] to [obj/obj_team2] - skipping ping check");
        QCOMPARE(t->output().text(), changed + QStringLiteral("\r\n"));
        // With both maps equal again the rule judges as usual: the kept strike and this one make
        // two, which is PingPasses.
        t->server().prevmap = t->stats().map;
        t->rules().run(RuleTable::Rule::HighPing);
        answerKicks(t);
        // Entry 0 is the announcement and entry 1 the command. value() gives an empty string when
        // the queue is too short, so a missing kick fails the comparison without reading past the
        // end.
        QCOMPARE(queued(t).value(1), QStringLiteral("clientkick 9"));
        // The skipped check still writes its own report of 0 players, right after the line about
        // the change, so three checks leave three reports.
        QCOMPARE(serverLog(t), (QStringList{QStringLiteral("kickSlowPlayers: 0 players kicked."), changed,
                                            QStringLiteral("kickSlowPlayers: 0 players kicked."),
                                            QStringLiteral("kickSlowPlayers: 1 players kicked."),
                                            QStringLiteral("Kicked Lag [10.0.0.2] for high ping.")}));
    }

    // The counterpart to the skip: the maps differ in the same way, but with SkipMap off the check
    // counts. PingPasses is 1, so this single check is enough for a kick, and no line about the
    // change is put out.
    void mapChangeCountsWithSkipMapOff()
    {
        TestEngine t;
        t->settings().SkipMap = false;
        t->settings().PingPasses = 1;
        setRoster(t, {player(t, QStringLiteral("9"), QStringLiteral("Lag"), QStringLiteral("10.0.0.2"))});
        t->server().Players[1].Ping = QStringLiteral("900");
        t->server().prevmap = QStringLiteral("dm/mohdm1");
        t->stats().map = QStringLiteral("obj/obj_team2");
        t->rules().run(RuleTable::Rule::HighPing);
        answerKicks(t);
        QCOMPARE(queued(t).value(1), QStringLiteral("clientkick 9"));
        QVERIFY(t->output().text().isEmpty());
    }

    // With the default range 0..0 every known value but 0 is out; "----" and overlong text are not checked.
    void qportAndRateRanges_data()
    {
        QTest::addColumn<bool>("qport");
        QTest::addRow("qport") << true;
        QTest::addRow("rate") << false;
    }
    void qportAndRateRanges()
    {
        QFETCH(bool, qport);
        TestEngine t;
        // Against 0..0, P1 with 4321 and P5 with -1 are out, and P2 with 0 is in. "----" and
        // 99999999999, which is past 32 bits, give P3 and P4 no value to judge. That leaves two
        // kicks, the number the report must show.
        const QStringList values = {QStringLiteral("4321"), QStringLiteral("0"), QStringLiteral("----"),
                                    QStringLiteral("99999999999"), QStringLiteral("-1")};
        QList<PlayerRecord> roster;
        for (int i = 0; i < values.size(); ++i) {
            PlayerRecord p = player(t, QString::number(i + 1), QStringLiteral("P") + QString::number(i + 1),
                                    QStringLiteral("10.0.0.") + QString::number(i + 1));
            (qport ? p.PlayerQPort : p.PlayerRate) = values.at(i);
            roster << p;
        }
        setRoster(t, roster);
        openLog(t);
        const QString reason = qport ? QStringLiteral("QPort") : QStringLiteral("Rate");
        if (qport)
            t->rules().run(RuleTable::Rule::QPort);
        else
            t->rules().run(RuleTable::Rule::Rate);
        answerKicks(t);
        QCOMPARE(queued(t), (QStringList{kickedFor(QStringLiteral("P1"), reason), QStringLiteral("clientkick 1"),
                                         kickedFor(QStringLiteral("P5"), reason), QStringLiteral("clientkick 5")}));
        QVERIFY(serverLog(t).contains((qport ? QStringLiteral("kickQPortPlayers: ") : QStringLiteral("kickRatePlayers: "))
                                          + QStringLiteral("2 players kicked.")));
        // Inside a set range nobody goes.
        dropQueue(t);
        // Every Status is set to "Ok" before the second pass, so that a mark left by the first
        // pass cannot be the reason why nobody goes.
        for (int i = 1; i <= 5; ++i)
            t->server().Players[i].Status = QStringLiteral("Ok");
        // The range -1..4321 has the two values kicked before as its very ends, so an empty queue
        // also shows that the bounds themselves are allowed.
        t->settings().QPortMin = t->settings().RateMin = -1;
        t->settings().QPortMax = t->settings().RateMax = 4321;
        if (qport)
            t->rules().run(RuleTable::Rule::QPort);
        else
            t->rules().run(RuleTable::Rule::Rate);
        answerKicks(t);
        QVERIFY(queued(t).isEmpty());
    }

    // In the brief log a kick keeps its line but the "players kicked" reports are left out. Six
    // rules run one after another, so a report from any of them would show as an extra line; only
    // the score of -10 makes a kick.
    void briefLogHasNoReports()
    {
        TestEngine t;
        setRoster(t, {player(t, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("10.0.0.1"))});
        t->server().Players[1].Score = QStringLiteral("-10");
        openLog(t, true);
        t->rules().run(RuleTable::Rule::TeamKills);
        answerKicks(t);
        t->rules().run(RuleTable::Rule::Banned);
        answerKicks(t);
        t->rules().run(RuleTable::Rule::HighPing);
        answerKicks(t);
        t->rules().run(RuleTable::Rule::QPort);
        answerKicks(t);
        t->rules().run(RuleTable::Rule::Rate);
        answerKicks(t);
        t->rules().run(RuleTable::Rule::BadWords);
        answerKicks(t);
        QCOMPARE(serverLog(t), QStringList{QStringLiteral("Kicked A [10.0.0.1] for for TKing.")});
    }
};

// The macro writes a main without a GUI application, so no display is needed. The moc file has to
// be included below the class, since the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestPlayerRules)
#include "tst_playerrules.moc"
