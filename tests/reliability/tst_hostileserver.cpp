#include "SimRun.h"

#include "../state/StatusText.h"

#include <QFile>
#include <QLocale>
#include <QTest>

using namespace StatusText;

namespace {

const QByteArray Prefix("\xFF\xFF\xFF\xFF\x01print\n", 11);
const QString Status = QStringLiteral("status");

// Bytes of a literal, NULs included.
template <qsizetype N>
QByteArray raw(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

SimPlayerSpec player(const QString &name, int num)
{
    SimPlayerSpec p;
    p.name = name;
    p.num = num;
    return p;
}

QString scenarioOf(const QStringList &lines) { return lines.join(u'\n') + u'\n'; }

// One datagram per command, nothing after the command, and a name's quotes only as the pair
// around a kick by name.
QString datagramFault(const SimServer &sim)
{
    for (const QByteArray &d : sim.datagrams()) {
        const QByteArray text = d.mid(5);
        if (text.contains('\n') || text.contains('\r') || text.contains(';'))
            return QString::fromLatin1(d.toPercentEncoding());
        const qsizetype quotes = text.count('"');
        if (quotes != 0 && !(quotes == 2 && text.contains(" kick \"") && text.endsWith('"')))
            return QString::fromLatin1(d.toPercentEncoding());
    }
    return {};
}

} // namespace

// End to end against the simulator, with servers that lie, break and fall silent. Whatever
// comes back, the engine keeps running, records no fault and sends only what the rules meant.
class TestHostileServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // A reply table planted into the wait for the real reply, the moment the request arrives.
    // From another port it is ignored; the same text from the server's port is read. The real
    // reply goes out only after the planted one, and it is read: so the planted one too came
    // inside the wait.
    void datagramFromAnotherPort_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("roster");
        QTest::addRow("from another port: ignored") << QStringLiteral("foreign") << QStringList{Status}
                                                    << QStringLiteral("Bob");
        QTest::addRow("from the server's port: read")
            << QStringLiteral("print")
            << QStringList{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                           QStringLiteral("clientkick 7")}
            << QStringLiteral("Cheater");
    }
    void datagramFromAnotherPort()
    {
        QFETCH(QString, verb);
        QFETCH(QStringList, expected);
        QFETCH(QString, roster);
        CheaterBannedRun r;
        QVERIFY2(r.start(QStringLiteral("add Bob num=0\ndrop 1\n"), 1.0), qPrintable(r.sim.errorString()));
        const QString planted = statusReply(QStringLiteral("dm/mohdm1"),
                                            {fullRow(7, QStringLiteral("Cheater"), QStringLiteral("10.9.9.9:12203"))});
        const QString real = statusReply(QStringLiteral("dm/mohdm1"),
                                         {fullRow(0, QStringLiteral("Bob"), QStringLiteral("10.0.0.1:12203"))});
        bool plantedOk = false;
        bool plantedOnce = false;
        // Inside the first wait after the request reached the simulator.
        r.t.paced.settled = [&] {
            if (plantedOnce || r.sim.commands().isEmpty())
                return;
            plantedOnce = true;
            plantedOk = r.sim.control(verb + u' ' + SimServer::quote(planted))
                && r.sim.control(QStringLiteral("print ") + SimServer::quote(real));
        };
        r.check();
        QVERIFY2(plantedOk, qPrintable(r.sim.errorString()));
        QCOMPARE(r.received(), expected);
        QCOMPARE(r.t->server().PlayerCount, 1);
        QCOMPARE(r.t->server().Players[1].Name, roster);
        QCOMPARE(r.outputCount(QStringLiteral("10.9.9.9")), verb == QStringLiteral("foreign") ? 0 : 1);
        QCOMPARE(r.outputCount(QStringLiteral("10.0.0.1")), 1);
        QCOMPARE(r.trouble(), QString());
    }

    // A table forged with the server's address and port, naming banned players on the real
    // players' slots. Between commands nothing is taken in at all; inside the wait, after the
    // real reply, it is shown but never read: the reply is read from the request's echo on.
    void forgedTableFromTheServersPort_data()
    {
        QTest::addColumn<bool>("betweenCommands");
        QTest::addRow("between commands") << true;
        QTest::addRow("after the reply, inside its wait") << false;
    }
    void forgedTableFromTheServersPort()
    {
        QFETCH(bool, betweenCommands);
        const QStringList names{"Ann", "Bob", "Cid", "Dee"};
        QStringList lines;
        QStringList realRows;
        QStringList forgedRows;
        for (int i = 0; i < names.size(); ++i) {
            lines << QStringLiteral("add %1 num=%2 ip=10.0.0.%3 port=12203").arg(names.at(i)).arg(i).arg(i + 1);
            realRows << fullRow(i, names.at(i), QStringLiteral("10.0.0.%1:12203").arg(i + 1));
            forgedRows << fullRow(i, QStringLiteral("Cheater"), QStringLiteral("10.6.6.%1:12203").arg(i + 1));
        }
        CheaterBannedRun r;
        QVERIFY2(r.start(scenarioOf(lines)), qPrintable(r.sim.errorString()));
        r.openLog();
        r.t->settings().KickBanned = true;
        r.t->settings().BanFor = 100; // every kick bans: a forged row would reach bannedIP.txt
        r.check();
        QCOMPARE(r.received(), QStringList{Status});

        const QString forged = QStringLiteral("status\n") + statusReply(QStringLiteral("dm/forged"), forgedRows);
        if (betweenCommands) {
            QVERIFY(r.sim.sendPrint(forged));
        } else {
            // The real reply and the forged table as two datagrams answering the one request.
            const QString real = statusReply(QStringLiteral("dm/mohdm1"), realRows);
            QVERIFY(r.sim.setSplit(int(real.size())));
            QVERIFY(r.sim.nextPrint(real + forged));
        }
        r.check();
        QCOMPARE(r.received(), QStringList{Status});
        QCOMPARE(r.t->server().PlayerCount, 4);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(r.t->server().Players[i + 1].Name, names.at(i));
        QCOMPARE(r.t->stats().map, QStringLiteral("dm/mohdm1"));
        QVERIFY(!QFile::exists(r.t.workFile(QStringLiteral("bannedIP.txt")))
                || !r.t.readWorkFile(QStringLiteral("bannedIP.txt")).contains(QStringLiteral("10.6.6.")));
        const int shown = betweenCommands ? 0 : 1;
        QCOMPARE(r.outputCount(QStringLiteral("dm/forged")), shown);
        QCOMPARE(int(r.t.readWorkFile(QStringLiteral("servlog.txt")).count(QStringLiteral("dm/forged"))), shown);
        QCOMPARE(r.trouble(), QString());
    }

    // Names with NUL bytes and bytes 0x80-0xFF are read, matched and sent back byte for byte;
    // a reply of nothing but such bytes changes nothing.
    void nulAndHighBytes()
    {
        CheaterBannedRun r;
        QVERIFY2(r.start(QStringLiteral("add \"J\\xE9r\\xF4me\\xFF\" num=0\nadd \"Ch\\xE9\\0ter\" num=1\n")),
                 qPrintable(r.sim.errorString()));
        const QString banned = QString::fromLatin1("Ch\xE9\0ter", 7);
        r.list(QStringLiteral("banned.txt"), raw("\r\nCH\xC9\0TER\r\n"));
        QCOMPARE(r.t->lists().BannedNames, QStringList{QString::fromLatin1("CH\xC9\0TER", 7)});
        r.check();
        QCOMPARE(r.t->server().Players[1].Name, QString::fromLatin1("J\xE9r\xF4me\xFF"));
        QCOMPARE(r.t->server().Players[2].Name, banned);
        // The server reads a command only up to a NUL: its log shows the notice cut there.
        QCOMPARE(r.received(), (QStringList{Status, QString::fromLatin1("say [Brimvale]: Kicked Ch\xE9"),
                                            QStringLiteral("clientkick 1")}));
        const QList<QByteArray> sent = r.sim.datagrams();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(1), raw("\xFF\xFF\xFF\xFF\x02rcon secret say [Brimvale]: Kicked Ch\xE9\0ter for banned name."));
        QCOMPARE(r.sim.playerNames(), QStringList{QString::fromLatin1("J\xE9r\xF4me\xFF")});

        QByteArray noise = Prefix;
        for (int round = 0; round < 4; ++round)
            for (int b = 0; b < 256; ++b)
                noise.append(static_cast<char>(b));
        QVERIFY(r.sim.nextRaw(noise));
        r.check();
        QCOMPARE(r.received(), QStringList{Status});
        QCOMPARE(r.t->server().PlayerCount, 2);
        QVERIFY(r.t->output().text().contains(QString::fromLatin1("\xFD\xFE\xFF")));
        QCOMPARE(r.trouble(), QString());
    }

    // The largest datagram UDP carries, all table: the first 256 rows are read, the rest
    // dropped; the next check reads the server as usual again.
    void largestDatagram()
    {
        CheaterBannedRun r;
        QVERIFY2(r.start(QStringLiteral("add Bob num=0\n")), qPrintable(r.sim.errorString()));
        QString table = QStringLiteral("map: dm/mohdm1\n") + Header + u'\n' + Separator + u'\n';
        for (int i = 0; table.size() < 65400; ++i) {
            const QString name = i == 10 || i == 600 ? QStringLiteral("Cheater") : QStringLiteral("P%1").arg(i);
            table += fullRow(i, name, QStringLiteral("10.1.%1.%2:12203").arg(i / 200).arg(i % 200)) + u'\n';
        }
        QByteArray datagram = Prefix + bytes(table);
        datagram.append(65507 - datagram.size(), '\n');
        QCOMPARE(datagram.size(), 65507);
        QVERIFY(r.sim.nextRaw(datagram));
        r.check();
        QCOMPARE(r.received(), (QStringList{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 10")}));
        QCOMPARE(r.t->server().ScanCount, 256);
        QCOMPARE(r.t->server().PlayerCount, 256);
        QCOMPARE(r.t->server().Players[256].Name, QStringLiteral("P255"));

        QCOMPARE(r.sim.addPlayer(player(QStringLiteral("Cheater"), 3)), 3);
        // A check interval later, so the name is no longer one kicked a moment ago.
        r.t.clock.advanceSecs(20);
        r.check();
        QCOMPARE(r.received(), (QStringList{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 3")}));
        QCOMPARE(r.t->server().PlayerCount, 2);
        QCOMPARE(r.trouble(), QString());
    }

    // 300 players: the reply comes in several datagrams cut in the middle of rows; the roster
    // holds the first 256 and the banned player among them is kicked, the one beyond is not seen.
    void threeHundredRows()
    {
        QStringList lines;
        for (int i = 0; i < 300; ++i) {
            const QString name = i == 120 || i == 280 ? QStringLiteral("Cheater") : QStringLiteral("Player%1").arg(i);
            lines << QStringLiteral("add %1 num=%2").arg(SimServer::quote(name)).arg(i);
        }
        CheaterBannedRun r;
        QVERIFY2(r.start(scenarioOf(lines)), qPrintable(r.sim.errorString()));
        r.check();
        QCOMPARE(r.received(), (QStringList{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 120")}));
        QCOMPARE(r.t->server().PlayerCount, 256);
        QCOMPARE(r.t->server().Players[256].Name, QStringLiteral("Player255"));
        QCOMPARE(r.sim.playerCount(), 299);
        QCOMPARE(r.trouble(), QString());
    }

    // Replies no real server sends; each row is taken for what its fields say or left out.
    void malformedTables_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("players");
        const QString map = QStringLiteral("dm/mohdm1");
        const QString bob = fullRow(0, QStringLiteral("Bob"), QStringLiteral("10.0.0.1:12203"));
        const QString cheater = fullRow(2, QStringLiteral("Cheater"), QStringLiteral("10.0.0.3:12203"));
        const QStringList kicked{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                                 QStringLiteral("clientkick 2")};
        QTest::addRow("rows lacking a field left out")
            << statusReply(map, {bob, QStringLiteral("  1     0   50 Cheater"), QStringLiteral("x"), cheater}) << kicked << 2;
        QString notANumber = cheater;
        notANumber.replace(0, 3, QStringLiteral("abc"));
        QTest::addRow("client number not a number")
            << statusReply(map, {bob, notANumber})
            << QStringList{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                           QStringLiteral("clientkick abc")}
            << 2;
        // One field where a row has seven at least: no player.
        QTest::addRow("a row of nothing but 0xFF") << statusReply(map, {bob, QString(72, QChar(0xFF))}) << QStringList{Status}
                                                << 1;
        QTest::addRow("rows without the table header")
            << (QStringLiteral("map: dm/mohdm1\n") + bob + u'\n' + cheater + QStringLiteral("\n\n")) << QStringList{Status} << 0;
        QTest::addRow("cut in a row, the rest never comes")
            << (statusReply(map, {bob}).chopped(1) + cheater.left(30)) << QStringList{Status} << 1;
        QTest::addRow("a table header one dash too long")
            << statusReply(map, {bob, cheater}).replace(Separator, Separator + u'-')
            << QStringList{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                           QStringLiteral("clientkick 2")}
            << 2;
    }
    void malformedTables()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, expected);
        QFETCH(int, players);
        CheaterBannedRun r;
        QVERIFY2(r.start({}), qPrintable(r.sim.errorString()));
        QVERIFY(r.sim.nextPrint(reply));
        r.check();
        QCOMPARE(r.received(), expected);
        QCOMPARE(r.t->server().PlayerCount, players);
        QCOMPARE(r.trouble(), QString());
    }

    // Every 37 bytes a new datagram, wherever it falls: the text is whole again in the output.
    void replyCutAcrossDatagrams()
    {
        CheaterBannedRun r;
        QVERIFY2(r.start(QStringLiteral("add Bob num=0\nadd Cheater num=1\n"), 0.1, {QStringLiteral("--split"), QStringLiteral("37")}),
                 qPrintable(r.sim.errorString()));
        r.check();
        QCOMPARE(r.received(), (QStringList{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 1")}));
        QCOMPARE(r.t->server().PlayerCount, 2);
        QCOMPARE(r.t->server().Players[2].IP, QStringLiteral("10.0.0.11"));
        QCOMPARE(r.trouble(), QString());
    }

    // Three checks without an answer: each says so and enforces nothing; the first check after
    // the server is back kicks the player who came in meanwhile.
    void serverFallsSilentAndComesBack()
    {
        CheaterBannedRun r;
        QVERIFY2(r.start(QStringLiteral("add Bob num=0\n")), qPrintable(r.sim.errorString()));
        r.openLog();
        r.check();
        QCOMPARE(r.received(), QStringList{Status});
        QVERIFY(r.sim.setSilent(true));
        QCOMPARE(r.sim.addPlayer(player(QStringLiteral("Cheater"), 1)), 1);
        for (int i = 0; i < 3; ++i)
            r.check();
        QCOMPARE(r.received(), (QStringList{Status, Status, Status}));
        QCOMPARE(r.outputCount(QStringLiteral("Warning: SendCommands timed out.\r\n")), 3);
        const QString log = r.t.readWorkFile(QStringLiteral("servlog.txt"));
        QCOMPARE(log.count(QStringLiteral("Error: SendCommands timed out waiting for response. Couldn't send status")), 3);
        QCOMPARE(log.count(QStringLiteral("...couldn't get good status for TK check.")), 3);
        QCOMPARE(r.t->server().PlayerCount, 1);

        QVERIFY(r.sim.setSilent(false));
        r.check();
        QCOMPARE(r.received(), (QStringList{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 1")}));
        QCOMPARE(r.outputCount(QStringLiteral("Warning: SendCommands timed out.\r\n")), 3);
        QCOMPARE(r.t->stats().checks, 5);
        QCOMPARE(r.trouble(), QString());
    }

    // A wrong password gets "Bad rconpassword." and no table: nothing is enforced, and the
    // checks go on; with the right password the banned player goes at the next check.
    void badRconPassword()
    {
        CheaterBannedRun r;
        QVERIFY2(r.start(QStringLiteral("add Cheater num=0\n")), qPrintable(r.sim.errorString()));
        r.t->settings().Pwd = QStringLiteral("guessed");
        r.check();
        r.check();
        QCOMPARE(r.received(), (QStringList{Status, Status}));
        QCOMPARE(r.outputCount(QStringLiteral("Bad rconpassword.\r\n")), 2);
        QCOMPARE(r.t->server().PlayerCount, 0);
        r.t->settings().Pwd = r.sim.password();
        r.check();
        QCOMPARE(r.received(), (QStringList{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 0")}));
        QCOMPARE(r.trouble(), QString());
    }

    // Names built to smuggle a command in: every quote, semicolon and line break is gone from
    // what is sent, in the notice and in the kick by name of a light status alike.
    void nameBuiltToInject_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        const QString reason = QStringLiteral("bad word in name");
        QTest::addRow("full status: notice cleaned, kick by slot")
            << 1 << QStringLiteral("x\";rcon_password own;say \"cheat") << QStringList{Status, kickedFor(QStringLiteral("xrcon_password ownsay cheat"), reason), QStringLiteral("clientkick 0")};
        QTest::addRow("full status: carriage return")
            << 1 << QStringLiteral("cheat\rquit") << QStringList{Status, kickedFor(QStringLiteral("cheatquit"), reason), QStringLiteral("clientkick 0")};
        // A kick by the cleaned name would miss him and might hit a player of that name: the kick
        // waits for the slot.
        QTest::addRow("light status: no kick by a cleaned name")
            << 3 << QStringLiteral("cheat\";killserver;\"") << QStringList{QStringLiteral("getStatus")};
        QTest::addRow("light status: carriage return")
            << 3 << QStringLiteral(" cheat\r;quit ") << QStringList{QStringLiteral("getStatus")};
    }
    void nameBuiltToInject()
    {
        QFETCH(int, interval);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        CheaterBannedRun r;
        QVERIFY2(r.start(QStringLiteral("add ") + SimServer::quote(name) + QStringLiteral(" num=0\n")),
                 qPrintable(r.sim.errorString()));
        r.t->settings().NameCheck = true;
        r.t->settings().StatusInterval = interval;
        r.list(QStringLiteral("badnames.txt"), "cheat");
        r.check();
        QCOMPARE(r.received(), expected);
        if (interval > 1) {
            // The very next check asks for the full status, and the kick goes by the slot.
            r.check();
            QCOMPARE(r.received().mid(0, 1), QStringList{Status});
            QCOMPARE(r.sim.playerNames(), QStringList());
        }
        QCOMPARE(datagramFault(r.sim), QString());
        QCOMPARE(r.trouble(), QString());
    }
};

QTEST_GUILESS_MAIN(TestHostileServer)
#include "tst_hostileserver.moc"
