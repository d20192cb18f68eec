/*
 * Checks how ListFiles reads, creates, appends to and replaces the text files behind the six
 * lists. Most tests plant raw bytes in a work directory, call a loader or writer on an engine of
 * their own, and compare the list in memory or the bytes on disk. Lists follow their files only
 * when loaded, and the target directory is taken from the FileLoc setting, so tests that move
 * lists load them first and change FileLoc afterwards. Faults are made with directories in place
 * of files, a missing directory or a file size limit, and show in the recorded end of the process
 * or in a returned error.
 */
#include "Files.h"
#include "TestEngine.h"

#include "core/Latin1.h"
#include "core/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <signal.h>
#include <sys/resource.h>

namespace {

// missingFilesAreCreatedEmpty() walks these names after loadAll(), so a name added here must be
// one that loadAll() creates.
const QStringList listFiles = {QStringLiteral("servmsg.txt"),  QStringLiteral("highping.txt"),
                               QStringLiteral("banned.txt"),   QStringLiteral("bannedIP.txt"),
                               QStringLiteral("badnames.txt"), QStringLiteral("immuneIP.txt")};

// Loads the list of that file and returns it.
QStringList load(Assembly &e, const QString &file)
{
    ListFiles &l = e.lists();
    if (file == "servmsg.txt") { l.loadServerMessages(); return l.ServerMessages; }
    if (file == "highping.txt") { l.loadHighPingMessages(); return l.HighPingMessages; }
    if (file == "banned.txt") { l.loadBannedNames(); return l.BannedNames; }
    if (file == "bannedIP.txt") { l.loadBannedIPs(); return l.BannedIPs; }
    if (file == "badnames.txt") { l.loadBadNames(); return l.BadNames; }
    // A name not matched above is taken for the immune addresses, so a new list needs its own line
    // before this one.
    l.loadImmuneIPs();
    return l.ImmuneIPs;
}

using Files::writeBytes;

// A missing file reads as a marker, not as an empty list.
QByteArray readBytes(const QString &path) { return Files::readBytes(path, "<missing>"); }

// Reads up to the first NUL only, which is why the row with NUL bytes calls fromLatin1 with a
// length instead.
QString L(const char *bytes) { return QString::fromLatin1(bytes); }

} // namespace

