/*
 * Drives ListEditing the way an editor window would: load a file's text, hand it back with a
 * document's line ends, save it, then compare the bytes on disk. A fresh engine is made before
 * each test and dropped after it, so no files, lists or recorded messages pass from one test to
 * the next. Tests put files into the work directory, act through the editing object, and then look
 * at the files, the lists in memory, the dialogs shown and the recorded process end. Failures are
 * provoked by putting a directory where a file belongs.
 */
#include "EngineTest.h"
#include "RefusedSave.h"
#include "TestEngine.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// What a text area's document hands back: paragraph separators for its line ends.
QString asDocument(QString text) { return text.replace(QLatin1Char('\n'), QChar::ParagraphSeparator); }

// Each byte becomes the character of the same value, so "\xE9" is one character whatever the
// encoding of this source file.
QString L(const char *bytes) { return QString::fromLatin1(bytes); }

} // namespace

// QObject has to stay the first base, as moc requires when a class inherits from several.
class TestListEditing : public QObject, private EngineTest
{
    Q_OBJECT

private:
    // The pointer t leads to the test fixture, and the fixture's own arrow leads to the engine,
    // hence the extra dereference. Asking anew each time keeps no reference past the engine that
    // cleanup() drops.
    ListEditing &editing() { return (*t)->listEditing(); }
    // The file's place taken by a directory: it can be neither replaced nor read.
    void blockFile(const QString &file)
    {
        // The result is not checked, since the file may not exist yet; if it were still there, the
        // mkdir below would fail and show it.
        QFile::remove(t->workFile(file));
        QVERIFY(QDir(t->workDir()).mkdir(file));
    }

private slots:
    void init() { startEngine(); }
    void cleanup() { t.reset(); }

