/*
 * Drives the settings dialog through its own widgets and checks what an OK or a Cancel leaves
 * behind: the stored settings, the log file on disk, and the questions and messages recorded by
 * the test engine. Each test, and each data row, gets a fresh engine from init(). A test then
 * prepares settings, folders and queued answers, opens the dialog, works its fields and clicks a
 * button. The preparation has to come first, because the tests expect the dialog to open showing
 * it. Afterwards cleanup() takes down the dialog before the engine it was made on.
 */
#include "AsNobody.h"
#include "TestEngine.h"
#include "UiFixture.h"
#include "ui/SettingsDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTreeView>
#include <QtTest>

// dialog, t, s(), open() and startEngine() come from the private fixture base. QObject has to stay
// the first base, as moc requires.
class TestSettingsDialog : public QObject, private UiFixture::DialogTest<SettingsDialog>
{
    Q_OBJECT

private:
    // The qualification matters: an unqualified retype here would find this function again and
    // recurse without end.
    static void retype(QLineEdit *field, const QString &text) { UiFixture::retype(field, text); }
    void ok() { QTest::mouseClick(dialog->cmdOK, Qt::LeftButton); }
    // Takes the path without a trailing slash, while chosenDirectory() gives the same folder back
    // with one.
    void highlight(const QString &path)
    {
        dialog->dirDir->setCurrentIndex(dialog->dirModel->index(path));
    }
    // QString counts in qsizetype; the cast lets QCOMPARE set the result against a plain int
    // literal, since it wants both sides of one type.
    int count(const QString &text, const QString &what) { return int(text.count(what)); }

private slots:
    void init()
    {
        // Fields are typed with a period unless a test picks another locale.
        QLocale::setDefault(QLocale::c());
        startEngine();
    }
    // endedWith is read while the engine still exists, and the dialog goes first because it was
    // built on that engine.
    void cleanup()
    {
        dialog.reset();
        QVERIFY(t->endedWith.isEmpty());
        t.reset();
    }
    // The default locale belongs to the whole process, so the one set by init() or by a test would
    // otherwise outlast the tests.
    void cleanupTestCase() { QLocale::setDefault(QLocale::system()); }

    void noQuestionWithoutAChange()
    {
        open();
        QCOMPARE(dialog->chosenDirectory(), t->workDir());
        ok();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(t->dialogs.questions.isEmpty());
        QVERIFY(t->dialogs.messages.isEmpty());
        QCOMPARE(s().FileLoc, t->workDir());
    }

    // Two rounds on one engine: the first OK closes a running log, the second starts it again in
    // the same file.
    void logClosedAndReopened()
    {
        // The log is really opened before the dialog, so that unticking the box has something to
        // close.
        s().SaveLog = true;
        (*t)->serverLog().OpenServerLog();
        open();
        QVERIFY(dialog->chkLog->isChecked());
        dialog->chkLog->click();
        QVERIFY(!dialog->optBrief->isEnabled());
        ok();
        QCOMPARE(s().SaveLog, false);
        QCOMPARE((*t)->serverLog().bLogOpen, false);
        QString log = t->readWorkFile(QStringLiteral("servlog.txt"));
        QCOMPARE(count(log, QStringLiteral("Logging Started on ")), 1);
        QVERIFY(log.contains(QStringLiteral("Logging Completed on ")));
        QVERIFY(log.contains(QStringLiteral("Server Stats:")));

        // This round must start from what the first one stored, hence the box is now clear.
        open();
        QVERIFY(!dialog->chkLog->isChecked());
        dialog->chkLog->click();
        QVERIFY(dialog->optVerbose->isEnabled());
        ok();
        QCOMPARE(s().SaveLog, true);
        QCOMPARE((*t)->serverLog().bLogOpen, true);
        log = t->readWorkFile(QStringLiteral("servlog.txt"));
        // Two starts in one file show that reopening appends; a truncated file would hold one.
        QCOMPARE(count(log, QStringLiteral("Logging Started on ")), 2);
        // Last start after first completion: the file reads started, completed, started.
        QVERIFY(log.lastIndexOf(QStringLiteral("Logging Started on ")) > log.indexOf(QStringLiteral("Logging Completed")));
    }

