/*
 * Commands go out through the engine's transport to a simulated server, and the tests compare the
 * datagrams sent, the text shown, the log entries and the state left behind. The usual path is to
 * tell the queue a reply is expected, send, hold the reply window open and let events run until
 * the queue stops waiting; the reply has by then reached the output box. Tests that expect nothing
 * to happen first take in what is pending, so that silence means a datagram was ignored and not
 * merely late. The manual clock supplies the times in echoes and response times. The server and
 * the engine are shared members, made anew for every test function and data row.
 */
#include "SimServer.h"
#include "TestEngine.h"

#include "core/Latin1.h"
#include "link/Transport.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace {

// 11 bytes: four FF, one 01, then "print" and its line feed. Tests count with this size, so the
// literal and the length must change together.
const QByteArray Prefix("\xFF\xFF\xFF\xFF\x01print\n", 11);
const QString CrLf = QStringLiteral("\r\n");

// Latin-1 maps each byte to the character of the same number, so bytes from 0x80 up can be
// compared with the shown text without loss.
QString latin1(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

} // namespace

// The transport against the simulator over real loopback UDP.
class TestTransport : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimServer> sim;
    std::unique_ptr<TestEngine> te;

    // Sends Cmd and lets events run until the reply (any accepted arrival) is in. The reply
    // window stays open, as it does while the queue waits.
    void sendAndWait(const QString &Cmd, bool bShowText = false, bool bRconCmd = true)
    {
        (*te)->queue().expectReply();
        (*te)->transport().UDPClient_SendMessage(Cmd, bShowText, bRconCmd);
        (*te)->transport().holdReplyWindow();
        // A timeout makes the macro return from this helper and not from the calling test, which
        // then goes on to its own checks with the failure already recorded.
        QTRY_VERIFY_WITH_TIMEOUT(!(*te)->queue().waitingForReply(), 5000);
    }
    QString output() const { return (*te)->output().text(); }
    QString errLog() const { return te->readWorkFile(QStringLiteral("ErrLog.txt")); }