class TestListFiles : public QObject
{
    Q_OBJECT
private slots:
    void storedForms_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        // Three lines: an empty one, one of spaces only, and "  bob  ". The first two are dropped,
        // and the third keeps its outer spaces.
        const QByteArray blanks("\r\n   \r\n  bob  \r\n");
        QTest::addRow("messages keep the line") << "servmsg.txt" << blanks << QStringList{L("  bob  ")};
        QTest::addRow("high ping keeps the line") << "highping.txt" << blanks << QStringList{L("  bob  ")};
        QTest::addRow("banned names keep blanks and case") << "banned.txt" << QByteArray("\r\n   \r\n  BoB  ")
                                                           << QStringList{L("  BoB  ")};
        // Of the six lists this is the one whose entries lose their outer spaces; the immune
        // addresses further down keep theirs.
        QTest::addRow("banned addresses trimmed") << "bannedIP.txt" << QByteArray("\r\n  1.2.3.4  \r\n\r\n")
                                                  << QStringList{L("1.2.3.4")};
        // Upper-casing stays one character for one. The sharp s (DF) remains as it is, where
        // QString::toUpper would give "SS". The y with diaeresis (FF) becomes 9F, the place of its
        // capital in Windows-1252, as Latin-1 has none.
        QTest::addRow("bad words upper-cased, blanks kept")
            << "badnames.txt" << QByteArray(" cheat\xE9 stra\xDF\r\nfoo\xFF\r\n   ")
            << QStringList{L(" CHEAT\xC9 STRA\xDF"), L("FOO\x9F")};
        QTest::addRow("immune addresses as read") << "immuneIP.txt" << QByteArray(" 10.0.0.1 ")
                                                  << QStringList{L(" 10.0.0.1 ")};
        // Only spaces make a line blank: the tab line is an entry, the line of two spaces is
        // dropped.
        QTest::addRow("a tab is not a blank") << "banned.txt" << QByteArray("\t\r\n  ") << QStringList{L("\t")};
        // A bare LF ends a line just as CRLF does. The text splits into "a", "b", an empty line
        // and "d", and the empty one is skipped.
        QTest::addRow("hand-written line breaks") << "servmsg.txt" << QByteArray("a\nb\r\n\nd")
                                                  << QStringList{L("a"), L("b"), L("d")};
        // A banned name that carried a bare CR must not come back as two names.
        QTest::addRow("a bare CR stays in its entry") << "banned.txt" << QByteArray("\r\nEvil\rAdmin\r\nBob")
                                                      << QStringList{L("Evil\rAdmin"), L("Bob")};
        // appendToFile() puts the break before the entry, so a file built by it starts with an
        // empty line, which must not become an entry.
        QTest::addRow("the system's own shape") << "bannedIP.txt" << QByteArray("\r\n1.2.3.4\r\n5.6.7.8")
                                                << QStringList{L("1.2.3.4"), L("5.6.7.8")};
        // The length 9 is given because the array would otherwise end at its first NUL. The second
        // line is a single NUL, which counts as an entry and not as blank.
        QTest::addRow("NUL bytes stay in the entry")
            << "banned.txt" << QByteArray("a\0b\r\n\0\r\nc", 9)
            << QStringList{QString::fromLatin1("a\0b", 3), QString(QChar(0)), L("c")};
        QTest::addRow("empty file") << "immuneIP.txt" << QByteArray() << QStringList{};
    }
    void storedForms()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        TestEngine t;
        t.writeWorkFile(file, content);
        // Dereferencing the fixture gives the engine itself, which is what load() takes.
        QCOMPARE(load(*t, file), expected);
        QVERIFY(t.endedWith.isEmpty());
    }

    void missingFilesAreCreatedEmpty()
    {
        TestEngine t;
        t->lists().loadAll();
        for (const QString &file : listFiles) {
            // Existence is checked first because QFileInfo::size() is 0 for a missing file as
            // well.
            QVERIFY2(QFile::exists(t.workFile(file)), qPrintable(file));
            QCOMPARE(QFileInfo(t.workFile(file)).size(), 0);
        }
        QVERIFY(t->lists().ServerMessages.isEmpty());
        QVERIFY(t->lists().BannedNames.isEmpty());
        QVERIFY(t.endedWith.isEmpty());
    }

    void reloadReplacesListAndRestartsPositions()
    {
        TestEngine t;
        t.writeWorkFile(QStringLiteral("servmsg.txt"), "one\r\ntwo\r\nthree");
        t.writeWorkFile(QStringLiteral("highping.txt"), "slow\r\nslower");
        t->lists().loadAll();
        // Both positions are moved off the start so that a reset can be seen. A position of 2 kept
        // after the reload would point past the end of the one-entry list.
        t->lists().NextServerMessage = 2;
        t->lists().NextHighPingMessage = 1;
        t.writeWorkFile(QStringLiteral("servmsg.txt"), "four");
        t->lists().loadServerMessages();
        // This file has not changed, yet loading it again still sets its position back to 0.
        t->lists().loadHighPingMessages();
        QCOMPARE(t->lists().ServerMessages, QStringList{QStringLiteral("four")});
        QCOMPARE(t->lists().NextServerMessage, 0);
        QCOMPARE(t->lists().NextHighPingMessage, 0);
    }

    void longListsLoadInFull_data()
    {
        QTest::addColumn<int>("lines");
        // The sizes sit at 2048, one past it and well past it, so a list cut off at 2048 entries
        // would pass the first row and fail the others.
        QTest::addRow("exactly 2048") << 2048;
        QTest::addRow("2049") << 2049;
        QTest::addRow("5000") << 5000;
    }
    void longListsLoadInFull()
    {
        QFETCH(int, lines);
        TestEngine t;
        QByteArray content;
        // Each name follows its break, as in an appended file. The empty first line must not be
        // counted, or the size would be one more than the number of names.
        for (int i = 1; i <= lines; ++i)
            content += "\r\nname" + QByteArray::number(i);
        t.writeWorkFile(QStringLiteral("banned.txt"), content);
        t->lists().loadBannedNames();
        QCOMPARE(t->lists().BannedNames.size(), lines);
        QCOMPARE(t->lists().BannedNames.last(), QStringLiteral("name%1").arg(lines));
        QVERIFY(t.endedWith.isEmpty());
    }

    void megabyteLine()
    {
        TestEngine t;
        // 1 << 20 is 1,048,576 characters. The line must come back as one entry, neither cut nor
        // split, and the next entry must start right after its break.
        const QByteArray longLine(1 << 20, 'x');
        t.writeWorkFile(QStringLiteral("servmsg.txt"), longLine + "\r\nshort");
        t->lists().loadServerMessages();
        QCOMPARE(t->lists().ServerMessages.size(), 2);
        QCOMPARE(t->lists().ServerMessages.at(0).size(), longLine.size());
        QCOMPARE(t->lists().ServerMessages.at(1), QStringLiteral("short"));
    }

    void appendWritesBreakThenEntry()
    {
        TestEngine t;
        // The file does not exist yet, so the append has to create it. The break comes first even
        // then, which gives the empty first line that the loaders skip.
        t->lists().appendToFile(QStringLiteral("bannedIP.txt"), QStringLiteral("1.2.3.4"));
        QCOMPARE(readBytes(t.workFile(QStringLiteral("bannedIP.txt"))), QByteArray("\r\n1.2.3.4"));
        t->lists().appendToFile(QStringLiteral("bannedIP.txt"), QStringLiteral("5.6.7.8"));
        QCOMPARE(readBytes(t.workFile(QStringLiteral("bannedIP.txt"))), QByteArray("\r\n1.2.3.4\r\n5.6.7.8"));
        QVERIFY(t->lists().BannedIPs.isEmpty()); // the list follows the file only at a load
        t->lists().loadBannedIPs();
        QCOMPARE(t->lists().BannedIPs, (QStringList{QStringLiteral("1.2.3.4"), QStringLiteral("5.6.7.8")}));

        // 8-bit: one byte per character, and the path follows FileLoc from one call to the next.
        QTemporaryDir other;
        // QTemporaryDir::path() has no slash at its end, while FileLoc is given with one.
        t->settings().FileLoc = other.path() + u'/';
        t->lists().appendToFile(QStringLiteral("banned.txt"), L("Ren\xE9"));
        QCOMPARE(readBytes(other.filePath(QStringLiteral("banned.txt"))), QByteArray("\r\nRen\xE9"));
        // Nothing was written to the earlier directory, so the second path was used alone and not
        // in addition.
        QVERIFY(!QFile::exists(t.workFile(QStringLiteral("banned.txt"))));
        QVERIFY(t.endedWith.isEmpty());
    }

    // Despite its name, rewriteAllLists() appends the entries held in memory to whatever the
    // target files already contain.
    void rewriteAppendsToExistingFiles()
    {
        TestEngine t;
        t.writeWorkFile(QStringLiteral("servmsg.txt"), "Welcome\r\n\r\nBe nice");
        t.writeWorkFile(QStringLiteral("highping.txt"), "too slow");
        t.writeWorkFile(QStringLiteral("banned.txt"), "old\r\n  new  ");
        t.writeWorkFile(QStringLiteral("bannedIP.txt"), " 1.2.3.4 ");
        t.writeWorkFile(QStringLiteral("badnames.txt"), "cheat");
        t.writeWorkFile(QStringLiteral("immuneIP.txt"), "10.0.0.1");
        // The lists in memory are the source of the rewrite, so they must be loaded while FileLoc
        // still points at the old files.
        t->lists().loadAll();

        QTemporaryDir target;
        QVERIFY(writeBytes(target.filePath(QStringLiteral("banned.txt")), "old\r\n"));
        t->settings().FileLoc = target.path() + u'/';
        t->lists().rewriteAllLists();

        // The file is built from the entries, not copied: the blank line between the two messages
        // is gone and a break stands before the first.
        QCOMPARE(readBytes(target.filePath(QStringLiteral("servmsg.txt"))), QByteArray("\r\nWelcome\r\nBe nice"));
        // The existing "old" plus its break stays, then each entry follows with its own break.
        // That leaves an empty line in the middle and "old" twice, as duplicates are not removed.
        QCOMPARE(readBytes(target.filePath(QStringLiteral("banned.txt"))), QByteArray("old\r\n\r\nold\r\n  new  "));
        // This and the next file show what loading did to the entries: the spaces around the
        // address are gone and the bad word is in capitals.
        QCOMPARE(readBytes(target.filePath(QStringLiteral("bannedIP.txt"))), QByteArray("\r\n1.2.3.4"));
        QCOMPARE(readBytes(target.filePath(QStringLiteral("badnames.txt"))), QByteArray("\r\nCHEAT"));
        QCOMPARE(readBytes(target.filePath(QStringLiteral("immuneIP.txt"))), QByteArray("\r\n10.0.0.1"));
        // The high ping messages were loaded too, but the rewrite leaves them out.
        QVERIFY(!QFile::exists(target.filePath(QStringLiteral("highping.txt"))));
        QVERIFY(t.endedWith.isEmpty());
    }

    void firstRunCopiesListsToTheNewDirectory()
    {
        TestEngine t;
        QTemporaryDir old;
        const QString oldLoc = old.path() + u'/';
        QVERIFY(writeBytes(oldLoc + "servmsg.txt", "Hello %map%\r\n"));
        QVERIFY(writeBytes(oldLoc + "highping.txt", "Your ping is %ping%"));
        QVERIFY(writeBytes(oldLoc + "banned.txt", "\r\nLamer"));
        QVERIFY(writeBytes(oldLoc + "bannedIP.txt", "9.9.9.9"));
        QVERIFY(writeBytes(oldLoc + "badnames.txt", "noob"));
        QVERIFY(writeBytes(oldLoc + "immuneIP.txt", "127.0.0.1"));
        {
            // The inner block ends the life of this QSettings before the offer is made; its
            // destructor writes the value to disk, where the engine can then read it.
            QSettings previous(t->store().filePath(QString::fromLatin1(SettingsStore::PreviousApp)), QSettings::IniFormat);
            previous.setValue(QStringLiteral("Settings/FileLoc"), oldLoc);
        }
        // The answer has to be queued before the call, because the question is asked inside it.
        t.dialogs.answers << true;
        t->firstRun().offerTakeOver();

        const QString newLoc = t.exeDir() + u'/';
        QCOMPARE(t->settings().FileLoc, newLoc);
        // The copies have the shape rewriteAllLists() gives: a break before each entry, none at
        // the end, and bad words in capitals.
        QCOMPARE(readBytes(newLoc + "servmsg.txt"), QByteArray("\r\nHello %map%"));
        QCOMPARE(readBytes(newLoc + "banned.txt"), QByteArray("\r\nLamer"));
        QCOMPARE(readBytes(newLoc + "bannedIP.txt"), QByteArray("\r\n9.9.9.9"));
        QCOMPARE(readBytes(newLoc + "badnames.txt"), QByteArray("\r\nNOOB"));
        QCOMPARE(readBytes(newLoc + "immuneIP.txt"), QByteArray("\r\n127.0.0.1"));
        // The old directory had this file, but it is not carried over.
        QVERIFY(!QFile::exists(newLoc + "highping.txt"));
        QVERIFY(t.endedWith.isEmpty());
    }

    void faultsEndTheProcess_data()
    {
        // Each row names the file to block, the function expected in the log and the message
        // expected in both the log and the dialog.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("message");
        QTest::addRow("server messages") << "servmsg.txt" << "loadServerMessages" << "Error loading server messages";
        QTest::addRow("high ping") << "highping.txt" << "loadHighPingMessages" << "Error loading high ping messages";
        QTest::addRow("banned names") << "banned.txt" << "loadBannedNames" << "Error loading banned names";
        QTest::addRow("banned addresses") << "bannedIP.txt" << "loadBannedIPs" << "Error loading banned IPs";
        QTest::addRow("bad names") << "badnames.txt" << "loadBadNames" << "Error loading bad names";
        QTest::addRow("immune addresses") << "immuneIP.txt" << "loadImmuneIPs" << "Error loading Immune IPs";
        // The append message is put together from the entry and the file name, so it depends on
        // the address passed in the test below.
        QTest::addRow("append") << "bannedIP.txt" << "appendToFile" << "Error appending 1.2.3.4 to bannedIP.txt";
    }
    void faultsEndTheProcess()
    {
        QFETCH(QString, file);
        QFETCH(QString, routine);
        QFETCH(QString, message);
        TestEngine t;
        // A directory in the file's place cannot be read or appended to, even by root.
        QVERIFY(QDir().mkdir(t.workFile(file)));
        if (routine == "appendToFile")
            t->lists().appendToFile(file, QStringLiteral("1.2.3.4"));
        else
            load(*t, file);
        // The list holds one item, so the process was ended exactly once, with code 1.
        QCOMPARE(t.endedWith, QList<int>{1});
        const QString log = t.readWorkFile(QStringLiteral("ErrLog.txt"));
        QVERIFY2(log.contains("\tCalling Function: " + routine + "\r\n"), qPrintable(log));
        QVERIFY2(log.contains("\tAppMsg: " + message + "\"\r\n"), qPrintable(log));
        QCOMPARE(t.dialogs.messages.size(), 1);
        // The check stops at the opening bracket because the text after it depends on the fault.
        QVERIFY(t.dialogs.messages.at(0).startsWith(
            "Brimvale has encountered an error and will shut down.\r\n\r\n" + message + u'['));
    }

    // Loading creates a missing file but not a missing directory, so here the creation itself
    // fails and ends the process.
    void uncreatableFileEndsTheProcess()
    {
        TestEngine t;
        t->settings().FileLoc = t.workDir() + "no such directory/";
        t->lists().loadBannedNames();
        QCOMPARE(t.endedWith, QList<int>{1});
        QCOMPARE(t.dialogs.messages.size(), 1);
        QVERIFY(t.dialogs.messages.at(0).contains("Error loading banned names[76]: "));
    }

    void rewriteStopsAtTheFirstFault()
    {
        TestEngine t;
        t.writeWorkFile(QStringLiteral("servmsg.txt"), "hi");
        t.writeWorkFile(QStringLiteral("banned.txt"), "a\r\nb");
        t.writeWorkFile(QStringLiteral("immuneIP.txt"), "10.0.0.1");
        t->lists().loadAll();
        QTemporaryDir target;
        // Only the second file is blocked. The test relies on the order of writing: the server
        // messages before the banned names, the immune addresses after them.
        QVERIFY(QDir(target.path()).mkdir(QStringLiteral("banned.txt")));
        t->settings().FileLoc = target.path() + u'/';
        t->lists().rewriteAllLists();
        // The end is only recorded here and the call returns, so the rewrite must stop by itself.
        // Going on would create immuneIP.txt, which the last check rules out.
        QCOMPARE(t.endedWith, QList<int>{1});
        QCOMPARE(readBytes(target.filePath(QStringLiteral("servmsg.txt"))), QByteArray("\r\nhi"));
        QVERIFY(!QFile::exists(target.filePath(QStringLiteral("immuneIP.txt"))));
    }

    void replaceFileSwapsTheWholeContent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("banned.txt"));
        // The old content is longer than the new, so writing over it without cutting the file
        // would leave a tail behind.
        QVERIFY(writeBytes(path, "a much longer old content\r\nthat must not survive\r\n"));
        QString error;
        QVERIFY(ListFiles::replaceFile(path, "new\r\n\xE9", &error));
        QCOMPARE(readBytes(path), QByteArray("new\r\n\xE9"));
        // No other visible file may remain in the directory, such as a temporary one used for the
        // swap.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("banned.txt")});
    }

    void replaceFileFailsWithoutHarm_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addRow("directory missing") << "missing";
        QTest::addRow("name taken by a directory") << "directory";
    }
    void replaceFileFailsWithoutHarm()
    {
        QFETCH(QString, shape);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("banned.txt"));
        // The parent directory "gone" is never made, so there is no place to write to. In the
        // other case the parent is fine, but the final name is taken.
        if (shape == "missing")
            path = dir.filePath(QStringLiteral("gone/banned.txt"));
        else
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("banned.txt")));
        QString error;
        QVERIFY(!ListFiles::replaceFile(path, "new", &error));
        QVERIFY(!error.isEmpty());
        // The directory must still be there: a failed replacement may not clear away what blocks
        // it.
        if (shape == "directory")
            QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{});
    }

    void replaceFileOnAFullDiskKeepsTheOldFile()
    {
        // A file size limit makes the writes fail the way a full disk does.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("banned.txt"));
        const QByteArray old("\r\nLamer\r\nCheater");
        QVERIFY(writeBytes(path, old));
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going over the limit raises SIGXFSZ, which by default kills the process. With the signal
        // ignored, the write returns an error instead, as it does on a full disk.
        const auto savedSignal = signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard one stays, so the process can raise the limit
        // again without special rights.
        small.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        // 1 MiB is sixteen times the 64 KiB limit, so the write cannot complete. The result is
        // kept for later because the limit must be lifted before anything is checked.
        const bool replaced = ListFiles::replaceFile(path, QByteArray(1 << 20, 'x'), &error);
        // The limit and the signal handling hold for the whole process. They are put back before
        // the checks, since a failing QVERIFY returns at once and would leave them in force for
        // whatever runs next.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedSignal);
        QVERIFY(!replaced);
        QVERIFY(!error.isEmpty());
        // The old 16 bytes must be intact, which rules out emptying the file before the new
        // content is fully written.
        QCOMPARE(readBytes(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("banned.txt")});
    }
};

// This main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestListFiles)
#include "tst_listfiles.moc"
