/*
 * Feeds console text to the engine's parser and checks the roster, map and scan result that come
 * of it. A test puts an echo and a reply into the activity output, with send and receive or
 * directly with write, and takeEchoedStatusReply then reads from the latest echo and merges. A
 * reply that is not merged must leave the seeded roster and map as they were. Further tests call
 * the functions of StatusReply on plain text, and FindPlayer on a hand-made roster. Roster records
 * count from 1 throughout.
 */
#include "EchoedReply.h"
#include "StatusText.h"
#include "TestEngine.h"

#include <QtTest>

using namespace StatusText;

namespace {

// Held by a record for a field the reply does not give, unlike an empty string, which is a field
// that was there with nothing in it.
const QString dash = QStringLiteral("----");

// A clock that moves on by a millisecond every time it is read.
class TickingClock : public Clock
{
public:
    // now is const for its callers but moves m_at, hence the mutable. The step is made before the
    // value is returned, so the first reading is 12:00:00.001 and the next is already a
    // millisecond later.
    QDateTime now() const override { return m_at = m_at.addMSecs(1); }

private:
    mutable QDateTime m_at = QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0));
};

} // namespace

class TestStatusParser : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEngine> t;
    // Valid from init to cleanup: it goes through the pointer and then the TestEngine to the
    // Assembly inside.
    Assembly &e() { return **t; }

    // A known roster and map, so that "left as it was" shows.
    void seedRoster()
    {
        e().server().Players[1].Name = QStringLiteral("Old");
        e().server().Players[1].ClientNum = QStringLiteral("9");
        e().server().PlayerCount = 1;
        // A map that no reply in these tests names, so finding it afterwards means that nothing
        // was taken over.
        e().stats().map = QStringLiteral("dm/old");
        e().server().prevmap = QStringLiteral("dm/older");
    }
    QStringList rosterNames()
    {
        QStringList names;
        // PlayerCount and not the array's size bounds the roster; records past it may hold old
        // data and are no players.
        for (int i = 1; i <= e().server().PlayerCount; ++i)
            names << e().server().Players[i].Name;
        return names;
    }