private slots:
    // Qt Test runs this before every test function and every data row, so counts of commands, log
    // texts and the output box start from nothing each time.
    void init()
    {
        sim = std::make_unique<SimServer>(QStringLiteral("pw"));
        QVERIFY2(sim->start(), qPrintable(sim->errorString()));
        te = std::make_unique<TestEngine>();
        QVERIFY(connectToSim(*te, *sim));
    }
    void cleanup()
    {
        // The engine goes first, so that its socket is gone before the server it talks to.
        te.reset();
        sim.reset();
    }

    void datagramBytes_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("Cmd");
        QTest::addColumn<bool>("rcon");
        QTest::addColumn<QByteArray>("expected");
        // 4 FF bytes, 1 byte 02, "rcon" 4, blank 1, "pw" 2, blank 1 and "status" 6 make 19.
        QTest::addRow("status, two-character password: 19 bytes")
            << QStringLiteral("pw") << QStringLiteral("status") << true << QByteArray("\xFF\xFF\xFF\xFF\x02rcon pw status");
        QTest::addRow("blanks around the password dropped")
            << QStringLiteral("  pw  ") << QStringLiteral("status") << true
            << QByteArray("\xFF\xFF\xFF\xFF\x02rcon pw status");
        QTest::addRow("inner blank kept") << QStringLiteral(" p w ") << QStringLiteral("status") << true
                                          << QByteArray("\xFF\xFF\xFF\xFF\x02rcon p w status");
        // Without rcon neither the word "rcon" nor the password goes out, although a password is
        // set.
        QTest::addRow("plain form: the command alone")
            << QStringLiteral("pw") << QStringLiteral("getStatus") << false << QByteArray("\xFF\xFF\xFF\xFF\x02getStatus");
        // Of the two blanks after "pw" one is the separator and one belongs to the command. Blanks
        // are dropped around the password but kept in the command, at its end too.
        QTest::addRow("command exactly as given")
            << QStringLiteral("pw") << QStringLiteral(" say  a ") << true
            << QByteArray("\xFF\xFF\xFF\xFF\x02rcon pw  say  a ");
    }
    void datagramBytes()
    {
        QFETCH(QString, password);
        QFETCH(QString, Cmd);
        QFETCH(bool, rcon);
        QFETCH(QByteArray, expected);
        (*te)->settings().Pwd = password;
        (*te)->transport().UDPClient_SendMessage(Cmd, false, rcon);
        // No reply is awaited here; the arrival at the server is what counts. The whole list is
        // compared, so a second datagram already received would fail the test as well.
        QVERIFY(sim->waitForCommands(1));
        QCOMPARE(sim->datagrams(), QList<QByteArray>{expected});
    }

    void echoAndReply()
    {
        te->clock.setTime(QTime(12, 34, 56));
        sendAndWait(QStringLiteral("say test"), true);
        // An 8-character command at an 8-character time of day: 17 '=' below the echo.
        QCOMPARE(output(), CrLf + "12:34:56>say test" + CrLf + QString(17, u'=') + CrLf + "console: test" + CrLf);
        QVERIFY((*te)->transport().gotReply());

        // Without bShowText the reply follows the earlier text directly, with no time, command or
        // '=' line between. The password must not show up in the box after either send.
        sendAndWait(QStringLiteral("say quiet"), false);
        QVERIFY(output().endsWith(QStringLiteral("=\r\nconsole: test\r\nconsole: quiet\r\n")));
        QVERIFY(!output().contains(QStringLiteral("pw")));
    }

    void replyText_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("shown");
        // Taking "^7" out of "^^77" leaves a caret and a 7, a new "^7". It stays because the
        // removal of one code does not look again at text it has already passed.
        QTest::addRow("a code made by another's removal stays") << Prefix + "^^77\n" << QStringLiteral("^7\r\n");
        // Here "^1" goes first and leaves "^7", which the later removal of "^7" then takes. The
        // two rows together fix the order: one pass per digit, with 1 before 7. A single combined
        // pass would leave "^7" here.
        QTest::addRow("a later digit's code made by removal goes") << Prefix + "^^17\n" << QStringLiteral("\r\n");
        QTest::addRow("every colour removed") << Prefix + "^1R^2e^3d^0^4^5^6^7\n" << QStringLiteral("Red\r\n");
        // Colour codes end at ^7. The text has no line feed, and none is added at its end.
        QTest::addRow("^8 ^9 ^a and a lone caret stay") << Prefix + "^8^9^a^" << QStringLiteral("^8^9^a^");
        // Each line feed becomes CR LF without a look at what stands before it, so "\r\n" turns
        // into "\r\r\n".
        QTest::addRow("carriage return before line feed") << Prefix + "a\r\nb\n" << QStringLiteral("a\r\r\nb\r\n");
        QTest::addRow("prefix removed wherever it occurs") << Prefix + "x" + Prefix + "y" << QStringLiteral("xy");
        // Removing the two whole prefixes leaves FF FF and FF FF 01 "print\n" side by side, which
        // reads as a prefix again. It must stay, as the search does not start over; just its line
        // feed is changed.
        QTest::addRow("a prefix the removal brings together stays")
            << Prefix + "\xFF\xFF" + Prefix + "\xFF\xFF\x01print\n" << latin1("\xFF\xFF\xFF\xFF\x01print\r\n");
        // The first 8 bytes of the prefix are the four FF, the 01 and "pri", too little to match.
        QTest::addRow("a prefix cut short stays") << Prefix + Prefix.left(8) + "\n" << latin1("\xFF\xFF\xFF\xFF\x01pri\r\n");
        // The lengths are given because the text starts with a NUL, at which a constructor without
        // a length would stop. The expected text is one longer, 7 for 6, for the added carriage
        // return.
        QTest::addRow("NUL and 0x80-0xFF unchanged")
            << Prefix + QByteArray("\0a\x80\xE9\xFF\n", 6) << latin1(QByteArray("\0a\x80\xE9\xFF\r\n", 7));
    }
    void replyText()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, shown);
        // The simulator answers the next command with these bytes in place of its own reply.
        QVERIFY(sim->nextRaw(datagram));
        sendAndWait(QStringLiteral("status"));
        QCOMPARE(output(), shown);
        QVERIFY((*te)->transport().gotReply());
    }

    // What has not the form of a reply to the command (no four FF bytes, or another word after
    // them) is no reply: not shown, not logged, and the wait goes on; a note says how much came.
    void junkIsNoReply_data()
    {
        // Every junk datagram contains the word JUNK, by which the test can tell whether any of
        // its text leaked into the log.
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<bool>("rcon");
        QTest::addColumn<QByteArray>("junk");
        QTest::addRow("no prefix") << QStringLiteral("status") << true << QByteArray("JUNK\xFF");
        QTest::addRow("a status response to rcon") << QStringLiteral("status") << true
                                                   << QByteArray("\xFF\xFF\xFF\xFF\x01statusResponse\nJUNK\n");
        // Which word counts as a reply depends on how the command was sent: "print" answers rcon,
        // while the plain getStatus does not accept it.
        QTest::addRow("print to getStatus") << QStringLiteral("getStatus") << false << Prefix + "JUNK\n";
        QTest::addRow("binary") << QStringLiteral("status") << true << QByteArray(8000, '\x80') + "JUNK";
    }
    void junkIsNoReply()
    {
        QFETCH(QString, cmd);
        QFETCH(bool, rcon);
        QFETCH(QByteArray, junk);
        (*te)->settings().SaveLog = true;
        (*te)->serverLog().OpenServerLog();
        QVERIFY(sim->nextRaw(junk));
        (*te)->queue().expectReply();
        (*te)->transport().UDPClient_SendMessage(cmd, false, rcon);
        (*te)->transport().holdReplyWindow();
        // The server must have answered and the engine must have taken the datagram in before the
        // checks below; otherwise they would pass simply because nothing had arrived yet.
        QVERIFY(sim->waitUntilHandled(1));
        QVERIFY(takeInPending(*te));
        QVERIFY((*te)->queue().waitingForReply());
        QCOMPARE(output(), QString());
        (*te)->transport().endReplyWindow();
        (*te)->serverLog().closeWithoutSummary();
        const QString log = te->readWorkFile(QStringLiteral("servlog.txt"));
        // The note carries the size of the datagram as received: 5 bytes for "JUNK" and one FF,
        // 8004 for the binary row. It is read after the reply window has ended and the log is
        // closed.
        QVERIFY2(log.contains(QStringLiteral("\r\nIgnored 1 datagrams (%1 bytes) from the server's address that were no "
                                             "reply to %2\r\n").arg(junk.size()).arg(cmd)),
                 qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("JUNK")));
    }

    void emptyArrival_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addRow("one byte") << QByteArray("x");
        QTest::addRow("no bytes") << QByteArray();
    }
    // An arrival of one byte or none differs from junk: it ends the wait and shows "(no
    // connection)", yet does not count as a reply. The first exchange is there because the
    // transport takes nothing in before it has sent something.
    void emptyArrival()
    {
        QFETCH(QByteArray, datagram);
        sendAndWait(QStringLiteral("status"));
        // A made-up caption: if the arrival were timed, it would be overwritten and the comparison
        // below would fail.
        te->view.responseTime = QStringLiteral("123 ms");
        (*te)->output().clear();
        (*te)->queue().expectReply();
        QVERIFY(sim->sendRaw(datagram));
        QTRY_VERIFY(!(*te)->queue().waitingForReply());
        QCOMPARE(output(), QStringLiteral("(no connection)\r\n"));
        QVERIFY(!(*te)->transport().gotReply());
        QCOMPARE(te->view.responseTime, QStringLiteral("123 ms"));
    }

    void foreignDatagramsIgnored()
    {
        // Before any send nothing is taken in, whatever it looks like.
        QUdpSocket stranger;
        // Bound to loopback on a free port, so it shares the server's address but not its port.
        QVERIFY(stranger.bind(QHostAddress::LocalHost, 0));
        stranger.writeDatagram(Prefix + "early\n", QHostAddress::LocalHost, (*te)->transport().localPort());
        QVERIFY(takeInPending(*te));
        QCOMPARE(output(), QString());

        // From here on the transport listens, so what is ignored below is ignored for its sender.
        // The reply to this send is then forgotten, or gotReply() would still be true from it.
        sendAndWait(QStringLiteral("say hi"));
        const QString before = output();
        (*te)->queue().expectReply();
        (*te)->transport().forgetReply();
        te->view.responseTime = QStringLiteral("1 ms");
        QVERIFY(sim->sendForeign(QStringLiteral("intruder\n"))); // same address, another port
        stranger.writeDatagram(Prefix + "stranger\n", QHostAddress::LocalHost, (*te)->transport().localPort());
        QVERIFY(takeInPending(*te));
        QCOMPARE(output(), before);
        QVERIFY((*te)->queue().waitingForReply());
        QVERIFY(!(*te)->transport().gotReply());
        QCOMPARE(te->view.responseTime, QStringLiteral("1 ms"));

        // The wait that the foreign datagrams left open is ended by the real server. Its line
        // directly follows the earlier text, so nothing of theirs was shown late either.
        QVERIFY(sim->sendPrint(QStringLiteral("server\n")));
        QTRY_VERIFY(!(*te)->queue().waitingForReply());
        QCOMPARE(output(), before + "server\r\n");
    }

    void responseTime_data()
    {
        QTest::addColumn<QDateTime>("sent");
        QTest::addColumn<QDateTime>("arrived");
        QTest::addColumn<QString>("caption");
        const QDate day(2026, 12, 18);
        QTest::addRow("quarter second") << QDateTime(day, QTime(12, 0)) << QDateTime(day, QTime(12, 0, 0, 250))
                                        << QStringLiteral("250 ms");
        // 100 ms before midnight and 150 ms after it make 250. The date has to take part; times of
        // day alone would give a negative span.
        QTest::addRow("across midnight") << QDateTime(day, QTime(23, 59, 59, 900))
                                         << QDateTime(day.addDays(1), QTime(0, 0, 0, 150)) << QStringLiteral("250 ms");
        // 32 s and 767 ms are 32767 ms, the largest signed 16-bit value and the last one shown as
        // a plain number. The 40000 ms of the next row are shown as ">32767 ms".
        QTest::addRow("largest shown") << QDateTime(day, QTime(12, 0)) << QDateTime(day, QTime(12, 0, 32, 767))
                                       << QStringLiteral("32767 ms");
        QTest::addRow("beyond 16 bits") << QDateTime(day, QTime(12, 0)) << QDateTime(day, QTime(12, 0, 40))
                                        << QStringLiteral(">32767 ms");
    }
    void responseTime()
    {
        QFETCH(QDateTime, sent);
        QFETCH(QDateTime, arrived);
        QFETCH(QString, caption);
        QVERIFY(sim->setReplyDelay(100)); // the clock moves on before the reply is taken in
        te->clock.set(sent);
        (*te)->queue().expectReply();
        (*te)->transport().UDPClient_SendMessage(QStringLiteral("status"), false, true);
        (*te)->transport().holdReplyWindow();
        // No event runs between the send and this line, so the reply is stamped with the row's
        // arrival time. The caption then depends on the two set times and not on the real delay.
        te->clock.set(arrived);
        QTRY_VERIFY(!(*te)->queue().waitingForReply());
        QCOMPARE(te->view.responseTime, caption);
    }

    void serverLog_data()
    {
        QTest::addColumn<bool>("brief");
        QTest::addColumn<QString>("entries");
        // 8 characters of time, the '>' and the 5 of "say x" give 14 '='.
        const QString echo = "12:00:00>say x" + CrLf + QString(14, u'=') + CrLf;
        // In both forms an entry is followed by two line ends. The echo and the reply bring one of
        // their own as well, hence three in a row after each.
        QTest::addRow("full log: echo and reply") << false << echo + CrLf + CrLf + "console: x" + CrLf + CrLf + CrLf;
        QTest::addRow("brief log: bare command, no reply") << true << QStringLiteral("say x") + CrLf + CrLf;
    }
    void serverLog()
    {
        QFETCH(bool, brief);
        QFETCH(QString, entries);
        (*te)->settings().SaveLog = true;
        (*te)->settings().LogBrief = brief;
        (*te)->serverLog().OpenServerLog();
        // Read before anything is sent, so that its length marks where the entries begin and the
        // comparison need not know the header's text.
        const QString header = te->readWorkFile(QStringLiteral("servlog.txt"));
        sendAndWait(QStringLiteral("say x"), true);
        (*te)->serverLog().closeWithoutSummary();
        const QString log = te->readWorkFile(QStringLiteral("servlog.txt"));
        QCOMPARE(log.mid(header.size()), entries);
        QVERIFY(!log.contains(QStringLiteral("pw")));
    }

    void largestDatagramThenBound()
    {
        // 65507 bytes, the most one IPv4 datagram carries.
        QByteArray text;
        // Numbered rows make a lost, repeated or swapped stretch visible in the comparison.
        for (int i = 0; text.size() < 65507 - Prefix.size(); ++i)
            text += "row " + QByteArray::number(i) + '\n';
        // The last row may overshoot. Cut to 65496 bytes, the text and the 11 of the prefix make
        // exactly 65507; one byte more could not be sent over IPv4.
        text.truncate(65507 - Prefix.size());
        QVERIFY(sim->nextRaw(Prefix + text));
        sendAndWait(QStringLiteral("status"));
        QCOMPARE(output(), latin1(text).replace(u'\n', CrLf));
        // More than the bound: the next reply starts the box afresh.
        sendAndWait(QStringLiteral("say next"));
        QCOMPARE(output(), QStringLiteral("console: next\r\n"));
    }

    void sendFaults_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("description");
        // The whole text must be a number; the leading 12 is not taken as the port.
        QTest::addRow("port box not a number") << QStringLiteral("127.0.0.1") << QStringLiteral("12x03")
                                               << QStringLiteral("Not a port number: 12x03");
        QTest::addRow("port box empty") << QStringLiteral("127.0.0.1") << QString() << QStringLiteral("Not a port number: ");
        // Above 65535, the highest port. It has to be refused, since cut to 16 bits it would
        // become 4464 and go to some other port.
        QTest::addRow("port out of range") << QStringLiteral("127.0.0.1") << QStringLiteral("70000")
                                           << QStringLiteral("Not a port number: 70000");
        QTest::addRow("untouched default address") << QStringLiteral("000.000.000.000") << QStringLiteral("*")
                                                   << QStringLiteral("Host not found: 000.000.000.000");
        QTest::addRow("empty host") << QStringLiteral("   ") << QStringLiteral("*") << QStringLiteral("Host not found: ");
    }
    void sendFaults()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, description);
        (*te)->settings().Host = host;
        if (port != QStringLiteral("*")) // "*": the simulator's port
            (*te)->transport().setServerPort(port);
        (*te)->transport().UDPClient_SendMessage(QStringLiteral("status"), true, true);
        // A failed send is logged before UDPClient_SendMessage returns, so the file can be read
        // without running events.
        const QString log = errLog();
        QVERIFY2(log.contains(QStringLiteral("] - Error 126: ") + description), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("\tAppMsg: Error sending via UDP (UDPClient_SendMessage)\"")));
        QVERIFY(te->endedWith.isEmpty());
        // A fault is recorded in the error log alone: the program neither ends nor stops at a
        // message box.
        QVERIFY(te->dialogs.messages.isEmpty());
        // The routine goes on after the failed send: the echo is shown.
        QVERIFY(output().endsWith(QStringLiteral(">status\r\n===============\r\n")));

        // Operation goes on: with the server's address and port back, the next send gets through.
        (*te)->settings().Host = QStringLiteral("127.0.0.1");
        (*te)->transport().setServerPort(QString::number(sim->port()));
        sendAndWait(QStringLiteral("say back"));
        // The server has seen this one command, so the failed "status" did not reach it.
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("say back")});
    }

    // A name is looked up in the background, once however many sends wait for it; sends fail
    // while it is looked up and once it is not found, and nothing goes anywhere. The lookups
    // are answered by the test.
    void unresolvableHostName()
    {
        // Lookups now stay unanswered until answerAll(), which lets the test send while one is
        // still open. Names under .invalid are reserved and never exist in the public DNS.
        te->hostLookup.hold = true;
        QSignalSpy answered(&(*te)->transport(), &Transport::hostLookupFinished);
        (*te)->settings().Host = QStringLiteral(" brimvale-test.invalid ");
        (*te)->transport().UDPClient_SendMessage(QStringLiteral("status"), false, true);
        QVERIFY(errLog().contains(QStringLiteral("Error 126: Still looking up the address of brimvale-test.invalid")));
        (*te)->transport().UDPClient_SendMessage(QStringLiteral("status"), false, true);
        // Two sends, one question. The blanks around the host are already gone in the name that is
        // looked up.
        QCOMPARE(te->hostLookup.asked, QStringList{QStringLiteral("brimvale-test.invalid")});
        QCOMPARE(answered.count(), 0);

        te->hostLookup.answerAll();
        QCOMPARE(answered.count(), 1);
        QVERIFY(!(*te)->transport().hostResolved());
        (*te)->transport().UDPClient_SendMessage(QStringLiteral("status"), false, true);
        QVERIFY(errLog().contains(QStringLiteral("Error 126: Host not found: brimvale-test.invalid")));
        QVERIFY(te->endedWith.isEmpty());
        // A name server that failed may answer next time: asked again, for the next send.
        QCOMPARE(te->hostLookup.asked, QStringList(2, QStringLiteral("brimvale-test.invalid")));
        // The third send failed on the known answer and also started a new lookup, which is still
        // open when the host changes below.
        QCOMPARE(te->hostLookup.pending(), 1);

        // Back on the simulator's address: the first thing it receives is what is sent now.
        (*te)->settings().Host = QStringLiteral("127.0.0.1");
        // Had one of the earlier "status" commands gone out to the simulator, it would stand
        // before the marker in the list.
        QVERIFY(sendMarker(*te, *sim));
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("say marker")});
    }

    void hostNameResolved()
    {
        QSignalSpy answered(&(*te)->transport(), &Transport::hostLookupFinished);
        (*te)->settings().Host = QStringLiteral("localhost");
        (*te)->transport().resolveHost();
        // The spy's wait() counts only signals that come after it is called. The answer must
        // therefore arrive through the event loop; a signal sent from inside resolveHost() would
        // let this run into its 10 seconds.
        QVERIFY(answered.wait(10000));
        QVERIFY((*te)->transport().hostResolved());
        sendAndWait(QStringLiteral("say found"));
        QCOMPARE(output(), QStringLiteral("console: found\r\n"));
        QCOMPARE(errLog(), QString());
    }

    // Local port 0 takes any free port, which a stranger cannot know beforehand.
    void anyFreeLocalPort()
    {
        QVERIFY((*te)->transport().bind(0));
        // The system picks the port, and localPort() must tell the picked one, not the 0 that was
        // asked for. The reply below shows that the server answers to it.
        QVERIFY((*te)->transport().localPort() != 0);
        sendAndWait(QStringLiteral("say free"));
        QCOMPARE(output(), QStringLiteral("console: free\r\n"));
    }

    // Bound to loopback while the server is on this machine, to every interface otherwise, on
    // the same port; back on loopback, replies come in as before. Whether the port is taken on
    // another loopback address shows which. (Nothing is sent to the other server, and with no
    // port in the box the socket is not connected to it, which would narrow its address.)
    void boundWhereTheServerIs()
    {
        const quint16 port = (*te)->transport().localPort();
        const auto takenOnAnotherAddress = [port] {
            QUdpSocket probe;
            return !probe.bind(QHostAddress(QStringLiteral("127.0.0.2")), port, QAbstractSocket::DontShareAddress);
        };
        QVERIFY(!takenOnAnotherAddress());
        const QString serverPort = (*te)->transport().serverPort();
        (*te)->transport().setServerPort(QString());
        (*te)->settings().Host = QStringLiteral("10.255.255.1");
        (*te)->transport().resolveHost();
        QVERIFY(takenOnAnotherAddress());
        (*te)->transport().setServerPort(serverPort);
        QCOMPARE((*te)->transport().localPort(), port);
        (*te)->settings().Host = QStringLiteral("127.0.0.1");
        (*te)->transport().resolveHost();
        QVERIFY(!takenOnAnotherAddress());
        QCOMPARE((*te)->transport().localPort(), port);
        sendAndWait(QStringLiteral("say back"));
        QCOMPARE(output(), QStringLiteral("console: back\r\n"));
    }

    // Another server port: the socket follows it, and the old server is no longer heard.
    void followsAnotherServerPort()
    {
        // An exchange with the first server shows that it is heard to begin with, so its silence
        // later is due to the new port.
        sendAndWait(QStringLiteral("say one"));
        SimServer other(QStringLiteral("pw"));
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        (*te)->transport().setServerPort(QString::number(other.port()));
        sendAndWait(QStringLiteral("say two"));
        // The old server sends first. When the new server's line has appeared, the old one's had
        // its chance, and the exact comparison below shows that it was not taken in.
        QVERIFY(sim->sendPrint(QStringLiteral("old server\n")));
        QVERIFY(other.sendPrint(QStringLiteral("new server\n")));
        QTRY_VERIFY(output().endsWith(QStringLiteral("new server\r\n")));
        QCOMPARE(output(), QStringLiteral("console: one\r\nconsole: two\r\nnew server\r\n"));
    }

    // Nothing listens on the server's port (a server restarting): the connected socket hears
    // of it through the system, and that report must not fail the next send.
    void serverPortClosed()
    {
        // Binding and closing a probe yields a port number that was free a moment ago, on which
        // nothing listens now.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 closedPort = probe.localPort();
        probe.close();
        (*te)->transport().setServerPort(QString::number(closedPort));
        for (int i = 0; i < 3; ++i) {
            (*te)->transport().UDPClient_SendMessage(QStringLiteral("status"), false, true);
            // qSleep() runs no events, unlike qWait(). The refusal of one send is thus still
            // waiting on the socket when the next send is made, so the second and third sends are
            // the ones that meet it.
            QTest::qSleep(50); // the refusal comes back while no event runs
        }
        // An empty error log means that none of the three sends was taken for a fault. The same
        // socket then works with the real server again.
        QCOMPARE(errLog(), QString());
        (*te)->transport().setServerPort(QString::number(sim->port()));
        sendAndWait(QStringLiteral("say up"));
        QCOMPARE(output(), QStringLiteral("console: up\r\n"));
    }

    // Sending on a closed socket is treated like a bad host or port: an entry in the error log,
    // and the program goes on.
    void closedSocketIsSendFault()
    {
        (*te)->transport().close();
        QVERIFY((*te)->transport().isClosed());
        (*te)->transport().UDPClient_SendMessage(QStringLiteral("status"), false, true);
        QVERIFY(errLog().contains(QStringLiteral("Error 126: The UDP socket is not bound")));
        QVERIFY(te->endedWith.isEmpty());
    }
};

// Runs the tests with an event loop but without a GUI, so no display is needed. The .moc include
// after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