    // Saving what was loaded writes back the very bytes, for the lists and the server messages.
    void saveWritesBackWhatWasLoaded_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QByteArray all;
        // The counter is an int because a char could not reach 256 and end the loop. Leaving out
        // CR and LF gives 253 bytes in one line; NUL is not among them.
        for (int b = 1; b < 256; ++b)
            if (b != '\r' && b != '\n')
                all += char(b);
        QTest::addRow("bytes 01-FF") << "banned.txt" << all + "\r\nnext";
        // The literal is split after \xA0 because a hex escape takes in every hex digit that
        // follows, and the A of Ann is one.
        QTest::addRow("no-break spaces") << "badnames.txt" << QByteArray("\xA0" "Ann\xA0\r\nBob");
        // A CR without LF belongs to its line, even as the last byte of the file, and has to
        // survive the change to paragraph separators and back.
        QTest::addRow("bare CRs") << "bannedIP.txt" << QByteArray("Bad\rName\r\nOther\r");
        QTest::addRow("blank lines") << "immuneIP.txt" << QByteArray("\r\n\r\n1.2.3.4\r\n");
        QTest::addRow("server messages") << "servmsg.txt" << QByteArray("Hello\xE9\r\n\r\nBye\r");
    }
    void saveWritesBackWhatWasLoaded()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        t->writeWorkFile(file, bytes);
        if (file == "servmsg.txt") {
            editing().saveServerMessages(asDocument(editing().loadServerMessages()));
        } else {
            // An empty optional means the read failed; an empty file gives an optional that holds
            // an empty string.
            const std::optional<QString> text = editing().loadList(file);
            QVERIFY(text);
            QVERIFY(editing().saveList(file, asDocument(*text)));
        }
        QCOMPARE(t->readWorkFile(file), QString::fromLatin1(bytes));
        QVERIFY(t->endedWith.isEmpty());
    }

    // The saved list is in force at once; a file no list is reloaded from says so.
    void saveReloadsTheListTheFileFeeds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("messages");
        const QStringList none;
        QTest::addRow("banned names") << "banned.txt" << QStringList{L("Cheat\xE9r")} << none;
        // Bad words are upper-cased when loaded, accented letters too: E9 comes back as C9.
        QTest::addRow("bad words") << "badnames.txt" << QStringList{L("CHEAT\xC9R")} << none;
        QTest::addRow("banned addresses") << "bannedIP.txt" << QStringList{L("Cheat\xE9r")} << none;
        QTest::addRow("immune addresses") << "immuneIP.txt" << QStringList{L("Cheat\xE9r")} << none;
        // The expected list is empty because this save leaves the list in memory alone, which is
        // what the message tells the user.
        QTest::addRow("high ping messages")
            << "highping.txt" << QStringList()
            << QStringList{QStringLiteral("File has been saved, but Brimvale will not show changes until restarted.")};
        QTest::addRow("server messages") << "servmsg.txt" << QStringList{L("Cheat\xE9r")} << none;
    }
    void saveReloadsTheListTheFileFeeds()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, list);
        QFETCH(QStringList, messages);
        if (file == "servmsg.txt")
            editing().saveServerMessages(L("Cheat\xE9r"));
        else
            QVERIFY(editing().saveList(file, L("Cheat\xE9r")));
        ListFiles &l = (*t)->lists();
        // The table copies the lists, so it has to be built after the save or it would hold the
        // old entries.
        const QHash<QString, QStringList> lists = {{"banned.txt", l.BannedNames},     {"badnames.txt", l.BadNames},
                                                   {"bannedIP.txt", l.BannedIPs},     {"immuneIP.txt", l.ImmuneIPs},
                                                   {"highping.txt", l.HighPingMessages}, {"servmsg.txt", l.ServerMessages}};
        QCOMPARE(lists.value(file), list);
        QCOMPARE(t->dialogs.messages, messages);
    }

    // A ban list saved without an entry drops its end from the side file; another entry's stays.
    void savedBanListForgetsTheEndsOfRemovedEntries()
    {
        t->writeWorkFile(QStringLiteral("banned.txt"), "\r\nAnn\r\nBob\r\nCid");
        t->writeWorkFile(QStringLiteral("banexpiry.txt"), "2026-12-19T12:00:00Z\tbanned.txt\tBob\r\n"
                                                          "2026-12-20T12:00:00Z\tbanned.txt\tCid\r\n");
        // Bob is left out, so his row goes. Cid's row stays byte for byte, and Ann, who had no
        // row, gains none.
        QVERIFY(editing().saveList(QStringLiteral("banned.txt"), QStringLiteral("\nAnn\nCid")));
        QCOMPARE(t->readWorkFile(QStringLiteral("banexpiry.txt")),
                 QStringLiteral("2026-12-20T12:00:00Z\tbanned.txt\tCid\r\n"));
    }

    // A missing file is no fault, unlike one that cannot be read: it is created and loads as empty
    // text inside a filled optional.
    void removedFileIsMadeAnew()
    {
        QVERIFY(QFile::remove(t->workFile(QStringLiteral("banned.txt"))));
        QVERIFY(QFile::remove(t->workFile(QStringLiteral("servmsg.txt"))));
        QCOMPARE(editing().loadList(QStringLiteral("banned.txt")), std::optional<QString>(QString()));
        QCOMPARE(editing().loadServerMessages(), QString());
        QCOMPARE(t->readWorkFile(QStringLiteral("banned.txt")), QString());
        QCOMPARE(t->readWorkFile(QStringLiteral("servmsg.txt")), QString());
        QVERIFY(t->endedWith.isEmpty());
    }

    // A list that cannot be written stays as it was, and the administrator is told; the process
    // goes on.
    void failedListSaveTellsAndKeepsTheOldList()
    {
        t->writeWorkFile(QStringLiteral("banned.txt"), "Cheater\r\n");
        (*t)->lists().loadBannedNames();
        // The list was loaded before its file is blocked; otherwise there would be no old entry in
        // memory to keep.
        blockFile(QStringLiteral("banned.txt"));
        QVERIFY(!editing().saveList(QStringLiteral("banned.txt"), QStringLiteral("Innocent")));
        verifyBannedNamesKept(*t, {QStringLiteral("Cheater")});
    }

    // Reading a list, or reading or writing the server messages, that fails ends the process.
    void otherFaultsEndTheProcess_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("appMsg");
        QTest::addRow("list read") << "loadList" << "AppMsg: Error editing banned.txt";
        QTest::addRow("messages read") << "loadServerMessages" << "AppMsg: Error loading announcements (Load_Srv_Msg)";
        QTest::addRow("messages write") << "saveServerMessages"
                                        << "AppMsg: Error saving server announcements (Save_Srv_Msg)";
    }
    void otherFaultsEndTheProcess()
    {
        QFETCH(QString, step);
        QFETCH(QString, appMsg);
        if (step == "loadList") {
            blockFile(QStringLiteral("banned.txt"));
            QVERIFY(!editing().loadList(QStringLiteral("banned.txt")));
        } else if (step == "loadServerMessages") {
            blockFile(QStringLiteral("servmsg.txt"));
            // This load has no failure value of its own and returns an empty string, so only the
            // log and the recorded end tell a fault from an empty file.
            QCOMPARE(editing().loadServerMessages(), QString());
        } else {
            blockFile(QStringLiteral("servmsg.txt"));
            editing().saveServerMessages(QStringLiteral("Hello"));
        }
        QVERIFY2(errLog().contains(appMsg), qPrintable(errLog()));
        // The fixture records the end of the process instead of exiting, which lets the test go on
        // and look at it.
        QVERIFY(!t->endedWith.isEmpty());
    }
};

QTEST_MAIN(TestListEditing)
#include "tst_listediting.moc"
