/*
 * Sends requests over loopback UDP to the simulator that SimServer controls, and compares the
 * replies byte for byte with what a game server would send. Before each test init() starts a new
 * simulator with the password "pw" and the common scenario; tests that need other players put
 * their own in its place. Requests go out through send(), with ask() and rcon() gathering the
 * replies, while SimServer's control calls change players, timing and replies from the side. Two
 * tests also compare with replies recorded from a real server.
 */
#include "SimServer.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace {

// The length is 4 + 1 + 6 = 11 bytes, for the FF bytes, the 01 and "print" with its LF. Tests cut
// this many bytes off a datagram to get at the console text.
const QByteArray Prefix("\xFF\xFF\xFF\xFF\x01print\n", 11);

// Slots 3, 4, 5 and 12 are taken, so slot 0 is the first free one. The players differ in state,
// name length and number width to exercise each column of the status table.
const char Scenario[] = R"(map obj/obj_team2
add "Some Name" num=3 score=-12 ping=999 lastmsg=50 ip=10.0.0.7 port=512 qport=4321 rate=5000
add Joining num=4 state=connecting
add "" num=5 state=zombie
add "AVeryLongPlayerName" num=12 ping=80 score=7 ip=192.168.100.200 port=65535 qport=65535 rate=25000
)";

} // namespace

// The simulator itself, spoken to with a bare socket: what the other tests rely on.
class TestMohaaSim : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimServer> sim;
    // Bound once and used by all the tests. A test should read the replies it causes, since a
    // datagram left waiting would be taken by the next ask().
    QUdpSocket client;

    // ask() compares this with what the simulator has handled, so it must start at 0 with each
    // simulator. A test that replaces the simulator has to do so before it sends anything.
    int sent = 0; // datagrams this client sent to the current simulator

    void send(const QByteArray &text)
    {
        // Requests carry 02 after the four FF bytes, where the replies carry 01.
        client.writeDatagram(QByteArray("\xFF\xFF\xFF\xFF\x02", 5) + text, QHostAddress::LocalHost, sim->port());
        ++sent;
    }

    // Sends one request and collects the datagrams that come back: the expected number, or
    // for none, whatever has come once the simulator is done with every request sent.
    QList<QByteArray> ask(const QByteArray &text, int expected = 1)
    {
        send(text);
        QList<QByteArray> got;
        // Reads everything waiting, not just the number asked for, so surplus datagrams show up in
        // the result. With 0 expected it is true at once and could not serve as a wait.
        const auto collect = [&] {
            while (client.hasPendingDatagrams())
                got << client.receiveDatagram().data();
            return got.size() >= expected;
        };
        // Silence is shown without a fixed pause: once the simulator has dealt with every request,
        // a reply would already have been sent. The results of both waits are ignored, as a
        // missing reply shows in the list the caller checks.
        if (expected == 0)
            (void)sim->waitUntilHandled(sent);
        else
            (void)QTest::qWaitFor(collect, 3000);
        // The branch for no expected reply has read nothing yet, so this is where its datagrams
        // are picked up.
        collect();
        return got;
    }
    // With no reply at all, value(0) gives an empty array, so the caller's comparison fails in the
    // ordinary way instead of reading past the list.
    QByteArray rcon(const QByteArray &command) { return ask("rcon pw " + command).value(0); }

