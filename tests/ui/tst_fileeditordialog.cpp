/*
 * Drives the file editor dialog with real key presses and clicks on a temporary engine, then
 * compares the file on disk with the lists the engine holds in memory. A test usually writes a
 * work file, opens it through edit(), changes the text with type() and clicks through save(). The
 * engine is started before each test, and the dialog is built on it, so it must exist before
 * edit() and outlive the dialog. Files are written with CRLF breaks while the text box shows plain
 * LF, so expected values differ by where they are read.
 */
#include "AsNobody.h"
#include "RefusedSave.h"
#include "TestEngine.h"
#include "UiFixture.h"
#include "ui/FileEditorDialog.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>
#include <sys/stat.h>

// QObject has to be the first base for moc. The engine holder t and startEngine() come from
// EngineTest; *t reaches the engine itself, while t-> reaches the fixture's work files and
// recorded dialogs.
class TestFileEditorDialog : public QObject, private EngineTest
{
    Q_OBJECT

private:
    // Owned here rather than by a test, so that a check failing halfway still leaves the dialog to
    // cleanup().
    std::unique_ptr<FileEditorDialog> editor;

    // The dialog is shown only if Edit_File() returns true, so visibility also tells whether the
    // file could be opened. The reference lasts until the next edit() or cleanup().
    FileEditorDialog &edit(const QString &file, const QString &title = QStringLiteral("Editing"))
    {
        editor = UiFixture::madeOn<FileEditorDialog>(**t);
        if (editor->Edit_File(file, title))
            UiFixture::showActive(editor.get());
        return *editor;
    }
    // Delete is pressed separately because typing an empty string sends no keys: without it
    // type(QString()) would leave the old text selected but in place.
    void type(const QString &text)
    {
        editor->txtEdit->selectAll();
        QTest::keyClick(editor->txtEdit, Qt::Key_Delete);
        QTest::keyClicks(editor->txtEdit, text);
    }
    void save() { QTest::mouseClick(editor->cmdSave, Qt::LeftButton); }

private slots:
    void init() { startEngine(); }
    void cleanup()
    {
        // The dialog was made on the engine, so it goes first.
        editor.reset();
        t.reset();
    }

    void bannedNamesInForceAtOnce()
    {
        t->writeWorkFile(QStringLiteral("banned.txt"), "Cheater\r\n");
        (*t)->lists().loadBannedNames();
        edit(QStringLiteral("banned.txt"), QStringLiteral("Editing Banned Names"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Vorn - Editing Banned Names"));
        QCOMPARE(editor->txtEdit->toPlainText(), QStringLiteral("Cheater\n"));
        // The file's closing break leaves an empty last line, and the caret lands there: Griefer
        // begins a line of its own instead of extending Cheater.
        editor->txtEdit->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->txtEdit, QStringLiteral("Griefer"));
        QTest::keyClick(editor->txtEdit, Qt::Key_Return);
        QTest::keyClicks(editor->txtEdit, QStringLiteral("Spammer"));
        save();
        QVERIFY(!editor->isVisible());
        // Each LF of the box is written as CRLF, and no break is added after Spammer because none
        // was typed.
        QCOMPARE(t->readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("Cheater\r\nGriefer\r\nSpammer"));
        QCOMPARE((*t)->lists().BannedNames,
                 (QStringList{QStringLiteral("Cheater"), QStringLiteral("Griefer"), QStringLiteral("Spammer")}));
        QVERIFY(t->dialogs.messages.isEmpty());
        QVERIFY(t->endedWith.isEmpty());
    }

    void emptyTextWritesAnEmptyFile()
    {
        t->writeWorkFile(QStringLiteral("bannedIP.txt"), "10.0.0.1\r\n10.0.0.2\r\n");
        (*t)->lists().loadBannedIPs();
        edit(QStringLiteral("bannedIP.txt"));
        type(QString());
        save();
        // Zero bytes, not a lone line break, which would also have left the list empty.
        QCOMPARE(QFileInfo(t->workFile(QStringLiteral("bannedIP.txt"))).size(), 0);
        QVERIFY((*t)->lists().BannedIPs.isEmpty());
    }

    // The same typed word tells the two loads apart: badword becomes BADWORD in one list and stays
    // as typed in the other.
    void reloadsTheListTheFileFeeds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("bad names, upper-cased by their load")
            << "badnames.txt" << "bad" << QStringList{QStringLiteral("BADWORD")};
        QTest::newRow("immune IPs") << "immuneIP.txt" << "immune" << QStringList{QStringLiteral("badword")};
    }
    void reloadsTheListTheFileFeeds()
    {
        QFETCH(QString, file);
        QFETCH(QString, list);
        QFETCH(QStringList, expected);
        edit(file);
        type(QStringLiteral("badword"));
        save();
        const QStringList &lists = list == "bad" ? (*t)->lists().BadNames : (*t)->lists().ImmuneIPs;
        QCOMPARE(lists, expected);
        QVERIFY(t->dialogs.messages.isEmpty());
    }