private slots:
    void init()
    {
        t = std::make_unique<TestEngine>();
    }
    void cleanup()
    {
        // Nothing a server says may end the process.
        QVERIFY(t->endedWith.isEmpty());
        // Bad text must not raise a message box either, in any test of this class.
        QVERIFY(t->dialogs.messages.isEmpty());
        t.reset();
    }

    void fullStatusRow_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("fields"); // ClientNum Score Ping Name LastMsg IP PlayerPort PlayerQPort PlayerRate

        // The expected fields stand in the order in which fullStatusRow collects them from the
        // record. The address is split there: one text goes in, and IP and port come out.
        QTest::newRow("server layout") << fullRow(3, -12, QStringLiteral("999"), QStringLiteral("Some Name"), 50,
                                                  QStringLiteral("10.0.0.7:512"), 4321, 5000)
                                       << QStringList{"3", "-12", "999", "Some Name", "50", "10.0.0.7", "512", "4321", "5000"};
        QTest::newRow("zombie without a name")
            << fullRow(4, 0, QStringLiteral("ZMBI"), QString(), 1200, QStringLiteral("10.1.1.4:1025"), 104, 25000)
            << QStringList{"4", "0", "ZMBI", "", "1200", "10.1.1.4", "1025", "104", "25000"};
        // The 20-character name is longer than its column, so no field after it can be found by a
        // fixed offset.
        QTest::newRow("long name pushes the columns right")
            << fullRow(15, 2, QStringLiteral("75"), QStringLiteral("AVeryLongPlayerName#"), 0,
                       QStringLiteral("10.1.1.5:1026"), 105, 25000)
            << QStringList{"15", "2", "75", "AVeryLongPlayerName#", "0", "10.1.1.5", "1026", "105", "25000"};
        QTest::newRow("widest address and numbers")
            << fullRow(63, -9999, QStringLiteral("CNCT"), QStringLiteral("[Clan] x y"), 9999999,
                       QStringLiteral("255.255.255.255:65535"), 65535, 99999)
            << QStringList{"63", "-9999", "CNCT", "[Clan] x y", "9999999", "255.255.255.255", "65535", "65535", "99999"};
        // The server prints each number with a least width and no greatest: a wider one pushes
        // into the blanks beside it, and the row is read by its fields, not its columns.
        QTest::newRow("ten-digit lastmsg")
            << fullRow(2, 0, QStringLiteral("48"), QStringLiteral("Bob"), Q_INT64_C(4294966496),
                       QStringLiteral("10.0.0.7:27960"), 4711, 25000)
            << QStringList{"2", "0", "48", "Bob", "4294966496", "10.0.0.7", "27960", "4711", "25000"};
        // The name fills its column of 15 and the number outgrows its own, so little is left to
        // part them; the name must still end before the number.
        QTest::newRow("ten-digit lastmsg after a 15-byte name")
            << fullRow(2, 0, QStringLiteral("CNCT"), QStringLiteral("Exactly15chars!"), Q_INT64_C(4294966496),
                       QStringLiteral("127.0.0.1:59963"), 2001, 25000)
            << QStringList{"2", "0", "CNCT", "Exactly15chars!", "4294966496", "127.0.0.1", "59963", "2001", "25000"};
        QTest::newRow("score below -9999")
            << fullRow(5, -12345, QStringLiteral("60"), QStringLiteral("Teamkiller"), 50, QStringLiteral("10.0.0.9:600"), 99, 5000)
            << QStringList{"5", "-12345", "60", "Teamkiller", "50", "10.0.0.9", "600", "99", "5000"};
        QTest::newRow("five-digit ping")
            << fullRow(6, 3, QStringLiteral("12345"), QStringLiteral("Laggy"), 0, QStringLiteral("10.0.0.10:601"), 98, 5000)
            << QStringList{"6", "3", "12345", "Laggy", "0", "10.0.0.10", "601", "98", "5000"};
        QTest::newRow("five-digit qport and six-digit rate beside the widest address")
            << fullRow(8, 1, QStringLiteral("70"), QStringLiteral("Fast"), 20, QStringLiteral("255.255.255.255:65535"), 65535, 100000)
            << QStringList{"8", "1", "70", "Fast", "20", "255.255.255.255", "65535", "65535", "100000"};
        // The name holds numbers of its own and ends in 429496, the first digits of the lastmsg
        // after it. It comes out right when three fields are taken from the left, four from the
        // right, and what lies between is the name.
        QTest::newRow("every column at its widest")
            << fullRow(1234, -2147483647, QStringLiteral("99999"), QStringLiteral("Sgt 12 Stone 34 (Medic) 429496"),
                       Q_INT64_C(4294967295), QStringLiteral("255.255.255.255:65535"), 2147483647, 2147483647)
            << QStringList{"1234", "-2147483647", "99999", "Sgt 12 Stone 34 (Medic) 429496", "4294967295",
                           "255.255.255.255", "65535", "2147483647", "2147483647"};
        // The blanks around the name are lost, as they cannot be told from the padding; those
        // inside it stay.
        QTest::newRow("name of digits and blanks")
            << fullRow(9, 0, QStringLiteral("50"), QStringLiteral("  12 34 56 "), 7, QStringLiteral("10.0.0.11:602"), 97, 5000)
            << QStringList{"9", "0", "50", "12 34 56", "7", "10.0.0.11", "602", "97", "5000"};
        QTest::newRow("zombie without a name, ten-digit lastmsg")
            << fullRow(4, 0, QStringLiteral("ZMBI"), QString(), Q_INT64_C(4294966496), QStringLiteral("10.1.1.4:1025"), 104, 25000)
            << QStringList{"4", "0", "ZMBI", "", "4294966496", "10.1.1.4", "1025", "104", "25000"};
        QTest::newRow("8-bit name")
            << fullRow(1, 0, QStringLiteral("40"), QString::fromLatin1("J\xE9r\xF4me\xFF"), 0,
                       QStringLiteral("10.0.0.8:600"), 7, 25000)
            << QStringList{"1", "0", "40", QString::fromLatin1("J\xE9r\xF4me\xFF"), "0", "10.0.0.8", "600", "7", "25000"};
        // No colon: the whole address is the IP and the port is unknown.
        QTest::newRow("address without a colon")
            << fullRow(6, 1, QStringLiteral("30"), QStringLiteral("Host"), 0, QStringLiteral("loopback"), 0, 25000)
            << QStringList{"6", "1", "30", "Host", "0", "loopback", "----", "0", "25000"};
        // Splitting at the first colon would give the IP fe80 and a port that is no number.
        QTest::newRow("IPv6-like address splits at the last colon")
            << fullRow(7, 1, QStringLiteral("30"), QStringLiteral("Six"), 0, QStringLiteral("fe80::1:27960"), 5, 25000)
            << QStringList{"7", "1", "30", "Six", "0", "fe80::1", "27960", "5", "25000"};
    }
    void fullStatusRow()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, fields);
        // Another row after it, so the one under test is not the last row of the reply.
        send(e().output(), QStringLiteral("status"));
        receive(e().output(), statusReply(QStringLiteral("dm/mohdm1"),
                                        {row, StatusText::fullRow(2, QStringLiteral("Next"), QStringLiteral("1.2.3.4:5"))}));
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("status")), ScanResult::Merged);
        QCOMPARE(e().server().ScanCount, 2);
        const PlayerRecord &p = e().server().Players[1];
        const QStringList got{p.ClientNum, p.Score, p.Ping, p.Name, p.LastMsg, p.IP, p.PlayerPort, p.PlayerQPort, p.PlayerRate};
        QCOMPARE(got, fields);
        // What a player new to the roster starts with: Ok, no strikes, and both times at the
        // moment of the scan. The test clock stands still, so now() gives that same moment.
        QCOMPARE(p.Status, QStringLiteral("Ok"));
        QCOMPARE(p.PingStrikes, 0);
        QCOMPARE(p.JoinTime, t->clock.now());
        QCOMPARE(p.NameTime, t->clock.now());
        QVERIFY(!p.KickTime.isValid());
    }

    void lightStatusLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("ping");
        QTest::addColumn<QString>("name");
        QTest::newRow("ping and name") << lightLine(45, QStringLiteral("Bob")) << "45" << "Bob";
        // The name runs from the first quote to the last, so quotes inside it are part of it.
        QTest::newRow("name with spaces and quotes")
            << lightLine(999, QStringLiteral("A \"B\" C")) << "999" << "A \"B\" C";
        QTest::newRow("8-bit name") << lightLine(7, QString::fromLatin1("\xC4\xE4")) << "7" << QString::fromLatin1("\xC4\xE4");
        QTest::newRow("empty name") << lightLine(12, QString()) << "12" << "";
        QTest::newRow("only an opening quote") << QStringLiteral("12 \"") << "12" << "";
        // The blank after the ping is what splits the line; without one neither field is known.
        QTest::newRow("no space") << QStringLiteral("garbage") << dash << dash;
        // The blank comes first, so the ping is empty. Of the single x after it nothing is left
        // once the places of the two quotes are taken off.
        QTest::newRow("space first") << QStringLiteral(" x") << "" << "";
    }
    void lightStatusLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, ping);
        QFETCH(QString, name);
        send(e().output(), QStringLiteral("getStatus"));
        receive(e().output(), getStatusReply(infoString(QStringLiteral("dm/mohdm1")), {line}));
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("getStatus")), ScanResult::Merged);
        const PlayerRecord &p = e().server().Players[1];
        QCOMPARE(p.Ping, ping);
        QCOMPARE(p.Name, name);
        // A light line says nothing of these seven, and the record must show that with dashes, not
        // with empty text.
        for (const QString &field : {p.ClientNum, p.Score, p.IP, p.PlayerPort, p.PlayerQPort, p.PlayerRate, p.LastMsg})
            QCOMPARE(field, dash);
        QCOMPARE(e().stats().map, QStringLiteral("dm/mohdm1"));
    }

    // Whole replies as they stand in the activity output, and what takeStatusReply makes of them.
    void getScores_data()
    {
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<QString>("text"); // the activity output
        QTest::addColumn<ScanResult>("result");
        QTest::addColumn<QStringList>("roster");
        QTest::addColumn<QString>("map");

        const QString status = QStringLiteral("status");
        const QString getStatus = QStringLiteral("getStatus");
        const QString typical = shown(fixture(QStringLiteral("status-typical.txt")));
        const QStringList typicalNames{"Sgt.Baker", QString::fromLatin1("J\xE9r\xF4me"), "Newcomer", "[PvT]Lag"};
        // Where the result is not Merged, the roster and map columns hold the seeded values, which
        // shows that a refused reply changes nothing.
        const QStringList old{"Old"};

        QTest::newRow("full status") << status << echo(status) + typical << ScanResult::Merged << typicalNames << "obj/obj_team2";
        QTest::newRow("zombie, long name and a local client")
            << status << echo(status) + shown(fixture(QStringLiteral("status-zombie.txt"))) << ScanResult::Merged
            << QStringList{"Alice", "", "AVeryLongPlayerName#", "Host"} << "dm/mohdm6";
        QTest::newRow("light status") << getStatus << echo(getStatus) + shown(fixture(QStringLiteral("getstatus-typical.txt")))
                                      << ScanResult::Merged << typicalNames << "obj/obj_team2";
        QTest::newRow("full status with two equal names is merged")
            << status << echo(status) + shown(fixture(QStringLiteral("status-duplicate.txt"))) << ScanResult::Merged
            << QStringList{"Alice", "Bob", "Bob"} << "obj/obj_team1";
        // Merging by name would mix up the two players, so the reply is turned away whole and the
        // map with it.
        QTest::newRow("light status with two equal names")
            << getStatus << echo(getStatus) + shown(fixture(QStringLiteral("getstatus-duplicate.txt"))) << ScanResult::NeedsFullStatus << old
            << "dm/old";
        // A scan calls this NoPlayers; here it comes out as Unusable, and roster and map stay.
        QTest::newRow("table followed at once by an empty line")
            << status << echo(status) + shown(fixture(QStringLiteral("status-empty.txt"))) << ScanResult::Unusable << old << "dm/old";
        // Without an echo there is no telling which command the text answers.
        QTest::newRow("no echo") << status << typical << ScanResult::Unusable << old << "dm/old";
        QTest::newRow("echo of another command") << status << echo(QStringLiteral("serverinfo")) + typical << ScanResult::Unusable << old
                                                 << "dm/old";
        // The first reply is whole too, but reading starts at the second echo, so the roster is
        // Late alone.
        QTest::newRow("the latest of two replies counts")
            << status << echo(status) + typical + echo(status)
                   + shown(statusReply(QStringLiteral("dm/mohdm2"), {fullRow(5, QStringLiteral("Late"), QStringLiteral("1.1.1.1:1"))}))
            << ScanResult::Merged << QStringList{"Late"} << "dm/mohdm2";
        // The reply is read from the echo on, wherever else the word turns up.
        QTest::newRow("name containing status")
            << status
            << echo(status)
                   + shown(statusReply(QStringLiteral("dm/mohdm3"),
                                       {fullRow(0, QStringLiteral("A"), QStringLiteral("1.1.1.1:1")),
                                        fullRow(1, QStringLiteral("mystatus"), QStringLiteral("1.1.1.2:1")),
                                        fullRow(2, QStringLiteral("B"), QStringLiteral("1.1.1.3:1")),
                                        fullRow(3, QStringLiteral("C"), QStringLiteral("1.1.1.4:1"))}))
            << ScanResult::Merged << QStringList{"A", "mystatus", "B", "C"} << "dm/mohdm3";
        // The word in a name is not an echo; starting from it would lose this player and cut off
        // the info string.
        QTest::newRow("light status, a player named getStatus")
            << getStatus
            << echo(getStatus)
                   + shown(getStatusReply(infoString(QStringLiteral("dm/y")),
                                          {lightLine(40, QStringLiteral("getStatus")), lightLine(50, QStringLiteral("Z"))}))
            << ScanResult::Merged << QStringList{"getStatus", "Z"} << "dm/y";
        // The bare word status is no echo, so the table after it does not count as a later reply,
        // nor are its rows added to those of the first one.
        QTest::newRow("a table of its own after the reply")
            << status
            << echo(status) + typical + QStringLiteral("status\r\n")
                   + shown(statusReply(QStringLiteral("dm/forged"), {fullRow(0, QStringLiteral("Planted"), QStringLiteral("6.6.6.6:1"))}))
            << ScanResult::Merged << typicalNames << "obj/obj_team2";
        QTest::newRow("reply too short") << status << echo(status) + shown(QStringLiteral("map: dm/x\nnum score ping\n"))
                                         << ScanResult::Unusable << old << "dm/old";
        // The first datagram of a split reply: the row cut in half is not a row yet.
        const QString cut = typical.left(typical.indexOf(QStringLiteral("[PvT]")));
        // The text ends inside the fourth row here. The three rows before it are ended lines and
        // are merged; a row counts once its line end has come.
        QTest::newRow("unterminated last row") << status << echo(status) + cut << ScanResult::Merged << typicalNames.mid(0, 3)
                                               << "obj/obj_team2";
        // The halves meet without anything between them, so the row reads as if it had come in one
        // piece.
        QTest::newRow("reply split across datagrams mid-row") << status << echo(status) + cut + typical.mid(cut.size())
                                                               << ScanResult::Merged << typicalNames << "obj/obj_team2";
        // Header and dashes without a row or the closing empty line: the table was cut off before
        // it said anything.
        QTest::newRow("header but nothing after it")
            << status << echo(status) + shown(QStringLiteral("map: dm/x\n") + Header + u'\n' + Separator + u'\n') << ScanResult::Unusable
            << old << "dm/old";
        // The rows begin only under the dashes: a header followed straight by rows, or blanks in
        // place of the dashes, is no table the columns can be trusted in.
        const QStringList twoRows{fullRow(0, QStringLiteral("A"), QStringLiteral("1.1.1.1:1")),
                                  fullRow(1, QStringLiteral("B"), QStringLiteral("1.1.1.2:1"))};
        QTest::newRow("header followed straight by rows")
            << status << echo(status) + shown(QStringLiteral("map: dm/x\n") + Header + u'\n' + twoRows.join(u'\n') + "\n\n")
            << ScanResult::Unusable << old << "dm/old";
        // As many blanks as there were dashes, so the rows stand where they would in a real table
        // and only the missing dashes can make the difference.
        QTest::newRow("blanks where the dashes belong")
            << status
            << echo(status)
                   + shown(QStringLiteral("map: dm/x\n") + Header + u'\n' + QString(Separator.size(), u' ') + u'\n'
                           + twoRows.join(u'\n') + "\n\n")
            << ScanResult::Unusable << old << "dm/old";
        // The reply names a map, but without a player to merge it is turned away, map included.
        QTest::newRow("light status without players")
            << getStatus << echo(getStatus) + shown(getStatusReply(infoString(QStringLiteral("dm/y")), {})) << ScanResult::Unusable << old
            << "dm/old";
        // Whatever console text follows a light request is no player list without the status
        // response and its info string.
        const QString connectionless = QString::fromLatin1("\xFF\xFF\xFF\xFF\x01");
        // The bytes in front of statusResponse are part of that first line and must not keep it
        // from being recognised.
        QTest::newRow("light status as it comes off the wire")
            << getStatus << echo(getStatus) + shown(connectionless + getStatusReply(infoString(QStringLiteral("dm/z")), {lightLine(40, QStringLiteral("Zed"))}))
            << ScanResult::Merged << QStringList{"Zed"} << "dm/z";
        // The text even has a mapname line, yet without a statusResponse nothing is taken from it.
        QTest::newRow("console text after a light request")
            << getStatus
            << echo(getStatus) + shown(QStringLiteral("Server info settings:\ngamever             1.11\nmapname             dm/mohdm1\n"
                                                      "sv_hostname         Loopback Test Server\ncheats              0\n"))
            << ScanResult::Unusable << old << "dm/old";
        // A complete response follows, but it has to come first after the echo; another command's
        // late output in front makes the reply unusable.
        QTest::newRow("late kick reply before the status response")
            << getStatus
            << echo(getStatus) + shown(QStringLiteral("broadcast: print \"Bob was kicked\\n\"\n"))
                   + shown(connectionless + getStatusReply(infoString(QStringLiteral("dm/z")), {lightLine(40, QStringLiteral("Zed"))}))
            << ScanResult::Unusable << old << "dm/old";
        // The line after statusResponse must be the info string; here a player line stands in its
        // place.
        QTest::newRow("status response without its info string")
            << getStatus << echo(getStatus) + shown(connectionless + QStringLiteral("statusResponse\n45 \"Bob\"\n46 \"Ann\"\n"))
            << ScanResult::Unusable << old << "dm/old";
        // The first line has to be statusResponse as a whole, apart from the connectionless bytes;
        // a text that merely ends in it is refused.
        QTest::newRow("a line that only ends in statusResponse")
            << getStatus << echo(getStatus) + shown(QStringLiteral("no statusResponse\n") + infoString(QStringLiteral("dm/z")) + QStringLiteral("\n45 \"Bob\"\n"))
            << ScanResult::Unusable << old << "dm/old";
        QTest::newRow("light reply to a full request") << status << echo(status) + shown(fixture(QStringLiteral("getstatus-typical.txt")))
                                                       << ScanResult::Unusable << old << "dm/old";
        // The length 16 is given because the text starts with a zero byte, where a C string would
        // end. Repeated 20 times it makes 320 characters, with the word status and empty lines
        // among them but no table.
        QTest::newRow("binary junk after the echo")
            << status << echo(status) + QString::fromLatin1(QByteArray("\0\xFF\r\n\r\n\x01\x02status\r\n", 16)).repeated(20)
            << ScanResult::Unusable << old << "dm/old";
        QTest::newRow("empty output") << status << QString() << ScanResult::Unusable << old << "dm/old";
    }
    void getScores()
    {
        QFETCH(QString, cmd);
        QFETCH(QString, text);
        QFETCH(ScanResult, result);
        QFETCH(QStringList, roster);
        QFETCH(QString, map);
        seedRoster();
        write(e().output(), text);
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), cmd), result);
        QCOMPARE(rosterNames(), roster);
        QCOMPARE(e().server().PlayerCount, int(roster.size()));
        QCOMPARE(e().stats().map, map);
    }

    // A full box is cut back to the latest echo before the next reply datagram goes in, so a
    // reply keeps its echo and its first part wherever the bound falls.
    void boundKeepsTheLatestEcho_data()
    {
        QTest::addColumn<int>("before");
        // Leaves 10 characters of room, fewer than the two echoes need. The second case leaves
        // 200, fewer than the 300 of the first reply datagram.
        QTest::addRow("bound reached before the reply") << int(ActivityOutput::Bound - 10);
        QTest::addRow("bound reached inside the reply") << int(ActivityOutput::Bound - 200);
    }
    void boundKeepsTheLatestEcho()
    {
        QFETCH(int, before);
        seedRoster();
        e().output().append(QString(before, u'x'));
        // Two echoes go in, and the cut is made at the latest: the getStatus echo goes with the
        // filler, and the status echo becomes the start of the box.
        send(e().output(), QStringLiteral("getStatus"));
        send(e().output(), QStringLiteral("status"));
        const QString reply = fixture(QStringLiteral("status-typical.txt"));
        // The second part must join the first with nothing cut away, or the four players below
        // would not come out.
        receive(e().output(), reply.left(300));
        receive(e().output(), reply.mid(300));
        QVERIFY(e().output().text().startsWith(echo(QStringLiteral("status"))));
        QCOMPARE(e().output().echoAt(QStringLiteral("getStatus")), -1);
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("status")), ScanResult::Merged);
        QCOMPARE(e().server().PlayerCount, 4);

        // A reply that will not end is not kept past its own bound: the box is emptied.
        receive(e().output(), QString(ActivityOutput::KeptBound, u'y'));
        // The box is emptied before this text goes in, so the z itself is kept.
        receive(e().output(), QStringLiteral("z"));
        QCOMPARE(e().output().text(), QStringLiteral("z"));
        QCOMPARE(e().output().echoAt(QStringLiteral("status")), -1);
    }

    void goodStatusPositions()
    {
        // rowsStart takes the text from the command word on, so the front of the echo is cut off
        // and the word put back at the start.
        const QString reply = QStringLiteral("status") + echo(QStringLiteral("status")).mid(17)
            + shown(statusReply(QStringLiteral("dm/a"), {fullRow(1, QStringLiteral("P"), QStringLiteral("1.1.1.1:1"))}));
        const int pos = StatusReply::rowsStart(ScanKind::Full, reply);
        // The rows begin at the line end after the dashes.
        QCOMPARE(pos, int(reply.indexOf(Separator) + Separator.size() + 1));
        // Positions count from 1, so pos - 1 is the index of the CR that ends the line of dashes.
        QCOMPARE(reply.mid(pos - 1, 2), QStringLiteral("\r\n"));
        // mid(6) drops the word status, and the same table after getStatus is no full reply. The
        // -1 says so, while 0 stands for a table without rows.
        QCOMPARE(StatusReply::rowsStart(ScanKind::Full, QStringLiteral("getStatus") + reply.mid(6)), -1);
    }

    // The rows begin after the line of dashes, however many blanks pad it and the header.
    void tableFoundByItsDashes_data()
    {
        QTest::addColumn<int>("headerPad");
        QTest::addColumn<int>("dashPad");
        for (const auto &[h, d] : QList<QPair<int, int>>{{0, 0}, {2, 1}, {1, 0}, {0, 1}, {2, 2}, {5, 3}})
            QTest::addRow("header +%d, dashes +%d", h, d) << h << d;
    }
    void tableFoundByItsDashes()
    {
        QFETCH(int, headerPad);
        QFETCH(int, dashPad);
        const QString rows = shown(statusReply(QStringLiteral("dm/a"),
                                               {fullRow(1, QStringLiteral("One"), QStringLiteral("1.1.1.1:1")),
                                                fullRow(12, QStringLiteral("Twelve"), QStringLiteral("1.1.1.2:2"))},
                                               headerPad, dashPad));
        const QString reply = QStringLiteral("status") + echo(QStringLiteral("status")).mid(17) + rows;
        const int pos = StatusReply::rowsStart(ScanKind::Full, reply);
        // Just the blanks after the dashes are added here; those after the header move the dashes
        // themselves and are already in what indexOf finds.
        QCOMPARE(pos, int(reply.indexOf(Separator) + Separator.size() + dashPad + 1));
        send(e().output(), QStringLiteral("status"));
        e().output().appendReply(rows);
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("status")), ScanResult::Merged);
        QCOMPARE(rosterNames(), (QStringList{"One", "Twelve"}));
        QCOMPARE(e().server().Players[2].ClientNum, QStringLiteral("12"));
        QCOMPARE(e().server().Players[2].PlayerRate, QStringLiteral("25000"));

        // No players: the table is followed at once by an empty line, and nothing is read.
        seedRoster();
        const QString empty = QStringLiteral("status") + echo(QStringLiteral("status")).mid(17)
            + shown(statusReply(QStringLiteral("dm/b"), {}, headerPad, dashPad));
        QCOMPARE(StatusReply::rowsStart(ScanKind::Full, empty), 0);
        // rowsStart works on its text alone, so the engine has not heard of dm/b.
        QCOMPARE(e().stats().map, QStringLiteral("dm/old"));
    }

    // Replies recorded from a real server, as the transport appends them.
    void realReplies_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("last"); // ClientNum Ping LastMsg IP PlayerPort PlayerQPort PlayerRate
        QTest::newRow("three connecting") << "rcon-status-3clients.bin" << QStringList{"Alice", "EvilGuy", "Carol"}
                                          << QStringList{"2", "CNCT", "10000", "127.0.0.1", "60904", "1003", "25000"};
        // The kicked player stays in the table with an empty name and still fills a place in the
        // roster.
        QTest::newRow("just-kicked zombie") << "rcon-status-after-kick-zombie.bin" << QStringList{"Alice", "", "Carol"}
                                            << QStringList{"2", "CNCT", "27200", "127.0.0.1", "60904", "1003", "25000"};
        QTest::newRow("full server") << "rcon-status-full-4.bin" << QStringList{"Slot0", "Slot1", "Slot2", "Slot3"}
                                     << QStringList{"3", "CNCT", "200", "127.0.0.1", "39477", "4003", "25000"};
        QStringList twenty;
        for (int i = 0; i < 20; ++i)
            twenty << QStringLiteral("Player%1").arg(i, 2, 10, QLatin1Char('0'));
        QTest::newRow("twenty players") << "rcon-status-20clients.bin" << twenty
                                        << QStringList{"19", "CNCT", "1950", "127.0.0.1", "55207", "3019", "24000"};
        // Blanks around a name are trimmed; 16 and 31 bytes push the fields right and stay whole.
        QTest::newRow("edge names") << "rcon-status-edge-names.bin"
                                    << QStringList{"Alice", QString::fromLatin1("Jo Bl\xE9"), "Carol", "lead and trail",
                                                   "Exactly15chars!", "Sixteen_chars_16", "ThirtyOne_bytes_long_name_abcde",
                                                   "ThirtyTwo_bytes_long_name_abcde", "per.cent", "semi;colon",
                                                   QString::fromLatin1("\xF7\xFF\x80high")}
                                    << QStringList{"10", "CNCT", "1950", "127.0.0.1", "50112", "2011", "25000"};
    }
    void realReplies()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, names);
        QFETCH(QStringList, last);
        send(e().output(), QStringLiteral("status"));
        e().output().appendReply(capture(file));
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("status")), ScanResult::Merged);
        QCOMPARE(rosterNames(), names);
        QCOMPARE(e().stats().map, QStringLiteral("dm_test"));
        const PlayerRecord &p = e().server().Players[e().server().PlayerCount];
        QCOMPARE((QStringList{p.ClientNum, p.Ping, p.LastMsg, p.IP, p.PlayerPort, p.PlayerQPort, p.PlayerRate}), last);
        // True of these captures, whose slots run from 0 without a gap; in general a slot cannot
        // be worked out from the roster index.
        for (int i = 1; i <= e().server().PlayerCount; ++i)
            QCOMPARE(e().server().Players[i].ClientNum, QString::number(i - 1));
    }

    void mapReads()
    {
        const auto read = [this](const QString &map) {
            e().parser().takeMap(StatusReply::mapName(ScanKind::Full, QStringLiteral("status\r\n====\r\nmap: ") + map + "\r\n"));
        };
        // A map enters the total at the read after the one that brought it: A gives 0 and then 1,
        // B leaves it at 1 and then gives 2. The total therefore lags by one scan.
        const QList<QPair<QString, int>> reads{{"A", 0}, {"A", 1}, {"B", 1}, {"B", 2}};
        for (const auto &[map, total] : reads) {
            read(map);
            QCOMPARE(e().stats().map, map);
            QCOMPARE(e().stats().totalmaps, total);
        }
        QCOMPARE(e().server().prevmap, QStringLiteral("B"));

        read(QStringLiteral("dm/arena"));
        QCOMPARE(e().stats().map, QStringLiteral("dm/arena"));

        // An info string without a mapname clears the map instead of keeping the last one.
        e().parser().takeMap(StatusReply::mapName(ScanKind::Light, QStringLiteral("\\sv_hostname\\x\\cheats\\0")));
        QCOMPARE(e().stats().map, QString());
        // prevmap holds what the map was before this read, so it is dm/arena although the new map
        // is empty.
        QCOMPARE(e().server().prevmap, QStringLiteral("dm/arena"));

        // The info string may hold the map as its first or its last value.
        e().parser().takeMap(StatusReply::mapName(ScanKind::Light, QStringLiteral("\\mapname\\obj/first\\cheats\\0")));
        QCOMPARE(e().stats().map, QStringLiteral("obj/first"));
        // No backslash follows the last value, so it ends with the text.
        e().parser().takeMap(StatusReply::mapName(ScanKind::Light, QStringLiteral("\\cheats\\0\\mapname\\obj/last")));
        QCOMPARE(e().stats().map, QStringLiteral("obj/last"));
    }

    void rowsOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("row");
        // Counted from 1, a and b are 1 and 2, the first CR is 3, c is 5, the lone CR is 7 and g
        // is 12.
        const QString text = QStringLiteral("ab\r\ncd\ref\r\ngh");
        QTest::newRow("first line") << text << 1 << "ab";
        QTest::newRow("middle of a line") << text << 2 << "b";
        QTest::newRow("at a line end") << text << 3 << "";
        QTest::newRow("lone CR stays in the row") << text << 5 << "cd\ref";
        // gh has no line end yet and so is no line, which is what keeps a row cut off by a
        // datagram's end out of the roster.
        QTest::newRow("unterminated") << text << 12 << "";
        QTest::newRow("past the end") << text << 99 << "";
        // 0 becomes index -1 in the call, which must give an empty row and not count from the end.
        QTest::newRow("before the start") << text << 0 << "";
    }
    void rowsOfText()
    {
        QFETCH(QString, text);
        QFETCH(int, pos);
        QFETCH(QString, row);
        QCOMPARE(StatusReply::lineAt(text, qsizetype(pos) - 1).toString(), row);
    }

    void playerBySlot()
    {
        // Asked before the roster is filled: nobody is found, not even by slot 0.
        QCOMPARE(e().parser().FindPlayer(0), -1);
        const QStringList nums{"3", "----", "12", "99999999999", "", "12"};
        for (int i = 0; i < nums.size(); ++i)
            e().server().Players[i + 1].ClientNum = nums.at(i);
        e().server().PlayerCount = int(nums.size());
        QCOMPARE(e().parser().FindPlayer(3), 1);
        // 12 is in records 3 and 6; the search gives the first.
        QCOMPARE(e().parser().FindPlayer(12), 3);
        // "----" and "" are no numbers and must not be taken for slot 0.
        QCOMPARE(e().parser().FindPlayer(0), -1);
        // 99999999999 cut to 32 bits would be 1215752191.
        QCOMPARE(e().parser().FindPlayer(1215752191), -1);
        // Record 3 still holds 12, but it now lies past the count.
        e().server().PlayerCount = 2;
        QCOMPARE(e().parser().FindPlayer(12), -1);
    }

    // Rows that lack a field (a line of another kind, a row cut short) are passed over; the good
    // ones around them stay.
    void shortRowsSkipped()
    {
        const QString good1 = fullRow(1, QStringLiteral("One"), QStringLiteral("1.1.1.1:1"));
        const QString good2 = fullRow(2, QStringLiteral("Two"), QStringLiteral("1.1.1.2:1"));
        // Seven fields and no name: every field is there, the name is empty.
        const QString nameless = QStringLiteral("3 0 50 0 1.1.1.3:1 1003 25000");
        // The 9 is the length of the address text, so the row ends there and lacks its last two
        // fields, qport and rate.
        const QString cut = good1.left(good1.indexOf(QStringLiteral("1.1.1.1:1")) + 9); // up to the address
        send(e().output(), QStringLiteral("status"));
        // Seven lines go in and three come out. "1 2 3 4 5 6" has six fields, one fewer than the
        // nameless row, so it cannot fill a row.
        receive(e().output(), statusReply(QStringLiteral("dm/a"), {cut, good1, QStringLiteral("x"), cut, nameless, good2,
                                                                 QStringLiteral("1 2 3 4 5 6")}));
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("status")), ScanResult::Merged);
        QCOMPARE(e().server().ScanCount, 3);
        QCOMPARE(rosterNames(), (QStringList{"One", "", "Two"}));
        const PlayerRecord &p = e().server().Players[2];
        QCOMPARE((QStringList{p.ClientNum, p.Score, p.Ping, p.LastMsg, p.IP, p.PlayerPort, p.PlayerQPort, p.PlayerRate}),
                 (QStringList{"3", "0", "50", "0", "1.1.1.3", "1", "1003", "25000"}));
    }

    void moreThan256Rows()
    {
        QStringList rows;
        // i % 64 makes slots repeat, so rows 0 and 64 share slot 0 and are still both kept as
        // players.
        for (int i = 0; i < 300; ++i)
            rows << fullRow(i % 64, QStringLiteral("P%1").arg(i), QStringLiteral("10.0.%1.%2:27960").arg(i / 256).arg(i % 256));
        send(e().output(), QStringLiteral("status"));
        receive(e().output(), statusReply(QStringLiteral("dm/a"), rows));
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("status")), ScanResult::Merged);
        QCOMPARE(e().server().ScanCount, 256);
        QCOMPARE(e().server().PlayerCount, 256);
        // Records start at index 1, so Players[256] is the 256th row; the next one, P256, is
        // dropped.
        QCOMPARE(e().server().Players[256].Name, QStringLiteral("P255"));

        QStringList lines;
        // The names all differ, or the reply would come out as NeedsFullStatus.
        for (int i = 0; i < 300; ++i)
            lines << lightLine(50, QStringLiteral("L%1").arg(i));
        send(e().output(), QStringLiteral("getStatus"));
        receive(e().output(), getStatusReply(infoString(QStringLiteral("dm/a")), lines));
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("getStatus")), ScanResult::Merged);
        QCOMPARE(e().server().ScanCount, 256);
    }

    void numbersTooLargeForClientSlots()
    {
        QString row = fullRow(1, QStringLiteral("Big"), QStringLiteral("1.1.1.1:1"));
        // The three characters of the slot column are overwritten, which keeps the row's width and
        // leaves a slot that is no number.
        row.replace(0, 3, QStringLiteral("x9 "));
        send(e().output(), QStringLiteral("status"));
        receive(e().output(), statusReply(QStringLiteral("dm/a"), {row}));
        QCOMPARE(takeEchoedStatusReply(e().output(), e().parser(), QStringLiteral("status")), ScanResult::Merged);
        QCOMPARE(e().server().Players[1].ClientNum, QStringLiteral("x9"));
        // x9 is kept as text; the 9 in it is not picked out, so this player cannot be found by
        // slot.
        QCOMPARE(e().parser().FindPlayer(9), -1);
    }

    // Every row of one scan joins at the one moment the scan was read, even on a clock that moves.
    void oneMomentPerScan()
    {
        // Declared before the engine that points to it, so it is destroyed after it.
        TickingClock clock;
        Assembly::Environment env;
        env.clock = &clock;
        env.configDir = t->configDir();
        env.exeDir = t->exeDir();
        // Exit codes of this second engine go to t, where cleanup looks for them.
        env.endProcess = [this](int code) { t->endedWith << code; };
        Assembly engine(env);
        write(engine.output(), echo(QStringLiteral("status")) + shown(fixture(QStringLiteral("status-typical.txt"))));
        QCOMPARE(takeEchoedStatusReply(engine.output(), engine.parser(), QStringLiteral("status")), ScanResult::Merged);
        const QDateTime first = engine.server().Players[1].JoinTime;
        QVERIFY(first.isValid());
        for (int i = 1; i <= 4; ++i) {
            // Each look at the clock adds a millisecond, so equal times mean that one reading
            // served the whole scan; a reading per row would fail at the second row.
            QCOMPARE(engine.server().Players[i].JoinTime, first);
            QCOMPARE(engine.server().Players[i].NameTime, first);
        }
    }
};

QTEST_GUILESS_MAIN(TestStatusParser)
#include "tst_statusparser.moc"
