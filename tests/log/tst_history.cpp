/*
 * Checks the action history in three places: the tab-separated lines in the work folder, the list
 * of latest entries in memory and the counts since the start. Entries get in through direct record
 * calls, through the ban expiry signal or through a kick the server has answered. Other tests
 * write history files first and then call loadLatest, which fills the list but not the counts.
 * Times come from the engine's clock, which stands at 2026-12-18 12:00:00 unless a test moves it.
 */
#include "TestEngine.h"
#include "log/History.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Relative to the engine's work folder. The rotated files beside it carry a number before the
// extension, as in history.1.txt.
const QString File = QStringLiteral("history.txt");

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void lineByteForByte_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::addRow("plain") << QStringLiteral("Bob") << QStringLiteral("Bob");
        // Tabs separate the fields and CR LF ends the line, so any of them inside a name would
        // break the record. Each becomes one blank, which is why CR LF leaves two.
        QTest::addRow("tab, CR and LF blanked") << QStringLiteral("a\tb\r\nc\rd\ne") << QStringLiteral("a b  c d e");
        // Blanks at the ends are not trimmed, and \xE9 and \xFF must each be written as one byte.
        QTest::addRow("8-bit bytes and blanks kept") << QString::fromLatin1(" \xE9t\xE9 ^1x\xFF ")
                                                     << QString::fromLatin1(" \xE9t\xE9 ^1x\xFF ");
    }
    void lineByteForByte()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        TestEngine t;
        t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(19, 20, 5)));
        t->history().record(History::Kick, QStringLiteral("7"), name, QStringLiteral("10.0.0.7"),
                          QStringLiteral("bad word in name"));
        // The second entry must carry 19:20:06, so the time is taken at each record call.
        t.clock.advanceSecs(1);
        // Slot, name and address are empty but keep their tabs, so the reason stays in the last
        // column. Its own tab is blanked like one in a name.
        t->history().record(History::Announcement, {}, {}, {}, QStringLiteral("[Brimvale]: hi\tthere"));
        QFile file(t.workFile(File));
        // Opened without text mode, so the comparison sees the CR LF itself.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("2026-12-18\t19:20:05\tkick\t7\t") + written.toLatin1()
                                     + "\t10.0.0.7\tbad word in name\r\n"
                                       "2026-12-18\t19:20:06\tannouncement\t\t\t\t[Brimvale]: hi there\r\n");
        // Read back as written.
        HistoryEntry back;
        // The list runs from oldest to newest, so first() is the kick. Parsing returns the name as
        // written, with its blanks, not the one passed to record.
        QVERIFY(History::parse(History::line(t->history().latest().first()), &back));
        QCOMPARE(back.name, written);
        QCOMPARE(back.when, QDateTime(QDate(2026, 12, 18), QTime(19, 20, 5)));
    }

    // Turning SaveHistory off stops only the file: the signal and the counts go on. The three
    // kicks, the ban and the immune entry make five signals, but the immune one is in neither
    // count.
    void countsWhetherWrittenOrNot()
    {
        TestEngine t;
        t->settings().SaveHistory = false;
        // Has to be set up before the first record call, as a spy sees only signals sent after it
        // was made.
        QSignalSpy recorded(&t->history(), &History::recorded);
        for (const char *reason : {"high ping", "banned name", "high ping"})
            t->history().record(History::Kick, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("1.2.3.4"), QString::fromLatin1(reason));
        t->history().record(History::Ban, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("1.2.3.4"),
                          QStringLiteral("banned name"));
        t->history().record(History::Immune, QStringLiteral("2"), QStringLiteral("y"), QStringLiteral("1.2.3.5"),
                          QStringLiteral("high ping"));
        QVERIFY(!QFile::exists(t.workFile(File)));
        QCOMPARE(recorded.count(), 5);
        // The reasons cover kicks only: the ban was also for "banned name", yet that stays at 1.
        // They are not listed in order of arrival or by count, since "high ping" came first and
        // has more.
        QCOMPARE(t->history().countsText(), QStringLiteral("Since start: 3 kicked (banned name 1, high ping 2), 1 banned"));
        // The main window's count follows every action.
        QCOMPARE(t.view.actionCounts, QStringLiteral("Since start: 3 kicked, 1 banned"));
    }

    void banExpiredLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        QTest::addRow("name") << "Bob" << "" << "Ban on Bob expired";
        QTest::addRow("address") << "" << "10.0.0.7" << "Ban on 10.0.0.7 expired";
        // With both known, a slash joins them in the reason, while the columns still hold them
        // apart.
        QTest::addRow("both") << "Bob" << "10.0.0.7" << "Ban on Bob/10.0.0.7 expired";
    }
    void banExpiredLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, reason);
        TestEngine t;
        t->history().banExpired(name, address);
        QCOMPARE(t.readWorkFile(File),
                 "2026-12-18\t12:00:00\tban-expired\t\t" + name + u'\t' + address + u'\t' + reason + "\r\n");
    }

    // The signal is sent by hand, so this checks the connection from the ban expiry to the
    // history. The list named in the signal decides whether the entry lands in the name or the
    // address column; the other stays empty.
    void timedBansThatEndAreInTheHistory()
    {
        TestEngine t;
        emit t->banExpiry().banExpired(BanExpiry::NamesList, QStringLiteral("Bob"));
        emit t->banExpiry().banExpired(BanExpiry::AddressesList, QStringLiteral("10.0.0.7"));
        QCOMPARE(t.readWorkFile(File), QStringLiteral("2026-12-18\t12:00:00\tban-expired\t\tBob\t\tBan on Bob expired\r\n"
                                                      "2026-12-18\t12:00:00\tban-expired\t\t\t10.0.0.7\tBan on 10.0.0.7 expired\r\n"));
    }

    // A player only a light scan has seen has no known slot or address: the kick's line holds
    // them empty, not the roster's "----"; a name of four dashes stays.
    void lightScanKickWritesEmptyFields()
    {
        TestEngine t;
        t->lists().loadAll();
        PlayerRecord light;
        light.Name = QStringLiteral("Light");
        light.Ping = QStringLiteral("900");
        t->server().Players[1] = light;
        t->server().PlayerCount = 1;
        t->kicks().kickPlayer(1, KickReason::HighPing);
        // The server's answer to the kick command, passed in before the file is read.
        t->kicks().replyTaken(QStringLiteral("kick \"Light\""), u"print\nLight was kicked\n");
        t->history().record(History::Kick, QStringLiteral("----"), QStringLiteral("----"), QStringLiteral("----"),
                          QStringLiteral("banned name"));
        QCOMPARE(t.readWorkFile(File), QStringLiteral("2026-12-18\t12:00:00\tkick\t\tLight\t\thigh ping\r\n"
                                                      "2026-12-18\t12:00:00\tkick\t\t----\t\tbanned name\r\n"));
        // The entry in memory holds the empty slot as well, so the window and the file agree.
        QCOMPARE(t->history().latest().first().slot, QString());
    }

    // After the history was rotated, the window's entries come from the rotated files too,
    // newest last, up to its limit; a missing current file (rotated at the last line) is no end.
    void latestReadsTheRotatedFiles()
    {
        TestEngine t;
        // Makes count lines whose slot is a running number, so order, gaps and repeats can be read
        // off the slots later.
        const auto lines = [](int from, int count) {
            QByteArray text;
            for (int i = from; i < from + count; ++i)
                text += "2026-12-17\t10:00:00\tkick\t" + QByteArray::number(i) + "\tP\t1.1.1.1\thigh ping\r\n";
            return text;
        };
        // The higher the number in the file name, the older the file. Together the four hold 1070
        // entries, slots 0 to 1069.
        t.writeWorkFile(QStringLiteral("history.3.txt"), lines(0, 600));
        t.writeWorkFile(QStringLiteral("history.2.txt"), lines(600, 300));
        t.writeWorkFile(QStringLiteral("history.1.txt"), lines(900, 50));
        t.writeWorkFile(File, lines(950, 120));
        t->history().loadLatest();
        QList<HistoryEntry> latest = t->history().latest();
        QCOMPARE(latest.size(), History::Kept);
        // Kept is 1000, so the 70 oldest of the 1070 drop out, all of them from history.3.txt.
        QCOMPARE(latest.first().slot, QStringLiteral("70"));
        QCOMPARE(latest.last().slot, QStringLiteral("1069"));
        // Steps of exactly one prove that nothing is lost, doubled or swapped where one file ends
        // and the next begins.
        for (int i = 1; i < latest.size(); ++i)
            QCOMPARE(latest.at(i).slot.toInt(), latest.at(i - 1).slot.toInt() + 1);

        QVERIFY(QFile::remove(t.workFile(File)));
        // Loading again replaces the list instead of adding to it: 600 + 300 + 50 leaves 950,
        // below the limit, so slot 0 is back.
        t->history().loadLatest();
        latest = t->history().latest();
        QCOMPARE(latest.size(), 950);
        QCOMPARE(latest.first().slot, QStringLiteral("0"));
        QCOMPARE(latest.last().slot, QStringLiteral("949"));
    }

    void latestFromThePreviousRuns()
    {
        TestEngine t;
        // A line that does not parse is skipped and takes up no place among the kept entries.
        QByteArray file = "not a history line\r\n";
        for (int i = 0; i < History::Kept + 5; ++i)
            file += "2026-12-17\t10:00:00\tkick\t" + QByteArray::number(i) + "\tP\t1.1.1.1\thigh ping\r\n";
        file += "2026-12-17\t10:00:01\tkick\t1\ttorn line"; // cut short by a crash: left out
        t.writeWorkFile(File, file);
        t->history().loadLatest();
        const QList<HistoryEntry> &latest = t->history().latest();
        QCOMPARE(latest.size(), History::Kept);
        // Of the slots 0 to Kept + 4, the five oldest are dropped. Had the torn line counted as an
        // entry, this would be 6 and the last slot 1.
        QCOMPARE(latest.first().slot, QStringLiteral("5"));
        QCOMPARE(latest.last().slot, QString::number(History::Kept + 4));
        // Counts are for this run only.
        QCOMPARE(t->history().kicks(), 0);
        t->history().record(History::Kick, QStringLiteral("3"), QStringLiteral("Q"), QStringLiteral("2.2.2.2"),
                          QStringLiteral("high ping"));
        QCOMPARE(t->history().latest().last().name, QStringLiteral("Q"));
        // The torn line is ended before the new one, which stays whole.
        QVERIFY(t.readWorkFile(File).endsWith(
            QStringLiteral("torn line\r\n2026-12-18\t12:00:00\tkick\t3\tQ\t2.2.2.2\thigh ping\r\n")));
        // The list was already full, so the new entry pushed out the oldest.
        QCOMPARE(t->history().latest().size(), History::Kept);
        // The search ignores case and finds parts of the name or the address, but does not look at
        // the reason: "high" finds nothing although the reason is "high ping".
        QVERIFY(History::matches(t->history().latest().last(), QStringLiteral("q")));
        QVERIFY(History::matches(t->history().latest().last(), QStringLiteral("2.2.")));
        QVERIFY(!History::matches(t->history().latest().last(), QStringLiteral("high")));
    }

    void unwritableHistoryCostsOnlyTheRecord()
    {
        TestEngine t;
        // Opening a directory for writing fails, whatever rights the user running the test has.
        QDir().mkpath(t.workFile(File)); // a directory where the file should be
        t->history().record(History::Kick, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("1.2.3.4"),
                          QStringLiteral("high ping"));
        // A second failure, to show that the error is logged once and not for each entry.
        t->history().record(History::Kick, QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("1.2.3.4"),
                          QStringLiteral("high ping"));
        // The failed write must neither end the program nor open a dialog, and both kicks still
        // count.
        QVERIFY(t.endedWith.isEmpty());
        QVERIFY(t.dialogs.messages.isEmpty());
        QCOMPARE(t.readWorkFile(QStringLiteral("ErrLog.txt")).count(QStringLiteral("AppMsg: Error writing the history")), 1);
        QCOMPARE(t->history().kicks(), 2);
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