    // The history box is usable with logging off, and clearing it must leave SaveLog as it was.
    void historyOnItsOwn()
    {
        s().SaveLog = false;
        open();
        QVERIFY(dialog->chkHistory->isChecked());
        QVERIFY(dialog->chkHistory->isEnabled());
        dialog->chkHistory->click();
        ok();
        QCOMPARE(s().SaveHistory, false);
        QCOMPARE(s().SaveLog, false);
        open();
        QVERIFY(!dialog->chkHistory->isChecked());
    }

    // The option button writes LogBrief on the click itself, before any OK, so Cancel does not
    // bring the old value back.
    void briefAndVerboseTakeEffectAtOnce()
    {
        s().SaveLog = true;
        s().LogBrief = true;
        open();
        QVERIFY(dialog->optBrief->isChecked());
        QTest::mouseClick(dialog->optVerbose, Qt::LeftButton);
        QCOMPARE(s().LogBrief, false);
        QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(s().LogBrief, false);
        QCOMPARE((*t)->serverLog().bLogOpen, false); // Cancel opens nothing
    }

    void portAndDelay_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<int>("storedPort");
        QTest::addColumn<double>("storedDelay");
        // Text that is no number raises no message: the stored value is the one the field showed
        // on opening, 1247 for the port and 1 for the delay. The good field beside it is still
        // taken.
        QTest::newRow("port abc, delay 0.5") << "abc" << "0.5" << 1247 << 0.5;
        QTest::newRow("port 1300, delay abc") << "1300" << "abc" << 1300 << 1.0;
        QTest::newRow("blanks around both") << " 1400 " << " 2 " << 1400 << 2.0;
        QTest::newRow("empty fields") << "" << "" << 1247 << 1.0;
        // A half does not go up here: 1300.5 is stored as 1300.
        QTest::newRow("a fractional port rounds") << "1300.5" << "0.25" << 1300 << 0.25;
    }
    void portAndDelay()
    {
        QFETCH(QString, port);
        QFETCH(QString, delay);
        QFETCH(int, storedPort);
        QFETCH(double, storedDelay);
        open();
        QCOMPARE(dialog->txtLocalPort->text(), QStringLiteral("1247"));
        QCOMPARE(dialog->txtCommandDelay->text(), QStringLiteral("1"));
        retype(dialog->txtLocalPort, port);
        retype(dialog->txtCommandDelay, delay);
        ok();
        QVERIFY(!dialog->isVisible());
        QVERIFY(t->dialogs.messages.isEmpty());
        QCOMPARE(s().LocalPort, storedPort);
        QCOMPARE(s().CommandDelay, storedDelay);
    }

    // The locale is switched before open() because the field's text is formatted as the dialog
    // fills it: 0.5 shows as "0,5", and "1,25" typed back is stored as 1.25.
    void delayWithTheUsersDecimalSeparator()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        s().CommandDelay = 0.5;
        open();
        QCOMPARE(dialog->txtCommandDelay->text(), QStringLiteral("0,5"));
        retype(dialog->txtCommandDelay, QStringLiteral("1,25"));
        ok();
        QCOMPARE(s().CommandDelay, 1.25);
    }

    // Unlike text that is no number, a number outside 0 to 32767 stops the OK: 40000 is over the
    // top, -5 under the bottom.
    void portOutOfRangeIsRefused_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("above 16 bits") << "40000";
        QTest::newRow("negative") << "-5";
    }
    void portOutOfRangeIsRefused()
    {
        QFETCH(QString, port);
        open();
        retype(dialog->txtLocalPort, port);
        // A second, valid change, to show that a refused port holds back everything: SaveLog stays
        // false and no log opens.
        dialog->chkLog->click();
        ok();
        QCOMPARE(t->dialogs.messages, QStringList{QStringLiteral("Local port (base) needs a whole number from 0 to 32767.")});
        // The dialog stays open, so the port can be corrected.
        QVERIFY(dialog->isVisible());
        QCOMPARE(s().LocalPort, 1247);
        QCOMPARE(s().SaveLog, false);
        QCOMPARE((*t)->serverLog().bLogOpen, false);
    }

    void directoryQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void directoryQuestion()
    {
        QFETCH(bool, yes);
        QVERIFY(QDir(t->workDir()).mkdir(QStringLiteral("sub")));
        const QString sub = t->workDir() + "sub/";
        // Queued beforehand, since the question comes up inside the click made by ok().
        t->dialogs.answers = {yes};
        open();
        highlight(t->workDir() + "sub");
        QCOMPARE(dialog->chosenDirectory(), sub);
        dialog->chkLog->click();
        dialog->optBrief->click();
        retype(dialog->txtLocalPort, QStringLiteral("1300"));
        retype(dialog->txtCommandDelay, QStringLiteral("0.5"));
        ok();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(t->dialogs.questions,
                 QStringList{QStringLiteral("Are you sure you want to change the directory to ") + sub + u'?'});
        if (yes) {
            QVERIFY(t->dialogs.messages.isEmpty());
            QCOMPARE(s().FileLoc, sub);
        } else {
            QCOMPARE(t->dialogs.messages, QStringList{QStringLiteral("The directory (") + t->workDir()
                                                      + QStringLiteral(") was not changed.")});
            QCOMPARE(s().FileLoc, t->workDir());
        }
        // The log opens in the working directory as it now stands; the rest is stored either way.
        QVERIFY(QFile::exists((yes ? sub : t->workDir()) + "servlog.txt"));
        // The log must be in one of the two folders alone, which shows the directory is settled
        // before the log is opened.
        QVERIFY(!QFile::exists((yes ? t->workDir() : sub) + "servlog.txt"));
        QCOMPARE(s().SaveLog, true);
        QCOMPARE(s().LogBrief, true);
        QCOMPARE(s().LocalPort, 1300);
        QCOMPARE(s().CommandDelay, 0.5);
    }

    // A folder others may write to is not taken, whatever the answer would have been.
    void sharedDirectoryIsNotTaken()
    {
        const QString shared = t->workDir() + "shared/";
        QVERIFY(QDir(t->workDir()).mkdir(QStringLiteral("shared")));
        // Qt's flags give one hex digit each to owner, user, group and other, so 0x7777 lets all
        // of them read, write and enter.
        QVERIFY(QFile::setPermissions(shared, QFileDevice::Permissions(0x7777)));
        // A yes is waiting although no question is expected: were one asked, the folder would be
        // at risk of being taken and the checks below would tell.
        t->dialogs.answers = {true};
        open();
        highlight(t->workDir() + "shared");
        QCOMPARE(dialog->chosenDirectory(), shared);
        ok();
        QVERIFY(!dialog->isVisible());
        QVERIFY(t->dialogs.questions.isEmpty());
        // One message carries both parts, the reason at its start and the unchanged directory at
        // its end.
        QCOMPARE(t->dialogs.messages.size(), 1);
        QVERIFY(t->dialogs.messages.first().startsWith(QStringLiteral("The working folder ") + shared
                                                       + QStringLiteral(" can be written by other users")));
        QVERIFY(t->dialogs.messages.first().endsWith(QStringLiteral("The directory (") + t->workDir()
                                                     + QStringLiteral(") was not changed.")));
        QCOMPARE(s().FileLoc, t->workDir());
    }

    // The folder itself is read-only in all rows, so a missing file cannot be created there. With
    // 4 of the 12 present the other 8 could not be written; with all 12 present the folder will
    // do, unless one of them is itself read-only.
    void directoryThatCannotBeWrittenIsRefused_data()
    {
        QTest::addColumn<int>("present"); // how many of the files it holds, all writable but...
        QTest::addColumn<bool>("oneReadOnly");
        QTest::addColumn<bool>("refused");
        QTest::newRow("takes no new files") << 0 << false << true;
        QTest::newRow("some files there") << 4 << false << true;
        QTest::newRow("every file there and writable") << 12 << false << false;
        QTest::newRow("every file there, one read-only") << 12 << true << true;
    }
    void directoryThatCannotBeWrittenIsRefused()
    {
        // File permissions do not hold back root. When needed() says so, run() takes the place of
        // the body below, and its output explains a failure.
        if (AsNobody::needed()) {
            QString output;
            QVERIFY2(AsNobody::run(&output), qPrintable(output));
            return;
        }
        QFETCH(int, present);
        QFETCH(bool, oneReadOnly);
        QFETCH(bool, refused);
        const QString sub = t->workDir() + "sub/";
        QVERIFY(QDir().mkdir(sub));
        // The rows take names from the front, so present may not exceed the 12 listed here.
        const char *names[] = {"servmsg.txt", "highping.txt", "banned.txt",  "bannedIP.txt",  "badnames.txt", "immuneIP.txt",
                               "ReasonBanned.txt", "servlog.txt", "ErrLog.txt", "history.txt", "banexpiry.txt", "status.txt"};
        for (int i = 0; i < present; ++i) {
            QFile file(sub + QLatin1String(names[i]));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (oneReadOnly)
            QVERIFY(QFile::setPermissions(sub + "banned.txt", QFile::ReadOwner));
        // Done after the files are made, since from here on nothing can be created in the folder.
        // Reading and entering it still work.
        QVERIFY(QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner));
        // A failed check returns early; the guard gives back write permission even then, as the
        // files inside cannot be deleted without it.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        t->dialogs.answers = {true};
        open();
        highlight(sub.chopped(1));
        dialog->chkLog->click();
        ok();
        QVERIFY(!dialog->isVisible());
        // The log opens where the working directory now is; the other settings are stored either way.
        QCOMPARE((*t)->serverLog().bLogOpen, true);
        QCOMPARE(s().SaveLog, true);
        if (refused) {
            QCOMPARE(t->dialogs.messages, QStringList{QStringLiteral("Brimvale cannot write its files in ") + sub
                                                      + QStringLiteral(".\r\n\r\nThe directory (") + t->workDir()
                                                      + QStringLiteral(") was not changed.")});
            // The folder is tested before the question is put: the queued yes goes unused.
            QVERIFY(t->dialogs.questions.isEmpty());
            QCOMPARE(s().FileLoc, t->workDir());
            QVERIFY(QFile::exists(t->workDir() + "servlog.txt"));
        } else {
            QCOMPARE(t->dialogs.questions.size(), 1);
            QVERIFY(t->dialogs.messages.isEmpty());
            QCOMPARE(s().FileLoc, sub);
        }
    }

    // The folder tree opens at the working directory: its row is selected and in sight, every
    // folder above it open, not the file system's root alone.
    void treeOpensAtTheWorkingDirectory()
    {
        // Deep, as ~/.local/share/brimvale is: each folder above it is read in the background.
        const QString deep = t->workDir() + QStringLiteral("home/admin/.local/share/brimvale/");
        QVERIFY(QDir().mkpath(deep));
        s().FileLoc = deep;
        // Every folder the model reads in the background, from before the dialog shows.
        dialog = UiFixture::madeOn<SettingsDialog>(**t);
        QStringList loaded;
        connect(dialog->dirModel, &QFileSystemModel::directoryLoaded, this, [&](const QString &path) { loaded << path; });
        UiFixture::showActive(dialog.get());
        QTreeView *tree = dialog->dirDir;
        // Tried repeatedly until it holds: the right row is current, no folder above it is
        // collapsed, and the row's centre lies within the viewport. filePath() has no trailing
        // slash, so one is added for the comparison.
        const auto shown = [&] {
            const QModelIndex current = tree->currentIndex();
            if (!current.isValid() || dialog->dirModel->filePath(current) + u'/' != deep)
                return false;
            for (QModelIndex up = current.parent(); up.isValid() && up != tree->rootIndex(); up = up.parent())
                if (!tree->isExpanded(up))
                    return false;
            const QRect row = tree->visualRect(current);
            return row.isValid() && tree->viewport()->rect().contains(row.center());
        };
        // Still so once the model has read, in the background, every folder above it.
        QStringList above;
        // cleanPath() drops the trailing slash; with it, absolutePath() would return the deep
        // folder itself instead of its parent. The walk runs from .../.local/share upwards and
        // stops short of the root.
        for (QString up = QFileInfo(QDir::cleanPath(deep)).absolutePath(); up != QDir::rootPath();
             up = QFileInfo(up).absolutePath())
            above << up;
        // Waiting for these first matters, as rows that arrive late can push the selected one out
        // of sight after it was once visible.
        QTRY_VERIFY2(std::all_of(above.cbegin(), above.cend(), [&](const QString &up) { return loaded.contains(up); }),
                     qPrintable(loaded.join(u' ')));
        QTRY_VERIFY(shown());
        QCOMPARE(dialog->lblDirPath->text(), QDir::toNativeSeparators(QDir::cleanPath(deep)));
        QCOMPARE(dialog->chosenDirectory(), deep);
    }

    // "gone/" is never created, so the dialog falls back to the folder above it. That differs from
    // the stored FileLoc, and OK with a yes waiting stores the parent.
    void missingWorkingDirectoryOpensItsParent()
    {
        s().FileLoc = t->workDir() + "gone/";
        open();
        QCOMPARE(dialog->chosenDirectory(), t->workDir());
        t->dialogs.answers = {true};
        ok();
        QCOMPARE(s().FileLoc, t->workDir());
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
