/*
 * Asks the kick code to remove players from a roster set up by hand, then compares the queued
 * commands, the counters, the player's row and the server log with what is expected. Each test
 * function builds its own TestEngine, fills the roster, calls kickPlayer with a row number and
 * lets answerKicks play the server's reply before it looks at counts, marks or bans. Rows count
 * from 1 in the order given to setRoster. The clock moves only when a test sets it, so times can
 * be compared exactly. Where a test makes several attempts, dropQueue empties the queue between
 * them so that positions start at 0 again.
 */
#include "EnforceFixture.h"

#include <QLocale>
#include <QTest>
#include <optional>

using namespace EnforceFixture;

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestKickAction : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, so that text made with the default locale does not depend
    // on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // The notice, then the kick; the row marked, the right counter counted.
    void noticeAndKick_data()
    {
        QTest::addColumn<QString>("clientNum");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QList<int>>("counts"); // pingkicks, tkkicks, bankicks, otherkicks
        // The slot comes with a leading blank, " 3", yet the command must read "clientkick 3": the
        // kick code has to trim it. The reason text brings its own "for", which follows the one in
        // the notice.
        QTest::addRow("team kill says for twice")
            << QStringLiteral(" 3") << QStringLiteral("Bob") << QStringLiteral("for TKing")
            << QStringList{QStringLiteral("say [Brimvale]: Kicked Bob for for TKing."), QStringLiteral("clientkick 3")}
            << QList<int>{0, 1, 0, 0};
        // "----" stands for an unknown slot. With no number to use, the kick falls back to the
        // quoted name.
        QTest::addRow("no slot: kick by name")
            << QStringLiteral("----") << QStringLiteral("Bob Two") << QStringLiteral("QPort")
            << QStringList{QStringLiteral("say [Brimvale]: Kicked Bob Two for QPort."), QStringLiteral("kick \"Bob Two\"")}
            << QList<int>{0, 0, 0, 1};
        // Quotes and semicolons would end the argument or start a new command, so the notice drops
        // them and keeps the rest, including the blank before the last quote: hence two blanks in
        // "say  for". The kick goes by slot and carries no name at all.
        QTest::addRow("injection name by slot")
            << QStringLiteral("5") << QStringLiteral("Eve\"; rcon_password x; say \"") << QStringLiteral("banned name")
            << QStringList{QStringLiteral("say [Brimvale]: Kicked Eve rcon_password x say  for banned name."),
                           QStringLiteral("clientkick 5")}
            << QList<int>{0, 0, 1, 0};
        // No highping.txt is written here, so a high ping kick falls back to the general notice.
        QTest::addRow("high ping without messages")
            << QStringLiteral("12") << QStringLiteral("Lag") << QStringLiteral("high ping")
            << QStringList{QStringLiteral("say [Brimvale]: Kicked Lag for high ping."), QStringLiteral("clientkick 12")}
            << QList<int>{1, 0, 0, 0};
    }
    void noticeAndKick()
    {
        QFETCH(QString, clientNum);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QFETCH(QStringList, commands);
        QFETCH(QList<int>, counts);
        TestEngine t;
        t->settings().TellPause = 2;
        // The target sits in row 2 behind a bystander, so marking the wrong row would show in the
        // check of row 1 below.
        setRoster(t, {player(t, QStringLiteral("0"), QStringLiteral("Other"), QStringLiteral("10.0.0.1")),
                      player(t, clientNum, name, QStringLiteral("10.0.0.2"))});
        openLog(t);
        t->kicks().kickPlayer(2, reasonNamed(reason));
        answerKicks(t);
        QCOMPARE(queued(t), commands);
        // A failed QCOMPARE leaves the function, so these two entries are only read once the line
        // above has proved that the queue holds both.
        const SrvCmd &notice = t->queue().entry(0);
        const SrvCmd &kick = t->queue().entry(1);
        // TellPause goes to the notice alone; the kick behind it has pause 0.
        QCOMPARE(notice.intPause, 2);
        QVERIFY(!notice.bShowT && notice.bRconCmd);
        QCOMPARE(kick.intPause, 0);
        QVERIFY(kick.bShowT && kick.bRconCmd);
        // The outer parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE((QList<int>{t->stats().pingkicks, t->stats().tkkicks, t->stats().bankicks, t->stats().otherkicks}), counts);
        const PlayerRecord &p = t->server().Players[2];
        QCOMPARE(p.Status, QStringLiteral("Kicked (") + reason + u')');
        QCOMPARE(p.KickTime, t.clock.now());
        QCOMPARE(t->server().Players[1].Status, QStringLiteral("Ok"));
        // The log keeps the name as it is, quotes and semicolons included, unlike the notice sent
        // to the server.
        QCOMPARE(serverLog(t), QStringList{QStringLiteral("Kicked ") + name + QStringLiteral(" [10.0.0.2] for ") + reason + u'.'});
    }

    void tellPlayersOffQueuesOnlyTheKick()
    {
        TestEngine t;
        t->settings().TellPlayers = false;
        // A pause is set although there is no notice, to show that it does not move over to the
        // kick.
        t->settings().TellPause = 5;
        setRoster(t, {player(t, QStringLiteral("4"), QStringLiteral("Bob"), QStringLiteral("10.0.0.2"))});
        t->kicks().kickPlayer(1, KickReason::Rate);
        answerKicks(t);
        QCOMPARE(queued(t), QStringList{QStringLiteral("clientkick 4")});
        QCOMPARE(t->queue().entry(0).intPause, 0);
    }

    void highPingMessagesRotate()
    {
        TestEngine t;
        // The empty first line is no message, and the last line counts without a line break. The
        // second message loses its semicolon and quotes just as a name does.
        writeList(t, QStringLiteral("highping.txt"), "\r\none %name% %ping%\r\ntwo; quit \"x\"\r\nthree");
        setRoster(t, {player(t, QStringLiteral("1"), QStringLiteral("A\";x"), QStringLiteral("10.0.0.1")),
                      player(t, QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("10.0.0.2")),
                      player(t, QStringLiteral("3"), QStringLiteral("C"), QStringLiteral("10.0.0.3")),
                      player(t, QStringLiteral("4"), QStringLiteral("D"), QStringLiteral("10.0.0.4"))});
        // Shows that %ping% is filled from the player's own row; the others keep the roster's 50.
        t->server().Players[1].Ping = QStringLiteral("999");
        // Four kicks meet three messages, so the fourth starts again with "one". A single
        // answerKicks then settles all four.
        for (int i = 1; i <= 4; ++i)
            t->kicks().kickPlayer(i, KickReason::HighPing);
        answerKicks(t);
        QCOMPARE(queued(t), (QStringList{QStringLiteral("say [Brimvale]: one Ax 999"), QStringLiteral("clientkick 1"),
                                         QStringLiteral("say [Brimvale]: two quit x"), QStringLiteral("clientkick 2"),
                                         QStringLiteral("say [Brimvale]: three"), QStringLiteral("clientkick 3"),
                                         QStringLiteral("say [Brimvale]: one D 50"), QStringLiteral("clientkick 4")}));
        QCOMPARE(t->stats().pingkicks, 4);
        // A reload starts the rotation over.
        t->lists().loadHighPingMessages();
        dropQueue(t);
        // Row 2 is still marked as kicked and the clock has not moved, so the kick would be
        // dropped as a repeat. Resetting the status is enough to let it through, even though
        // KickTime stays.
        t->server().Players[2].Status = QStringLiteral("Ok");
        t->kicks().kickPlayer(2, KickReason::HighPing);
        answerKicks(t);
        // Without the reload the message would be "two", the one after the fourth kick's.
        QCOMPARE(queued(t).value(0), QStringLiteral("say [Brimvale]: one B 50"));
    }

    // Every attempt on an immune address queues one immunity line and nothing else.
    void immuneAddressIsNeverKicked()
    {
        TestEngine t;
        // The entries are taken as written: the trailing blank stays part of the second one, and
        // "----" matches a player whose address is unknown, which makes row 3 immune.
        writeList(t, QStringLiteral("immuneIP.txt"), "\r\n10.0.0.5\r\n10.0.0.6 \r\n----");
        // Banning is on, so the zero in banadds and the absent ReasonBanned.txt below show that
        // immunity stops the ban along with the kick.
        t->settings().Ban = true;
        t->settings().BanFor = 100;
        setRoster(t, {player(t, QStringLiteral("1"), QStringLiteral("Admin\";x"), QStringLiteral("10.0.0.5")),
                      player(t, QStringLiteral("2"), QStringLiteral("Trail"), QStringLiteral("10.0.0.6")),
                      player(t, QStringLiteral("----"), QStringLiteral("Light"), QStringLiteral("----"))});
        openLog(t);
        t->kicks().kickPlayer(1, KickReason::BannedAddress);
        answerKicks(t);
        t->kicks().kickPlayer(1, KickReason::TeamKills);
        answerKicks(t);
        t->kicks().kickPlayer(3, KickReason::HighPing);
        answerKicks(t);
        QCOMPARE(queued(t), (QStringList{QStringLiteral("say [Brimvale]: Immune (Adminx / banned IP)."),
                                         QStringLiteral("say [Brimvale]: Immune (Adminx / for TKing)."),
                                         QStringLiteral("say [Brimvale]: Immune (Light / high ping).")}));
        QVERIFY(!t->queue().entry(0).bShowT);
        QCOMPARE(t->server().Players[1].Status, QStringLiteral("Ok"));
        QVERIFY(!t->server().Players[1].KickTime.isValid());
        QCOMPARE(t->stats().bankicks + t->stats().tkkicks + t->stats().pingkicks + t->stats().banadds, 0);
        QCOMPARE(serverLog(t), (QStringList{QStringLiteral("Skipping kick of Admin\";x for banned IP due to immunity"),
                                            QStringLiteral("Skipping kick of Admin\";x for for TKing due to immunity"),
                                            QStringLiteral("Skipping kick of Light for high ping due to immunity")}));
        QVERIFY(!QFile::exists(t.workFile(QStringLiteral("ReasonBanned.txt"))));
        // An entry with a trailing blank is another address.
        dropQueue(t);
        t->kicks().kickPlayer(2, KickReason::Rate);
        answerKicks(t);
        // Entry 0 is the notice, entry 1 the kick. value() gives an empty string when the list is
        // too short, so a missing kick fails the comparison instead of reading past the end.
        QCOMPARE(queued(t).value(1), QStringLiteral("clientkick 2"));
        // So is a neighbour that only starts with an immune entry.
        dropQueue(t);
        t->server().Players[3].IP = QStringLiteral("10.0.0.50");
        t->kicks().kickPlayer(3, KickReason::Rate);
        answerKicks(t);
        QCOMPARE(queued(t).value(1), QStringLiteral("kick \"Light\""));
    }

    // Within 6 units of 1/100000 of a day the kick is dropped without a word, across midnight too.
    void rekickGuard_data()
    {
        QTest::addColumn<QDateTime>("kickedAt");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("rekicked");
        const QDate day(2026, 12, 18);
        QTest::addRow("same moment") << QDateTime(day, QTime(12, 0)) << QDateTime(day, QTime(12, 0)) << false;
        // One unit is 86400 s / 100000 = 0.864 s, and six make 5.184 s. At 5.183 s the kick is
        // still dropped; at exactly 5.184 s it goes out.
        QTest::addRow("5.183 s") << QDateTime(day, QTime(12, 0)) << QDateTime(day, QTime(12, 0, 5, 183)) << false;
        QTest::addRow("5.184 s") << QDateTime(day, QTime(12, 0)) << QDateTime(day, QTime(12, 0, 5, 184)) << true;
        QTest::addRow("20 s") << QDateTime(day, QTime(12, 0)) << QDateTime(day, QTime(12, 0, 20)) << true;
        // The dates must count: by time of day alone, 23:59:58 to 00:00:02 would look like almost
        // a day backwards instead of 4 s.
        QTest::addRow("4 s across midnight")
            << QDateTime(day, QTime(23, 59, 58)) << QDateTime(day.addDays(1), QTime(0, 0, 2)) << false;
        QTest::addRow("10 s across midnight")
            << QDateTime(day, QTime(23, 59, 55)) << QDateTime(day.addDays(1), QTime(0, 0, 5)) << true;
    }
    void rekickGuard()
    {
        QFETCH(QDateTime, kickedAt);
        QFETCH(QDateTime, now);
        QFETCH(bool, rekicked);
        TestEngine t;
        // Must come before the first kick, which stamps the row with this time.
        t.clock.set(kickedAt);
        setRoster(t, {player(t, QStringLiteral("7"), QStringLiteral("Bob"), QStringLiteral("10.0.0.7"))});
        t->kicks().kickPlayer(1, KickReason::BadWordInName);
        answerKicks(t);
        QCOMPARE(queued(t).size(), 2);
        dropQueue(t);
        // Opened only after the first kick, so the log holds nothing but the second attempt.
        openLog(t);
        t.clock.set(now);
        t->kicks().kickPlayer(1, KickReason::BadWordInName);
        answerKicks(t);
        const PlayerRecord &p = t->server().Players[1];
        if (rekicked) {
            QCOMPARE(queued(t), (QStringList{QStringLiteral("say [Brimvale]: Kicked Bob for bad word in name."),
                                             QStringLiteral("clientkick 7")}));
            QCOMPARE(t->stats().otherkicks, 2);
            // The new kick restamps the row, so the next waiting time runs from here.
            QCOMPARE(p.KickTime, now);
            QCOMPARE(serverLog(t), (QStringList{QStringLiteral("Forcing re-kick on client# 7 (Bob)"),
                                                QStringLiteral("Kicked Bob [10.0.0.7] for bad word in name.")}));
        } else {
            QVERIFY(queued(t).isEmpty());
            QCOMPARE(t->stats().otherkicks, 1);
            // A dropped attempt leaves the old stamp, so repeated attempts cannot stretch the
            // waiting time.
            QCOMPARE(p.KickTime, kickedAt);
            QVERIFY(serverLog(t).isEmpty());
        }
    }

    // A busy queue loses the commands: nothing is counted, the row stays unmarked for the next try.
    void refusedKickLeavesTheRowUnmarked()
    {
        TestEngine t;
        t->settings().Ban = true;
        t->settings().BanFor = 100;
        setRoster(t, {player(t, QStringLiteral("7"), QStringLiteral("Bob"), QStringLiteral("10.0.0.7"))});
        openLog(t);
        // The optional allows the hold to be released in the middle of the function. While it
        // lives, the queue takes no commands.
        std::optional<CommandQueue::Hold> held(std::in_place, t->queue());
        t->kicks().kickPlayer(1, KickReason::QPort);
        answerKicks(t);
        held.reset();
        QVERIFY(queued(t).isEmpty());
        QCOMPARE(t->stats().otherkicks, 0);
        QCOMPARE(t->server().Players[1].Status, QStringLiteral("Ok"));
        QVERIFY(!t->server().Players[1].KickTime.isValid());
        QCOMPARE(t->stats().banadds, 0);
        // The notice and the kick are refused separately: a failed notice does not keep the kick
        // from being tried.
        QCOMPARE(serverLog(t), (QStringList{QStringLiteral("Error: KickPlayer could't add Tell Player"),
                                            QStringLiteral("Error: KickPlayer could't add kick to queue")}));
        // The clock has not moved, yet this try goes through, because the refused one left neither
        // mark nor time on the row.
        t->kicks().kickPlayer(1, KickReason::QPort);
        answerKicks(t);
        QCOMPARE(queued(t).size(), 2);
    }

    // A light-status player whose name the server would read as a slot: no notice, no kick,
    // no count, no ban, one log line however often a rule picks him; his slot brings the kick.
    void misreadNameWaitsForTheSlot()
    {
        TestEngine t;
        t->lists().loadAll();
        t->settings().Ban = true;
        t->settings().BanFor = 100;
        // The blanks do not help: " 7 " still counts as slot 7, and a kick by that name could hit
        // whoever sits there. This ground is logged rather than the one about characters.
        setRoster(t, {player(t, QStringLiteral("----"), QStringLiteral(" 7 "), QStringLiteral("----"))});
        openLog(t);
        t->kicks().kickPlayer(1, KickReason::BannedName);
        answerKicks(t);
        // Neither a different reason nor the extra argument brings a second log line for the same
        // waiting player.
        t->kicks().kickPlayer(1, KickReason::BadWordInName, true);
        answerKicks(t);
        QVERIFY(queued(t).isEmpty());
        QCOMPARE(t->stats().bankicks, 0);
        QCOMPARE(t->stats().banadds, 0);
        QCOMPARE(t->server().Players[1].Status, QStringLiteral("Ok"));
        QCOMPARE(serverLog(t), QStringList{QStringLiteral("Kick of  7  for banned name waits for a full status: the server "
                                                          "would read the name as a client slot or as all players")});
        // Plays the part of a full status. With a slot known, the name appears only in the notice,
        // where its blanks do no harm.
        t->server().Players[1].ClientNum = QStringLiteral("4");
        t->kicks().kickPlayer(1, KickReason::BannedName);
        answerKicks(t);
        QCOMPARE(queued(t), (QStringList{QStringLiteral("say [Brimvale]: Kicked  7  for banned name."), QStringLiteral("clientkick 4")}));
        QCOMPARE(t->stats().banadds, 1);
    }

    // A light-status attacker whose name a kick by name would turn into his victim's (or no one's):
    // nothing is sent until his slot is known, and the victim is never named in a kick.
    void attackerBesideVictim_data()
    {
        QTest::addColumn<QString>("attacker");
        QTest::addColumn<QString>("victim");
        QTest::addColumn<QString>("why");
        // The two grounds for waiting: the first lies in the name itself, the second depends on
        // who else is in the roster.
        const QString chars = QStringLiteral("the name holds characters a kick by name cannot carry");
        const QString namesake = QStringLiteral("another player bears the name");
        QTest::addRow("semicolon") << QStringLiteral("Victim;") << QStringLiteral("Victim") << chars;
        QTest::addRow("trailing blank") << QStringLiteral("Victim ") << QStringLiteral("Victim") << chars;
        QTest::addRow("leading blank") << QStringLiteral(" Victim") << QStringLiteral("Victim") << chars;
        QTest::addRow("quote inside") << QStringLiteral("Vic\"tim") << QStringLiteral("Victim") << chars;
        QTest::addRow("quotes around") << QStringLiteral("\"Victim\"") << QStringLiteral("Victim") << chars;
        QTest::addRow("line break") << QStringLiteral("Victim\r\n") << QStringLiteral("Victim") << chars;
        // Names are compared without regard to case, so "VICTIM" and "victim" count as the same.
        QTest::addRow("other case") << QStringLiteral("VICTIM") << QStringLiteral("victim") << namesake;
        // Here the name to be kicked is plain; it is the other player's trailing blank that is
        // ignored in the comparison.
        QTest::addRow("victim with blank") << QStringLiteral("Victim") << QStringLiteral("Victim ") << namesake;
        // Nobody else has a similar name, but the blank alone is enough to make the kick wait.
        QTest::addRow("banned name plus blank, alone") << QStringLiteral("Bob ") << QStringLiteral("Alice") << chars;
    }
    void attackerBesideVictim()
    {
        QFETCH(QString, attacker);
        QFETCH(QString, victim);
        QFETCH(QString, why);
        TestEngine t;
        t->lists().loadAll();
        setRoster(t, {player(t, QStringLiteral("----"), victim, QStringLiteral("----")),
                      player(t, QStringLiteral("----"), attacker, QStringLiteral("----"))});
        openLog(t);
        // The result is false when no kick was queued, so the caller can tell waiting from
        // sending.
        QVERIFY(!t->kicks().kickPlayer(2, KickReason::HighPing));
        QVERIFY(queued(t).isEmpty());
        QCOMPARE(t->stats().pingkicks, 0);
        QVERIFY(t->kicks().kickWaitsForSlot());
        QCOMPARE(serverLog(t), QStringList{QStringLiteral("Kick of ") + attacker
                                           + QStringLiteral(" for high ping waits for a full status: ") + why});
        // The full status brings the slot: the attacker goes by it, the victim stays.
        t->server().Players[2].ClientNum = QStringLiteral("6");
        // The wait ends as soon as the row has a slot; no further kickPlayer call is needed to
        // clear it.
        QVERIFY(!t->kicks().kickWaitsForSlot());
        QVERIFY(t->kicks().kickPlayer(2, KickReason::HighPing));
        QCOMPARE(queued(t).value(1), QStringLiteral("clientkick 6"));
        QCOMPARE(t->server().Players[1].Status, QStringLiteral("Ok"));
    }

    void kickHandsOverToBan()
    {
        TestEngine t;
        t->lists().loadAll();
        t->settings().Ban = true;
        setRoster(t, {player(t, QStringLiteral("7"), QStringLiteral("Bob"), QStringLiteral("10.0.0.7")),
                      player(t, QStringLiteral("8"), QStringLiteral("Slow"), QStringLiteral("10.0.0.8"))});
        t->kicks().kickPlayer(1, KickReason::TeamKills);
        answerKicks(t);
        // High ping leads to a kick but to no ban under these settings, so the files below name
        // only the first player.
        t->kicks().kickPlayer(2, KickReason::HighPing);
        answerKicks(t);
        // New entries are appended with the line break in front, so a file that was empty starts
        // with a blank line.
        QCOMPARE(t.readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("\r\nBob"));
        QCOMPARE(t.readWorkFile(QStringLiteral("bannedIP.txt")), QStringLiteral("\r\n10.0.0.7"));
        QCOMPARE(t->lists().BannedNames, QStringList{QStringLiteral("Bob")});
        // Name and address went into two files but count as one ban.
        QCOMPARE(t->stats().banadds, 1);
        // With Ban off nothing is banned.
        t->settings().Ban = false;
        // Without this the second kick would be dropped as a repeat, and the unchanged count would
        // prove nothing about the Ban setting.
        t->server().Players[1].Status = QStringLiteral("Ok");
        t->kicks().kickPlayer(1, KickReason::TeamKills);
        answerKicks(t);
        QCOMPARE(t->stats().banadds, 1);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestKickAction)
#include "tst_kickaction.moc"
