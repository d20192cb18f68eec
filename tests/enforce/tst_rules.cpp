/*
 * Feeds hand-made rosters, lists and settings to PlayerRules and ImpersonatorRule and compares
 * their verdicts as text. A World holds all that a rule reads; input() hands it over, and
 * described() turns the findings that come back into one string per verdict. No kick is carried
 * out here, so a player already judged stays on the roster and can be judged again at the next
 * call. Strikes lie in the player records of World and last from call to call; tests that use one
 * rule object twice check that it follows changed names and lists.
 */
#include "core/Settings.h"
#include "enforce/ImpersonatorRule.h"
#include "enforce/PlayerRules.h"
#include "state/ServerState.h"

#include <QTest>
#include <QTimeZone>

// Each rule on its own: a roster, the lists and the settings in, the verdicts out; nothing else
// of the program is built.
namespace {

// The cells of one player as text, the way the rules get them. The defaults break neither the
// score nor the ping rule, so a test changes just the cell it is about. Slot, name and address
// come first because named() fills them by position.
struct Row
{
    QString slot, name, ip;
    QString score = QStringLiteral("0");
    QString ping = QStringLiteral("50");
    QString qport = QStringLiteral("1000");
    QString rate = QStringLiteral("25000");
};

// All times in the tests are offsets from this fixed moment, not from the real clock, so a grace
// that ends between 62 and 63 seconds can be tested to the second. UTC keeps daylight saving out
// of the sums.
const QDateTime Noon(QDate(2026, 12, 19), QTime(12, 0), Qt::UTC);

// Everything a rule can see, in plain members that a test may change between two calls. A new
// World has empty lists and default settings, so a test that sets no list bans nobody.
struct World
{
    Settings settings;
    ServerState server;
    QStringList bannedNames, bannedIPs, badNames;
    QString map = QStringLiteral("obj/obj_team1");
    QDateTime now = Noon;

    // Puts row i of the list into Players[i + 1], as the roster counts from 1. Call it before
    // changing single records: it overwrites them, and values such as PingStrikes set earlier
    // would be lost.
    void setRoster(const QList<Row> &rows)
    {
        server.PlayerCount = int(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            PlayerRecord &p = server.Players[size_t(i + 1)];
            const Row &r = rows.at(i);
            // Starts from a fresh record, so that nothing from an earlier roster stays in a field
            // that Row does not carry.
            p = PlayerRecord();
            p.ClientNum = r.slot;
            p.Name = r.name;
            p.IP = r.ip;
            p.Score = r.score;
            p.Ping = r.ping;
            p.PlayerQPort = r.qport;
            p.PlayerRate = r.rate;
            // Ten minutes in the game and under the joining name: past the first 62 seconds, and
            // with equal times that tell of no renaming. Tests about names set other times
            // afterwards.
            p.JoinTime = p.NameTime = Noon.addSecs(-600);
        }
    }
    // Built anew for each call, so changed lists and settings count at the next one. The rules
    // write PingStrikes through it into this World's server, where the tests read them back; the
    // World has to outlive the input.
    RuleInput input() { return RuleInput{server, settings, bannedNames, bannedIPs, badNames, map, now}; }
};

// One line per verdict, "row slot name ip: kick|warn reason", "(paired with N)" for a pair, and
// the note when the rule did not judge.
QStringList described(const Findings &found)
{
    // The lines keep the order of the verdicts, so a comparison also fails when a rule finds the
    // right players in another order.
    QStringList lines;
    for (const Verdict &v : found.verdicts) {
        QString line = QString::number(v.row) + u' ' + v.slot + u' ' + v.name + u' ' + v.ip + QStringLiteral(": ")
                       + (v.what == Verdict::Action::Kick ? QStringLiteral("kick ") : QStringLiteral("warn "))
                       + reasonText(v.why);
        if (v.pairedWith != 0)
            line += QStringLiteral(" (paired with ") + QString::number(v.pairedWith) + u')';
        lines << line;
    }
    // The note comes after the verdicts as a line of its own, so a rule that judged nobody and
    // says why does not look like one that found nothing.
    if (!found.note.isEmpty())
        lines << QStringLiteral("note: ") + found.note;
    return lines;
}

// Splits at single blanks, so a table of pings can be written in one literal. The pieces are views
// into the text and are copied into strings, so that the list does not depend on the text any
// more.
QStringList words(QStringView text)
{
    QStringList list;
    for (const QStringView word : text.split(u' '))
        list << word.toString();
    return list;
}

// A player of whom only slot, name and address matter; score, ping, port and rate keep the
// defaults of Row.
Row named(const QString &slot, const QString &name, const QString &ip) { return Row{slot, name, ip}; }

} // namespace