    // For a file whose list is not reloaded on saving, the disk has the new text while memory
    // keeps the old message, and the notice tells the admin so.
    void anotherFileIsSavedWithANotice()
    {
        t->writeWorkFile(QStringLiteral("highping.txt"), "Ping too high\r\n");
        (*t)->lists().loadHighPingMessages();
        edit(QStringLiteral("highping.txt"));
        type(QStringLiteral("Lag kills"));
        save();
        QCOMPARE(t->readWorkFile(QStringLiteral("highping.txt")), QStringLiteral("Lag kills"));
        QCOMPARE((*t)->lists().HighPingMessages, QStringList{QStringLiteral("Ping too high")});
        QCOMPARE(t->dialogs.messages,
                 QStringList{QStringLiteral("File has been saved, but Brimvale will not show changes until restarted.")});
    }

    // Under a ban list, the entry at the cursor tells when its ban ends; saving the list without
    // an entry drops its end from the side file, and another entry's end stays.
    void expiringEntriesShowTheirEnd()
    {
        t->writeWorkFile(QStringLiteral("banned.txt"), "\r\nAnn\r\nBob\r\nCid");
        t->writeWorkFile(QStringLiteral("banexpiry.txt"), "2026-12-19T12:00:00Z\tbanned.txt\tBob\r\n"
                                                          "2026-12-20T12:00:00Z\tbanned.txt\tCid\r\n");
        edit(QStringLiteral("banned.txt"));
        QVERIFY(editor->lblExpiry->isVisible());
        // The side file holds UTC and the label shows local time, so the expected text is
        // converted too and holds in any time zone.
        const QDateTime end = QDateTime::fromString(QStringLiteral("2026-12-19T12:00:00Z"), Qt::ISODate).toLocalTime();
        QTextCursor cursor = editor->txtEdit->textCursor();
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 2); // the file begins with a break
        editor->txtEdit->setTextCursor(cursor);
        QCOMPARE(editor->lblExpiry->text(), QStringLiteral("Ban ends on ") + QLocale().toString(end.date(), QLocale::ShortFormat)
                                                + QStringLiteral(" at ") + end.toString(QStringLiteral("HH:mm:ss")));
        QTest::keyClick(editor->txtEdit, Qt::Key_Up);
        QCOMPARE(editor->lblExpiry->text(), QString()); // Ann does not expire
        QTest::keyClick(editor->txtEdit, Qt::Key_Down);
        // Without End the caret would stay in front of the name and the typed letters would give
        // byBob.
        QTest::keyClick(editor->txtEdit, Qt::Key_End);
        QTest::keyClicks(editor->txtEdit, QStringLiteral("by"));
        QCOMPARE(editor->lblExpiry->text(), QString()); // Bobby is another name
        save();
        QCOMPARE(t->readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("\r\nAnn\r\nBobby\r\nCid"));
        // No line reads Bob any more, so his end is gone, while the row for Cid is kept byte for
        // byte.
        QCOMPARE(t->readWorkFile(QStringLiteral("banexpiry.txt")),
                 QStringLiteral("2026-12-20T12:00:00Z\tbanned.txt\tCid\r\n"));
    }

    void immuneListHasNoEnds()
    {
        edit(QStringLiteral("immuneIP.txt"));
        QVERIFY(!editor->lblExpiry->isVisible());
    }

    void cancelDiscardsTheEdits()
    {
        t->writeWorkFile(QStringLiteral("banned.txt"), "Cheater\r\n");
        edit(QStringLiteral("banned.txt"));
        type(QStringLiteral("Nobody"));
        QTest::mouseClick(editor->cmdCancel, Qt::LeftButton);
        QVERIFY(!editor->isVisible());
        QCOMPARE(t->readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("Cheater\r\n"));
    }

    void deletedFileIsMadeAnew()
    {
        // The removal must succeed, so the file existed beforehand and the later existence check
        // can only be met by opening the editor, before any save.
        QVERIFY(QFile::remove(t->workFile(QStringLiteral("banned.txt"))));
        edit(QStringLiteral("banned.txt"), QStringLiteral("Editing Banned Names"));
        QVERIFY(editor->isVisible());
        QVERIFY(QFile::exists(t->workFile(QStringLiteral("banned.txt"))));
        QCOMPARE(editor->txtEdit->toPlainText(), QString());
        type(QStringLiteral("Cheater"));
        save();
        QCOMPARE(t->readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("Cheater"));
        QCOMPARE((*t)->lists().BannedNames, QStringList{QStringLiteral("Cheater")});
        QVERIFY(t->endedWith.isEmpty());
    }

    // A Save without edits writes back the very bytes it read; a bare CR stays in its entry.
    void everyByteKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        QByteArray all;
        // The counter is an int because a char could not reach 256. Leaving out CR and LF gives
        // 253 bytes that must stay together as one entry.
        for (int b = 1; b < 256; ++b)
            if (b != '\r' && b != '\n')
                all += char(b);
        QTest::addRow("bytes 01-FF") << all + "\r\nnext" << QStringList{QString::fromLatin1(all), QStringLiteral("next")};
        // The literal is split after \xA0 because the A of Ann is a hex digit and would be read as
        // part of the escape.
        QTest::addRow("no-break spaces") << QByteArray("\xA0" "Ann\xA0\r\nBob")
                                         << QStringList{QString::fromLatin1("\xA0" "Ann\xA0"), QStringLiteral("Bob")};
        QTest::addRow("bare CR inside an entry") << QByteArray("Bad\rName\r\nOther\r\n")
                                                 << QStringList{QStringLiteral("Bad\rName"), QStringLiteral("Other")};
        QTest::addRow("bare CR at the end") << QByteArray("\r\nx\r") << QStringList{QStringLiteral("x\r")};
    }
    void everyByteKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        t->writeWorkFile(QStringLiteral("banned.txt"), bytes);
        edit(QStringLiteral("banned.txt"));
        // Only LF starts a new line in the box: the bare CR row has two LFs, hence three lines,
        // where counting its lone CR as a break would give four.
        QCOMPARE(editor->txtEdit->blockCount(), bytes.count('\n') + 1);
        save();
        // Latin-1 maps each byte to the character of the same value, so equal strings mean equal
        // bytes.
        QCOMPARE(t->readWorkFile(QStringLiteral("banned.txt")), QString::fromLatin1(bytes));
        QCOMPARE((*t)->lists().BannedNames, entries);
    }

    void failedSaveKeepsTheWindowAndTheOldList()
    {
        t->writeWorkFile(QStringLiteral("banned.txt"), "Cheater\r\n");
        (*t)->lists().loadBannedNames();
        edit(QStringLiteral("banned.txt"));
        // The file's place is taken by a directory: it cannot be replaced.
        QVERIFY(QFile::remove(t->workFile(QStringLiteral("banned.txt"))));
        // The swap comes after edit(), since the dialog has to read the real file first; only the
        // save meets the directory.
        QVERIFY(QDir(t->workDir()).mkdir(QStringLiteral("banned.txt")));
        type(QStringLiteral("Innocent"));
        save();
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->txtEdit->toPlainText(), QStringLiteral("Innocent"));
        verifyBannedNamesKept(*t, {QStringLiteral("Cheater")});
    }

    void savedWhereTheFolderRefusesNewFiles()
    {
        // Root is not held back by permission bits, so the refusal below would not happen for it.
        // When another run is needed, its result stands for this test and its output becomes the
        // failure text.
        if (AsNobody::needed()) {
            QString output;
            QVERIFY2(AsNobody::run(&output), qPrintable(output));
            return;
        }
        t->writeWorkFile(QStringLiteral("banned.txt"), "Cheater\r\n");
        edit(QStringLiteral("banned.txt"));
        const QByteArray folder = QFile::encodeName(t->workDir());
        // Read and search without write: no file can be created, renamed or removed in the folder,
        // yet the existing one can still be written in place.
        QVERIFY(::chmod(folder.constData(), 0500) == 0);
        // A failed QCOMPARE returns early, so the guard, not a last line, gives write permission
        // back; otherwise the folder's contents could not be removed.
        const auto restore = qScopeGuard([&] { ::chmod(folder.constData(), 0700); });
        type(QStringLiteral("Griefer"));
        save();
        QVERIFY(!editor->isVisible());
        QCOMPARE(t->readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("Griefer"));
        QCOMPARE((*t)->lists().BannedNames, QStringList{QStringLiteral("Griefer")});
        QVERIFY(t->dialogs.messages.isEmpty());
    }
};

// The widgets need the QApplication this macro sets up. The moc include follows because a Q_OBJECT
// class defined in a .cpp needs its generated code compiled here.
QTEST_MAIN(TestFileEditorDialog)
#include "tst_fileeditordialog.moc"