private slots:
    // Port 0 lets the system pick a free port, so test runs side by side do not collide.
    void initTestCase() { QVERIFY(client.bind(QHostAddress::LocalHost, 0)); }
    void init()
    {
        sim = std::make_unique<SimServer>(QStringLiteral("pw"));
        QVERIFY2(sim->start(QString::fromLatin1(Scenario)), qPrintable(sim->errorString()));
        sent = 0;
    }
    void cleanup() { sim.reset(); }

    // The table as the current server build prints it: header and dashes padded to 73, a long
    // name followed by one blank; the older layout of 71 and 72 on request.
    void statusTable()
    {
        const QByteArray rows = "  3   -12  999 Some Name            50 10.0.0.7:512           4321  5000\n"
                                "  4     0 CNCT Joining               0 10.0.0.14:12203       20004 25000\n"
                                "  5     0 ZMBI                       0 10.0.0.15:12203       20005 25000\n"
                                " 12     7   80 AVeryLongPlayerName       0 192.168.100.200:65535 65535 25000\n"
                                "\n";
        const QByteArray padded = Prefix
            + "map: obj/obj_team2\n"
              "num score ping name            lastmsg address               qport rate  \n"
              "--- ----- ---- --------------- ------- --------------------- ----- ----- \n"
            + rows;
        const QByteArray reply = rcon("status");
        QCOMPARE(reply, padded);
        // Measured on what came back, against a reply recorded from a real server.
        QFile capture(QStringLiteral(BRIMVALE_TEST_DATA "/rcon-status-3clients.bin"));
        QVERIFY(capture.open(QIODevice::ReadOnly));
        const QList<QByteArray> real = capture.readAll().split('\n');
        const QList<QByteArray> lines = reply.split('\n');
        for (int line : {2, 3, 4})
            QCOMPARE(lines.at(line).size(), real.at(line).size());
        // The log holds the bare command, without "rcon" and the password.
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("status")});

        QVERIFY(sim->control(QStringLiteral("table plain")));
        const QByteArray plain = Prefix
            + "map: obj/obj_team2\n"
              "num score ping name            lastmsg address               qport rate\n"
              "--- ----- ---- --------------- ------- --------------------- ----- -----\n"
            + rows;
        const QByteArray plainReply = rcon("status");
        QCOMPARE(plainReply, plain);
        // The columns and the blanks between them make 72, which is the length of the dashes. The
        // header is one shorter, as "rate" has four letters over five dashes. The padded layout
        // fills both up to 73.
        QCOMPARE(plainReply.split('\n').at(2).size(), 71);
        QCOMPARE(plainReply.split('\n').at(3).size(), 72);
        // An unknown layout name is refused.
        QVERIFY(!sim->control(QStringLiteral("table wide")));
    }

    // The same players as on a real server give the real server's bytes: blanks around names,
    // 15, 16 and 31 bytes, a 32-byte name cut to 31, 8-bit bytes.
    void statusAsRecorded()
    {
        sim = std::make_unique<SimServer>(QStringLiteral("pw"));
        QString scenario = QStringLiteral("map dm_test\n");
        // Each name is in scenario syntax, paired with its lastmsg value. Names with blanks or
        // escapes need quotes, and the doubled backslash leaves \xE9 in the text for the simulator
        // to turn into one byte.
        const QList<QPair<QString, int>> players{
            {QStringLiteral("Alice"), 17000},
            {QStringLiteral("\"Jo Bl\\xE9\""), 16900},
            {QStringLiteral("Carol"), 16800},
            {QStringLiteral("\" lead and trail \""), 2550},
            {QStringLiteral("Exactly15chars!"), 2450},
            {QStringLiteral("Sixteen_chars_16"), 2350},
            {QStringLiteral("ThirtyOne_bytes_long_name_abcde"), 2300},
            {QStringLiteral("ThirtyTwo_bytes_long_name_abcdef"), 2200},
            {QStringLiteral("per.cent"), 2100},
            {QStringLiteral("semi;colon"), 2050},
            {QStringLiteral("\"\\xF7\\xFF\\x80high\""), 1950}};
        const QList<int> ports{59963, 34354, 41589, 41855, 42293, 45442, 45432, 46648, 53093, 35806, 50112};
        // The qports run from 2001 to 2011 in list order. Each arg() searches the text filled in
        // so far, so a name containing something like "%2" would take the next value.
        for (int i = 0; i < players.size(); ++i)
            scenario += QStringLiteral("add %1 state=connecting lastmsg=%2 ip=127.0.0.1 port=%3 qport=%4\n")
                            .arg(players.at(i).first)
                            .arg(players.at(i).second)
                            .arg(ports.at(i))
                            .arg(2001 + i);
        QVERIFY2(sim->start(scenario), qPrintable(sim->errorString()));
        QFile capture(QStringLiteral(BRIMVALE_TEST_DATA "/rcon-status-edge-names.bin"));
        QVERIFY(capture.open(QIODevice::ReadOnly));
        QCOMPARE(rcon("status"), capture.readAll());
    }

    // kick ARG as the server reads it: digits (or nothing) are a slot, then a name, then
    // "all" and "allbots" once no one bears the name.
    void kickReadsSlotsAndAll()
    {
        sim = std::make_unique<SimServer>(QStringLiteral("pw"));
        QVERIFY(sim->start(QStringLiteral("add Zero num=0\nadd 7 num=1\nadd Bot num=2 bot=1\nadd all num=3\n"
                                          "add Seven num=7\nadd Bot2 num=8 bot=1\n")));
        // The reply contains a backslash and an n inside the quotes, then a real line end after
        // them.
        const auto kicked = [](const char *name) {
            return Prefix + "broadcast: print \"" + name + " was kicked\\n\"\n";
        };
        // Slot 7 holds Seven, and the player whose name is 7 sits in slot 1 and stays.
        QCOMPARE(rcon("kick \"7\""), kicked("Seven"));
        QCOMPARE(rcon("kick \"\""), kicked("Zero"));
        // The slot is empty now. The player named 7 is still there but is not tried, because
        // digits are read as a slot and nothing else.
        QCOMPARE(rcon("kick \"7\""), Prefix + "Bad client slot: 7\n");
        // A player bears this name, in another case, so he alone is kicked.
        QCOMPARE(rcon("kick ALL"), kicked("all"));
        // Both kicks come back in one datagram with a single prefix, so the second expected text
        // has its own cut off.
        QCOMPARE(rcon("kick allbots"), kicked("Bot") + kicked("Bot2").mid(Prefix.size()));
        QCOMPARE(sim->playerNames(), QStringList{QStringLiteral("7")});
        QVERIFY(sim->addPlayer(QStringLiteral("Late"), 40) >= 0);
        // Nobody is called "all" any more, so the word now means everyone, and the kicks follow
        // slot order: Late in 0, then 7 in 1.
        QCOMPARE(rcon("kick aLL"), kicked("Late") + kicked("7").mid(Prefix.size())); // Late took slot 0
        QCOMPARE(sim->playerCount(), 0);
    }

    void getStatusWithoutPassword()
    {
        const QList<QByteArray> reply = ask("getStatus");
        QCOMPARE(reply.size(), 1);
        // The number before each name is the ping, and the connecting player has 999. The zombie
        // in slot 5 is left out, although the status table lists it.
        QCOMPARE(reply.at(0),
                 QByteArray("\xFF\xFF\xFF\xFF\x01statusResponse\n"
                            "\\gamever\\1.11\\protocol\\8\\sv_hostname\\Loopback Test Server\\sv_maxclients\\20"
                            "\\g_gametype\\1\\mapname\\obj/obj_team2\\cheats\\0\\sv_floodProtect\\1\n"
                            "999 \"Some Name\"\n999 \"Joining\"\n80 \"AVeryLongPlayerName\"\n"));
    }

    void longOutputSplitAtAnyByte()
    {
        const QByteArray whole = rcon("status");
        QVERIFY(sim->setSplit(50));
        // Rounds up to whole datagrams. The table has 464 bytes after the prefix, so 513 / 50
        // gives 10.
        const int count = static_cast<int>((whole.size() - Prefix.size() + 49) / 50);
        QVERIFY(count > 2);
        const QList<QByteArray> parts = ask("rcon pw status", count);
        QCOMPARE(parts.size(), count);
        QByteArray joined;
        for (const QByteArray &part : parts) {
            QVERIFY(part.startsWith(Prefix));
            QVERIFY(part.size() <= Prefix.size() + 50);
            // Each part has its own prefix, and a cut may fall in the middle of a line, so the
            // parts have to be joined before the text can be read as lines.
            joined += part.mid(Prefix.size());
        }
        QCOMPARE(Prefix + joined, whole);
    }

    void consoleCommands_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("playersAfter");
        const QStringList all{QStringLiteral("Some Name"), QStringLiteral("Joining"), QString(),
                              QStringLiteral("AVeryLongPlayerName")};
        // Slot 3 comes first in the list. The zombie's empty name is counted among the players
        // too.
        QStringList withoutSome = all;
        withoutSome.removeFirst();
        QTest::addRow("clientkick") << QByteArray("rcon pw clientkick 3")
                                    << QByteArray("broadcast: print \"Some Name was kicked\\n\"\n") << withoutSome;
        QTest::addRow("clientkick, empty slot") << QByteArray("rcon pw clientkick 7") << QByteArray("Bad client slot: 7\n")
                                                << all;
        QTest::addRow("kick by quoted name") << QByteArray("rcon pw kick \"Some Name\"")
                                             << QByteArray("broadcast: print \"Some Name was kicked\\n\"\n") << withoutSome;
        QTest::addRow("kick, unknown name") << QByteArray("rcon pw kick Nobody")
                                            << QByteArray("Player Nobody is not on the server\n") << all;
        QTest::addRow("say") << QByteArray("rcon pw say [Brimvale]: hello") << QByteArray("console: [Brimvale]: hello\n")
                             << all;
        // The clientkick after the LF must not run, which the unchanged player list confirms.
        QTest::addRow("read up to LF, percent becomes a dot") << QByteArray("rcon pw say 100%\nclientkick 3")
                                                    << QByteArray("console: 100.\n") << all;
        // The password is compared with regard to case: "Pw" is refused, and the kick is not
        // carried out.
        QTest::addRow("bad password") << QByteArray("rcon Pw clientkick 3") << QByteArray("Bad rconpassword.\n") << all;
        // Each key is filled up to 20 characters before its value, so "gamever" is followed by 13
        // blanks.
        QTest::addRow("serverinfo") << QByteArray("rcon pw serverinfo")
                                    << QByteArray("Server info settings:\n"
                                                  "gamever             1.11\n"
                                                  "protocol            8\n"
                                                  "sv_hostname         Loopback Test Server\n"
                                                  "sv_maxclients       20\n"
                                                  "g_gametype          1\n"
                                                  "mapname             obj/obj_team2\n"
                                                  "cheats              0\n"
                                                  "sv_floodProtect     1\n")
                                    << all;
    }
    void consoleCommands()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, playersAfter);
        // init() runs before every row, so a kick in one row does not change the players of the
        // next.
        const QByteArray got = ask(request).value(0);
        QCOMPARE(got, Prefix + reply);
        QCOMPARE(sim->playerNames(), playersAfter);
    }

    void scriptedReplies()
    {
        QVERIFY(sim->setSilent(true));
        QVERIFY(ask("rcon pw status", 0).isEmpty());
        QVERIFY(sim->setSilent(false));
        QVERIFY(sim->dropNext(1));
        QVERIFY(ask("getStatus", 0).isEmpty());
        // The explicit length of 6 keeps the NUL byte, at which the array would otherwise end. Raw
        // bytes are sent as they are, whereas nextPrint() below has the prefix put in front.
        QVERIFY(sim->nextRaw(QByteArray("\x01\0junk", 6)));
        QCOMPARE(ask("rcon pw status"), QList<QByteArray>{QByteArray("\x01\0junk", 6)});
        QVERIFY(sim->nextPrint(QStringLiteral("map: \n")));
        QCOMPARE(ask("rcon pw status"), QList<QByteArray>{Prefix + "map: \n"});
        // Three rcon status requests and the dropped getStatus.
        QCOMPARE(sim->commands().size(), 4); // requests without an answer are logged too
        // Console text in place of a status response, once; rcon replies are not touched.
        QVERIFY(sim->statusPrint(QStringLiteral("Player 3 is not on the server\n")));
        // This request comes between setting the text and the status request, to show that it does
        // not use the text up.
        QCOMPARE(ask("rcon pw say x"), QList<QByteArray>{Prefix + "console: x\n"});
        QCOMPARE(ask("getstatus"), QList<QByteArray>{Prefix + "Player 3 is not on the server\n"});
        QVERIFY(ask("getstatus").value(0).startsWith("\xFF\xFF\xFF\xFF\x01statusResponse\n"));
    }

    void rateLimit()
    {
        QVERIFY(sim->setRateLimit(true));
        for (int i = 0; i < 10; ++i)
            send("getstatus");
        // Asking for 0 waits until all eleven requests are handled and returns every reply, those
        // to the loop above included.
        QCOMPARE(ask("rcon pw status", 0).size(), 10); // the eleventh is dropped
        // After more than a second the limit lets a request through again.
        QTest::qWait(1100);
        QCOMPARE(ask("rcon pw say again").size(), 1);
    }

    void controlLines()
    {
        QVERIFY(!sim->control(QStringLiteral("bogus")));
        QVERIFY(sim->errorString().contains(QStringLiteral("unknown control")));
        QVERIFY(!sim->control(QStringLiteral("set #3 ping=fast")));
        QVERIFY(!sim->removePlayer(99));
        // The name has an 8-bit character, a blank and quotes, so it must survive being passed to
        // the simulator as text. The slot returned is the lowest free one.
        const int slot = sim->addPlayer(QString::fromLatin1("Caf\xE9 \"Q\""), 120);
        QCOMPARE(slot, 0);
        QVERIFY(sim->renamePlayer(slot, QStringLiteral("Renamed")));
        QVERIFY(sim->setPing(slot, 333));
        QVERIFY(sim->setMap(QStringLiteral("dm/mohdm6")));
        QVERIFY(rcon("status").contains("map: dm/mohdm6\n"));
        QVERIFY(rcon("status").contains("  0     0  333 Renamed"));
        // The four of the scenario and the one added here.
        QCOMPARE(sim->playerCount(), 5);
        // The line after the delay is an ordinary control line, and it finds the player by the new
        // name.
        QVERIFY(sim->control(QStringLiteral("after 0.2 remove Renamed")));
        QTRY_COMPARE(sim->playerCount(), 4);
    }

    void timedScenarioSteps()
    {
        sim = std::make_unique<SimServer>(QStringLiteral("pw"));
        QVERIFY(sim->start(QStringLiteral("add Early\nat 0.3 map dm/later\nat 0.3 add \"Late Comer\"\n")));
        // Has to run within 0.3 s of the start, before the timed steps are due.
        QCOMPARE(sim->playerNames(), QStringList{QStringLiteral("Early")});
        // The map step stands before the add with the same time, so once the second name is there
        // the new map is expected to be in place.
        QTRY_COMPARE(sim->playerNames(), (QStringList{QStringLiteral("Early"), QStringLiteral("Late Comer")}));
        QVERIFY(rcon("status").contains("map: dm/later\n"));
    }

    void badScenarioRefused()
    {
        sim = std::make_unique<SimServer>(QStringLiteral("pw"));
        // One bad line refuses the whole scenario, even though the line before it is good.
        QVERIFY(!sim->start(QStringLiteral("add ok\nadd \"unterminated\n")));
    }

    void helpSaysHowToRunIt()
    {
        QProcess help;
        help.start(QStringLiteral(MOHAA_SIM_PATH), {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(5000));
        QCOMPARE(help.exitCode(), 0);
        const QByteArray text = help.readAllStandardOutput();
        // Covers options, control words and the scenario's timing form. A missing word is given as
        // the failure message.
        for (const char *word : {"--port", "--password", "--scenario", "--split", "--rate-limit", "nextraw", "foreign", "statusprint", "--table",
                                 "at SECS LINE", "127.0.0.1"})
            QVERIFY2(text.contains(word), word);
    }
};

QTEST_GUILESS_MAIN(TestMohaaSim)
#include "tst_mohaasim.moc"