// The tables hold the cases and the matching slot runs once for each row. The World and the rule
// object are made inside that slot, so what a rule keeps cannot pass from one case to the next.
class TestRules : public QObject
{
    Q_OBJECT
private slots:
    void teamKillers_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("score");
        QTest::addColumn<bool>("kicked");
        QTest::addRow("below the limit") << -3 << QStringLiteral("-4") << true;
        QTest::addRow("at the limit") << -3 << QStringLiteral("-3") << false;
        QTest::addRow("positive") << -3 << QStringLiteral("5") << false;
        // With the limit at 0 the score has to be below 0. The other player, A, has 0 by default
        // and sits right on the limit, so this case also shows that he stays.
        QTest::addRow("zero limit, one below") << 0 << QStringLiteral("-1") << true;
        QTest::addRow("no number") << -3 << QStringLiteral("----") << false;
        // A number that does not fit in 32 bits is treated like "----": no verdict, even though it
        // would be far below the limit.
        QTest::addRow("past 32 bits") << -3 << QStringLiteral("-99999999999") << false;
    }
    void teamKillers()
    {
        QFETCH(int, limit);
        QFETCH(QString, score);
        QFETCH(bool, kicked);
        World w;
        w.settings.TKLimit = limit;
        Row row = named(QStringLiteral("4"), QStringLiteral("D"), QStringLiteral("10.0.0.4"));
        row.score = score;
        // The player under test is in row 2 and slot 4, so the expected "2 4 D" tells whether a
        // verdict mixes up the two numbers.
        w.setRoster({named(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("10.0.0.1")), row});
        PlayerRules rules;
        QCOMPARE(described(rules.teamKillers(w.input())),
                 kicked ? QStringList{QStringLiteral("2 4 D 10.0.0.4: kick for TKing")} : QStringList());
    }

    // Names whole and in any case, blanks around them ignored; addresses whole and exact.
    void bannedPlayers_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ip");
        // An empty reason stands for no verdict at all, as the comparison in bannedPlayers()
        // shows.
        QTest::addColumn<QString>("reason");
        const QStringList bob{QStringLiteral("  bob the builder  "), QStringLiteral("nobody")};
        const QStringList nine{QStringLiteral(" 10.0.0.9 "), QStringLiteral("10.0.0")};
        QTest::addRow("name in another case") << bob << nine << QStringLiteral("BOB THE BUILDER")
                                              << QStringLiteral("10.0.0.1") << QStringLiteral("banned name");
        // Blanks are ignored on both sides here, in the list entry and in the player's name, while
        // the verdict still carries the name with its blanks.
        QTest::addRow("name with blanks") << bob << nine << QStringLiteral(" bob the builder ")
                                          << QStringLiteral("10.0.0.1") << QStringLiteral("banned name");
        QTest::addRow("longer name") << bob << nine << QStringLiteral("Bob the builderx") << QStringLiteral("10.0.0.1")
                                     << QString();
        QTest::addRow("address") << bob << nine << QStringLiteral("Carl") << QStringLiteral("10.0.0.9")
                                 << QStringLiteral("banned IP");
        QTest::addRow("address prefix") << bob << nine << QStringLiteral("Carl") << QStringLiteral("10.0.0.90")
                                        << QString();
        // Both lists match this player. One verdict comes out, and the address decides its reason.
        QTest::addRow("address before name") << bob << nine << QStringLiteral("bob the builder")
                                             << QStringLiteral("10.0.0.9") << QStringLiteral("banned IP");
        QTest::addRow("twice in the list, one verdict")
            << QStringList{QStringLiteral("Eve"), QStringLiteral("EVE")} << QStringList() << QStringLiteral("eve")
            << QStringLiteral("----") << QStringLiteral("banned name");
        // The unknown address "----" is a value like any other for an empty list: nothing matches
        // and nobody is kicked.
        QTest::addRow("unknown address, empty lists") << QStringList() << QStringList() << QStringLiteral("Eve")
                                                      << QStringLiteral("----") << QString();
    }
    void bannedPlayers()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, addresses);
        QFETCH(QString, name);
        QFETCH(QString, ip);
        QFETCH(QString, reason);
        World w;
        w.bannedNames = names;
        w.bannedIPs = addresses;
        w.setRoster({named(QStringLiteral("7"), name, ip)});
        PlayerRules rules;
        QCOMPARE(described(rules.bannedPlayers(w.input())),
                 reason.isEmpty() ? QStringList() : QStringList{QStringLiteral("1 7 ") + name + u' ' + ip
                                                                + QStringLiteral(": kick ") + reason});
    }

    // What a rule keeps from check to check follows the lists: an entry added, or taken away,
    // counts from the next check on, for a name and an address that did not change.
    void listsFollowedFromCheckToCheck()
    {
        // One World and one rule object serve all three rounds, and the roster is left alone. Only
        // the lists change, so a result kept from the round before would show at once as a wrong
        // verdict.
        World w;
        w.setRoster({named(QStringLiteral("1"), QStringLiteral("Ann"), QStringLiteral("10.0.0.1")),
                     named(QStringLiteral("2"), QStringLiteral("Xfoolx"), QStringLiteral("10.0.0.2"))});
        PlayerRules rules;
        // The first round, with empty lists, gives the rules a chance to remember that Ann and
        // Xfoolx are clear. That memory must not outlive the change of the lists below.
        QCOMPARE(described(rules.bannedPlayers(w.input())), QStringList());
        QCOMPARE(described(rules.badNamePlayers(w.input())), QStringList());
        w.bannedIPs = {QStringLiteral("10.0.0.1")};
        w.badNames = {QStringLiteral("FOOL")};
        QCOMPARE(described(rules.bannedPlayers(w.input())), QStringList{QStringLiteral("1 1 Ann 10.0.0.1: kick banned IP")});
        QCOMPARE(described(rules.badNamePlayers(w.input())),
                 QStringList{QStringLiteral("2 2 Xfoolx 10.0.0.2: kick bad word in name")});
        // Two changes in one step: the address ban goes and a name ban comes, so Ann is kicked
        // again but for the other reason. The bad word goes with nothing in its place, so Xfoolx
        // must be let off.
        w.bannedIPs.clear();
        w.bannedNames = {QStringLiteral("ann")};
        w.badNames.clear();
        QCOMPARE(described(rules.bannedPlayers(w.input())), QStringList{QStringLiteral("1 1 Ann 10.0.0.1: kick banned name")});
        QCOMPARE(described(rules.badNamePlayers(w.input())), QStringList());
    }

    void badNamePlayers_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kicked");
        // The words as the list holds them: upper case.
        const QStringList fool{QStringLiteral("FOOL"), QString(), QStringLiteral("   ")};
        QTest::addRow("inside, any case") << fool << QStringLiteral(" xXfoolFOOLXx ") << true;
        QTest::addRow("split by a blank") << fool << QStringLiteral("Fo ol") << false;
        QTest::addRow("blank words match nothing") << fool << QStringLiteral("Ann") << false;
        // The blanks around the entry are dropped before the search: " BAD " is found in "BADBOY",
        // which has no blank.
        QTest::addRow("word with blanks around it") << QStringList{QStringLiteral(" BAD ")} << QStringLiteral("BADBOY")
                                                    << true;
        // The letters outside ASCII are written as escapes, so the test does not depend on the
        // encoding in which the source is read.
        QTest::addRow("Latin-1 letters") << QStringList{QStringLiteral("\u00c9T\u00c9")}
                                         << QStringLiteral("L'\u00c9T\u00c9") << true;
    }
    void badNamePlayers()
    {
        // The fetched list has the same name as the helper words() and hides it inside this slot.
        QFETCH(QStringList, words);
        QFETCH(QString, name);
        QFETCH(bool, kicked);
        World w;
        w.badNames = words;
        w.setRoster({named(QStringLiteral("3"), name, QStringLiteral("10.0.0.3"))});
        PlayerRules rules;
        QCOMPARE(described(rules.badNamePlayers(w.input())),
                 kicked ? QStringList{QStringLiteral("1 3 ") + name + QStringLiteral(" 10.0.0.3: kick bad word in name")}
                        : QStringList());
    }

    // Pings scan after scan: each one over MaxPing is a strike, a lower one clears them, a
    // ping that is no number leaves them; the PingPasses-th strike in a row kicks, and so does
    // every one after it.
    void slowPlayers_data()
    {
        QTest::addColumn<QStringList>("pings");
        QTest::addColumn<QString>("kicks"); // per scan: k kicked, . not
        QTest::addColumn<int>("strikes");   // at the end
        // Strikes run 1, 2, 3, 4. Nobody carries out the kick here, so the player is still there
        // at the fourth scan and is judged again.
        QTest::addRow("three in a row") << words(u"800 800 800 800") << QStringLiteral("..kk") << 4;
        QTest::addRow("at the limit is no strike") << words(u"750 750 750") << QStringLiteral("...") << 0;
        // Strikes run 1, 2, 0, 1, 2, 3: the ping of 100 throws away the first two, and the kick
        // comes only at the sixth scan.
        QTest::addRow("a low ping clears") << words(u"800 800 100 800 800 800")
                                           << QStringLiteral(".....k") << 3;
        // Strikes run 1, 2, 2, 3: the "----" does not break the row, so the fourth scan kicks as
        // the third strike.
        QTest::addRow("no number in between") << words(u"800 800 ---- 800") << QStringLiteral("...k") << 3;
        QTest::addRow("999 while connecting counts") << words(u"999 999 999") << QStringLiteral("..k") << 3;
    }
    void slowPlayers()
    {
        QFETCH(QStringList, pings);
        QFETCH(QString, kicks);
        QFETCH(int, strikes);
        World w;
        w.setRoster({named(QStringLiteral("5"), QStringLiteral("Lag"), QStringLiteral("10.0.0.5"))});
        PlayerRules rules;
        QString seen;
        // The same rule object and the same record go through all scans, with only the ping cell
        // replaced; the strikes have to add up from one turn to the next.
        for (const QString &ping : pings) {
            w.server.Players[1].Ping = ping;
            const QStringList verdicts = described(rules.slowPlayers(w.input()));
            // Here a verdict is checked only for its text, if there is one. At which scan it came
            // is kept in seen, one letter per scan, and compared after the loop.
            QVERIFY(verdicts.isEmpty() || verdicts == QStringList{QStringLiteral("1 5 Lag 10.0.0.5: kick high ping")});
            seen += verdicts.isEmpty() ? u'.' : u'k';
        }
        QCOMPARE(seen, kicks);
        QCOMPARE(w.server.Players[1].PingStrikes, strikes);
    }

    // At a map change the ping rule judges no one and keeps the strikes as they were, unless
    // SkipMap is off; the first map read is no change.
    void slowPlayersAtAMapChange_data()
    {
        QTest::addColumn<QString>("prevmap");
        QTest::addColumn<bool>("skipMap");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<int>("strikes");
        const QStringList kicked{QStringLiteral("1 5 Lag 10.0.0.5: kick high ping")};
        // The note is the only line found, and the strikes stay at the 2 set beforehand. In the
        // other three cases the same ping of 900 makes the third strike and the kick.
        QTest::addRow("changed") << QStringLiteral("dm/mohdm1") << true
                                 << QStringList{QStringLiteral(
                                        "note: Changed from [dm/mohdm1] to [obj/obj_team1] - skipping ping check")}
                                 << 2;
        QTest::addRow("changed, SkipMap off") << QStringLiteral("dm/mohdm1") << false << kicked << 3;
        QTest::addRow("same map") << QStringLiteral("obj/obj_team1") << true << kicked << 3;
        // An empty prevmap means that no map was read before, so the rule judges at once even with
        // SkipMap on.
        QTest::addRow("first map") << QString() << true << kicked << 3;
    }
    void slowPlayersAtAMapChange()
    {
        QFETCH(QString, prevmap);
        QFETCH(bool, skipMap);
        QFETCH(QStringList, found);
        QFETCH(int, strikes);
        World w;
        w.settings.SkipMap = skipMap;
        Row lag = named(QStringLiteral("5"), QStringLiteral("Lag"), QStringLiteral("10.0.0.5"));
        lag.ping = QStringLiteral("900");
        w.setRoster({lag});
        // Must come after setRoster, which resets the record. Two strikes put the player one short
        // of the kick, so a single call shows whether the check counted.
        w.server.Players[1].PingStrikes = 2;
        w.server.prevmap = prevmap;
        PlayerRules rules;
        QCOMPARE(described(rules.slowPlayers(w.input())), found);
        QCOMPARE(w.server.Players[1].PingStrikes, strikes);
    }

    // Outside min..max kicks, the bounds themselves do not; a field that is no number (a
    // light status carries none) judges no one.
    void ranges_data()
    {
        QTest::addColumn<bool>("qport"); // false: the rate rule
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("kicked");
        // Both rules get the same six cases, and the rule's name goes into the row's name, as in
        // "qport at min", so a failure tells which of the two it was.
        for (const bool qport : {true, false}) {
            const char *rule = qport ? "qport" : "rate";
            QTest::addRow("%s below", rule) << qport << QStringLiteral("99") << true;
            QTest::addRow("%s at min", rule) << qport << QStringLiteral("100") << false;
            QTest::addRow("%s at max", rule) << qport << QStringLiteral("200") << false;
            QTest::addRow("%s above", rule) << qport << QStringLiteral("201") << true;
            QTest::addRow("%s unknown", rule) << qport << QStringLiteral("----") << false;
            // A minus sign does not make the field unknown: -5 is a number, below the minimum of
            // 100, and kicks.
            QTest::addRow("%s negative", rule) << qport << QStringLiteral("-5") << true;
        }
    }
    void ranges()
    {
        QFETCH(bool, qport);
        QFETCH(QString, value);
        QFETCH(bool, kicked);
        World w;
        w.settings.QPortMin = w.settings.RateMin = 100;
        w.settings.QPortMax = w.settings.RateMax = 200;
        Row row = named(QStringLiteral("2"), QStringLiteral("Q"), QStringLiteral("10.0.0.2"));
        // Both cells start at 150, inside the range, and then only the one under test gets the
        // value. A rule that read the other cell would see 150 and miss the kicks for 99, 201 and
        // -5.
        row.qport = row.rate = QStringLiteral("150");
        (qport ? row.qport : row.rate) = value;
        w.setRoster({row});
        PlayerRules rules;
        const Findings found = qport ? rules.qportPlayers(w.input()) : rules.ratePlayers(w.input());
        QCOMPARE(described(found), kicked ? QStringList{QStringLiteral("1 2 Q 10.0.0.2: kick ") + (qport ? QStringLiteral("QPort") : QStringLiteral("Rate"))}
                                          : QStringList());
    }

    // Of two players with one name (in any case) the one who took it later is judged: warned
    // while he has no slot or is in his first 62 s with the name he joined under, kicked after.
    void impersonators_data()
    {
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<QString>("secondIP");
        QTest::addColumn<QString>("secondSlot");
        QTest::addColumn<int>("joinedSecsAgo");
        QTest::addColumn<bool>("renamed"); // took the name after joining
        QTest::addColumn<QStringList>("found");
        const QString ip = QStringLiteral("10.0.0.2");
        // The first player is "Ann" and the second "ann", so each of these expected lines also
        // needs the comparison to ignore case. "Paired with" names the row of the other bearer,
        // not his slot.
        const QStringList kicked{QStringLiteral("2 2 ann 10.0.0.2: kick stealing names (paired with 1)")};
        const QStringList warned{QStringLiteral("2 2 ann 10.0.0.2: warn stealing names (paired with 1)")};
        QTest::addRow("joined long ago") << QStringLiteral("ann") << ip << QStringLiteral("2") << 300 << false << kicked;
        // The last second of the grace: 62 seconds after joining is still a warning, and 63 in the
        // next row is a kick.
        QTest::addRow("in his grace") << QStringLiteral("ann") << ip << QStringLiteral("2") << 62 << false << warned;
        QTest::addRow("just past it") << QStringLiteral("ann") << ip << QStringLiteral("2") << 63 << false << kicked;
        // Joined 10 seconds ago and took the name 5 seconds ago. He is well within the 62 seconds,
        // but it is not the name he joined under, so the grace does not help him.
        QTest::addRow("renamed in his grace") << QStringLiteral("ann") << ip << QStringLiteral("2") << 10 << true
                                              << kicked;
        // Without a slot he is only warned, although he joined 300 seconds ago and would be kicked
        // otherwise.
        QTest::addRow("no slot yet") << QStringLiteral("ann") << ip << QStringLiteral("----") << 300 << false
                                     << QStringList{QStringLiteral(
                                            "2 ---- ann 10.0.0.2: warn stealing names (paired with 1)")};
        QTest::addRow("one machine") << QStringLiteral("ann") << QStringLiteral("10.0.0.1") << QStringLiteral("2") << 300
                                     << false << QStringList();
        QTest::addRow("another name") << QStringLiteral("anne") << ip << QStringLiteral("2") << 300 << false
                                      << QStringList();
    }
    void impersonators()
    {
        QFETCH(QString, secondName);
        QFETCH(QString, secondIP);
        QFETCH(QString, secondSlot);
        QFETCH(int, joinedSecsAgo);
        QFETCH(bool, renamed);
        QFETCH(QStringList, found);
        World w;
        w.setRoster({named(QStringLiteral("1"), QStringLiteral("Ann"), QStringLiteral("10.0.0.1")),
                     named(secondSlot, secondName, secondIP)});
        // A reference into the roster, not a copy, so the times set through it are those the rule
        // reads. Ann in row 1 keeps her 600 seconds, which makes this player the later one in
        // every case.
        PlayerRecord &later = w.server.Players[2];
        later.JoinTime = later.NameTime = Noon.addSecs(-joinedSecsAgo);
        if (renamed)
            later.NameTime = later.JoinTime.addSecs(5);
        ImpersonatorRule rule;
        QCOMPARE(described(rule.impersonators(w.input())), found);
    }

    // Not impersonation: zombies, blank names and the game's default names.
    void impersonatorsSpared_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("firstPing");
        // Only the first bearer is a zombie; the second has a normal ping. One zombie in the pair
        // is enough to spare the other.
        QTest::addRow("zombie") << QStringLiteral("Ann") << QStringLiteral("ZMBI");
        QTest::addRow("blank") << QStringLiteral("  ") << QStringLiteral("50");
        QTest::addRow("UnnamedSoldier") << QStringLiteral("UnnamedSoldier") << QStringLiteral("50");
        QTest::addRow("Unnamed Soldier") << QStringLiteral("Unnamed Soldier") << QStringLiteral("50");
    }
    void impersonatorsSpared()
    {
        QFETCH(QString, name);
        QFETCH(QString, firstPing);
        World w;
        Row first = named(QStringLiteral("1"), name, QStringLiteral("10.0.0.1"));
        first.ping = firstPing;
        w.setRoster({first, named(QStringLiteral("2"), name, QStringLiteral("10.0.0.2"))});
        // The second player took the name 600 seconds after the first and is long past his grace.
        // Without the exceptions he would be kicked, so an empty result can only come from them.
        w.server.Players[2].JoinTime = w.server.Players[2].NameTime = Noon.addSecs(-300);
        w.server.Players[1].JoinTime = w.server.Players[1].NameTime = Noon.addSecs(-900);
        ImpersonatorRule rule;
        QCOMPARE(described(rule.impersonators(w.input())), QStringList());
    }

    // Three bearers of one name: every pair, in the order a walk over the pairs meets them,
    // each judged on its own; a name that changes is grouped again.
    void impersonatorsThreeOfOneName()
    {
        World w;
        w.setRoster({named(QStringLiteral("1"), QStringLiteral("Ann"), QStringLiteral("10.0.0.1")),
                     named(QStringLiteral("2"), QStringLiteral("Bob"), QStringLiteral("10.0.0.2")),
                     named(QStringLiteral("3"), QStringLiteral("ANN"), QStringLiteral("10.0.0.3")),
                     named(QStringLiteral("4"), QStringLiteral("ann"), QStringLiteral("10.0.0.4"))});
        // The times rise with the row: row 1 took its name 900 seconds ago, row 3 700 and row 4
        // 600. In each pair the higher row is the later one, and all are past the grace.
        for (int i = 1; i <= 4; ++i)
            w.server.Players[size_t(i)].JoinTime = w.server.Players[size_t(i)].NameTime = Noon.addSecs(-1000 + i * 100);
        ImpersonatorRule rule;
        // The pairs are 1 with 3, 1 with 4 and 3 with 4. Row 4 is the later one in two of them and
        // gets two verdicts, so whoever acts on the findings has to expect a player more than
        // once.
        QCOMPARE(described(rule.impersonators(w.input())),
                 (QStringList{QStringLiteral("3 3 ANN 10.0.0.3: kick stealing names (paired with 1)"),
                              QStringLiteral("4 4 ann 10.0.0.4: kick stealing names (paired with 1)"),
                              QStringLiteral("4 4 ann 10.0.0.4: kick stealing names (paired with 3)")}));
        // The same rule object is asked again after row 3 leaves the group. Both pairs with row 3
        // must go and the pair 1 with 4 must stay, which fails if an old grouping is used again.
        w.server.Players[3].Name = QStringLiteral("Cat");
        QCOMPARE(described(rule.impersonators(w.input())),
                 QStringList{QStringLiteral("4 4 ann 10.0.0.4: kick stealing names (paired with 1)")});
    }
};

// The tests need neither windows nor a running engine, so a main with a core application is
// enough.
QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
