/*
 * Drives the announcement dialog through its controls and checks what a save or a cancel leaves in
 * servmsg.txt, in the loaded message list, in the settings and in the announcer's timer. A test
 * puts the file and the settings in place first, then calls open(), works the controls and ends
 * with save() or the Cancel button. Each test row starts on a new engine, and the dialog is
 * destroyed before the engine whose parts it uses.
 */
#include "AsNobody.h"
#include "TestEngine.h"
#include "UiFixture.h"
#include "ui/AnnounceDialog.h"
#include "ui/GameCodesWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QtTest>
#include <sys/stat.h>

// QObject has to be the first base for moc to accept the class.
class TestAnnounceDialog : public QObject, private UiFixture::DialogTest<AnnounceDialog>
{
    Q_OBJECT

private:
    // Hands out the announcer's own timer, so isActive() tells its state at the moment of asking.
    QTimer &timer() { return (*t)->announcer().timAnnounce; }
    const QString reminder = QStringLiteral("Announcements will be sent as soon as you click Start on the main screen.");

    // Needs a dialog made by open(); the click takes the same way as a user's.
    void save() { QTest::mouseClick(dialog->cmdOkay, Qt::LeftButton); }

private slots:
    void init() { startEngine(); }
    void cleanup()
    {
        dialog.reset();
        t.reset();
    }

    void emptyFileOpensEmptyAndSavesEmpty()
    {
        open();
        QCOMPARE(dialog->txtAnnounce->toPlainText(), QString());
        save();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(t->readWorkFile(QStringLiteral("servmsg.txt")), QString());
        // An empty text gives no message at all, not one blank message.
        QVERIFY((*t)->lists().ServerMessages.isEmpty());
    }

    void textSavedAsItStands()
    {
        t->writeWorkFile(QStringLiteral("servmsg.txt"), "old one\r\nold two");
        (*t)->lists().loadServerMessages();
        (*t)->lists().NextServerMessage = 1;
        open();
        // The CR LF of the file is a plain line feed in the editor.
        QCOMPARE(dialog->txtAnnounce->toPlainText(), QStringLiteral("old one\nold two"));
        dialog->txtAnnounce->clear();
        dialog->txtAnnounce->setFocus();
        QTest::keyClicks(dialog->txtAnnounce, QStringLiteral("Welcome to %map%"));
        QTest::keyClick(dialog->txtAnnounce, Qt::Key_Return);
        // The second Return leaves a blank line between the two messages.
        QTest::keyClick(dialog->txtAnnounce, Qt::Key_Return);
        QTest::keyClicks(dialog->txtAnnounce, QStringLiteral("No camping"));
        save();
        // Line feeds go out as CR LF, the blank line stays, and no line end is added after the
        // last line.
        QCOMPARE(t->readWorkFile(QStringLiteral("servmsg.txt")), QStringLiteral("Welcome to %map%\r\n\r\nNo camping"));
        // The blank line is in the file but not in the list: three lines give two messages.
        QCOMPARE((*t)->lists().ServerMessages,
                 (QStringList{QStringLiteral("Welcome to %map%"), QStringLiteral("No camping")}));
        // It stood at 1 before the save, so 0 shows that a new text starts again from its first
        // message.
        QCOMPARE((*t)->lists().NextServerMessage, 0);
    }

    void interval_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("picked"); // empty: left as opened
        QTest::addColumn<int>("stored");
        // An interval that is not among the choices falls back to 2 minutes, and a save stores
        // that 2 even though nothing was picked.
        QTest::newRow("0 opens as 2 minutes") << 0 << "2 minutes" << "" << 2;
        QTest::newRow("7 opens as 2 minutes") << 7 << "2 minutes" << "" << 2;
        QTest::newRow("10 stands") << 10 << "10 minutes" << "" << 10;
        QTest::newRow("1 minute picked") << 5 << "5 minutes" << "1 minute" << 1;
    }
    void interval()
    {
        QFETCH(int, minutes);
        QFETCH(QString, shown);
        QFETCH(QString, picked);
        QFETCH(int, stored);
        s().lngAnnounce = minutes;
        s().intAnnouce = 1;
        open();
        QCOMPARE(dialog->cboAnnounce->currentText(), shown);
        if (!picked.isEmpty())
            dialog->cboAnnounce->setCurrentText(picked);
        save();
        QCOMPARE(s().lngAnnounce, stored);
    }

    void enablingArmsTheTimerOnce()
    {
        s().intAnnouce = 0;
        open();
        QVERIFY(!dialog->cboAnnounce->isEnabled());
        QVERIFY(!dialog->fraSequence->isEnabled());
        QVERIFY(!dialog->lblAnnounce->isEnabled());
        // The text can be edited while announcing is off; just the interval and the order are
        // locked.
        QVERIFY(dialog->txtAnnounce->isEnabled());
        dialog->chkAnnounce->click();
        QVERIFY(dialog->cboAnnounce->isEnabled());
        QVERIFY(dialog->optRandom->isEnabled());
        save();
        QCOMPARE(s().intAnnouce, 1);
        QVERIFY(timer().isActive());
        // The engine is stopped here, so saving with Enable on arms the timer and also shows the
        // reminder.
        QCOMPARE(t->dialogs.messages, QStringList{reminder});

        // Saved again with Enable still on: the minute count goes on.
        (*t)->announcer().AnnounceMinutes = 3;
        // Replaces the first dialog with a new one, which opens with Enable on because the first
        // save stored it.
        open();
        save();
        QVERIFY(timer().isActive());
        QCOMPARE((*t)->announcer().AnnounceMinutes, 3);
        // The reminder belongs to the save, not to the arming: a second save while stopped shows
        // it again.
        QCOMPARE(t->dialogs.messages, (QStringList{reminder, reminder}));
    }

    void noReminderWhileRunning()
    {
        (*t)->operation().setRunning(true);
        open();
        dialog->chkAnnounce->click();
        save();
        // Running takes away the reminder alone; the timer is armed as before.
        QVERIFY(timer().isActive());
        QVERIFY(t->dialogs.messages.isEmpty());
    }

    void clearingDisarms()
    {
        // Setting and timer are both put in the state of announcing under way, so that clearing
        // the box has something to stop.
        s().intAnnouce = 1;
        (*t)->announcer().restartAnnouncing(true);
        open();
        QVERIFY(dialog->chkAnnounce->isChecked());
        dialog->chkAnnounce->click();
        save();
        QCOMPARE(s().intAnnouce, 0);
        QVERIFY(!timer().isActive());
        // Still stopped, yet no reminder: it comes with Enable on, not with each save.
        QVERIFY(t->dialogs.messages.isEmpty());
    }

    void order()
    {
        s().intAnnouce = 1;
        s().MsgRandom = false;
        open();
        QVERIFY(dialog->optSequential->isChecked());
        QVERIFY(!dialog->optRandom->isChecked());
        dialog->optRandom->click();
        save();
        QCOMPARE(s().MsgRandom, true);
    }

    void cancelChangesNothing()
    {
        t->writeWorkFile(QStringLiteral("servmsg.txt"), "keep me\r\n");
        s().intAnnouce = 0;
        // The stored values are the opposite of what is clicked below, so a value that slipped
        // through Cancel would show.
        s().MsgRandom = true;
        open();
        dialog->txtAnnounce->setPlainText(QStringLiteral("something else"));
        dialog->chkAnnounce->click();
        dialog->optSequential->click();
        QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(t->readWorkFile(QStringLiteral("servmsg.txt")), QStringLiteral("keep me\r\n"));
        QCOMPARE(s().intAnnouce, 0);
        QCOMPARE(s().MsgRandom, true);
        QVERIFY(!timer().isActive());
    }

    void removedFileIsMadeAnew_data()
    {
        // With true the file is gone before the dialog reads it; with false it goes while the
        // dialog is open with its text loaded.
        QTest::addColumn<bool>("beforeOpening");
        QTest::newRow("on opening") << true;
        QTest::newRow("on saving") << false;
    }
    void removedFileIsMadeAnew()
    {
        QFETCH(bool, beforeOpening);
        t->writeWorkFile(QStringLiteral("servmsg.txt"), "old");
        if (beforeOpening)
            QVERIFY(QFile::remove(t->workFile(QStringLiteral("servmsg.txt"))));
        open();
        QCOMPARE(dialog->txtAnnounce->toPlainText(), beforeOpening ? QString() : QStringLiteral("old"));
        // Opening by itself makes the missing file again, before anything is saved.
        QVERIFY(QFile::exists(t->workFile(QStringLiteral("servmsg.txt"))));
        if (!beforeOpening)
            QVERIFY(QFile::remove(t->workFile(QStringLiteral("servmsg.txt"))));
        dialog->txtAnnounce->setPlainText(QStringLiteral("kept"));
        save();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(t->readWorkFile(QStringLiteral("servmsg.txt")), QStringLiteral("kept"));
        QCOMPARE((*t)->lists().ServerMessages, QStringList{QStringLiteral("kept")});
        // A missing file neither ends the program nor leaves an entry in the error log.
        QVERIFY(t->endedWith.isEmpty());
        QVERIFY(errLog().isEmpty());
    }

    // A Save without edits writes back the very bytes it read; a bare CR stays in its message.
    void everyByteKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("messages");
        QByteArray all;
        // CR and LF would split or alter the line, so they are left out: 255 values less 2 make
        // one message of 253 bytes.
        for (int b = 1; b < 256; ++b)
            if (b != '\r' && b != '\n')
                all += char(b);
        QTest::addRow("bytes 01-FF") << all << QStringList{QString::fromLatin1(all)};
        // The lone CR does not split, while the two CR LF pairs do, and the blank line between
        // them is dropped: two messages. The no-break space is a case of its own because
        // QPlainTextEdit::toPlainText() gives it back as a plain space.
        QTest::addRow("no-break space and bare CR") << QByteArray("Hi\xA0there\rall\r\n\r\nBye")
                                                    << QStringList{QString::fromLatin1("Hi\xA0there\rall"), QStringLiteral("Bye")};
    }
    void everyByteKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, messages);
        t->writeWorkFile(QStringLiteral("servmsg.txt"), bytes);
        open();
        save();
        // Latin-1 maps each byte to the character of the same number, so equal strings mean equal
        // bytes.
        QCOMPARE(t->readWorkFile(QStringLiteral("servmsg.txt")), QString::fromLatin1(bytes));
        QCOMPARE((*t)->lists().ServerMessages, messages);
    }

    void savedWhereTheFolderRefusesNewFiles()
    {
        // Permission bits do not hold back root. Where needed() says so, the result of
        // AsNobody::run() decides the test and the steps below are left out here.
        if (AsNobody::needed()) {
            QString output;
            QVERIFY2(AsNobody::run(&output), qPrintable(output));
            return;
        }
        t->writeWorkFile(QStringLiteral("servmsg.txt"), "old");
        open();
        const QByteArray folder = QFile::encodeName(t->workDir());
        // Read and search without write: no file can be created or renamed in the folder, but the
        // existing servmsg.txt can still be written in place.
        QVERIFY(::chmod(folder.constData(), 0500) == 0);
        // Set up before the checks that may return early, so the folder gets its write permission
        // back in any case and can be cleared away.
        const auto restore = qScopeGuard([&] { ::chmod(folder.constData(), 0700); });
        dialog->txtAnnounce->setPlainText(QStringLiteral("new"));
        save();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(t->readWorkFile(QStringLiteral("servmsg.txt")), QStringLiteral("new"));
        QCOMPARE((*t)->lists().ServerMessages, QStringList{QStringLiteral("new")});
        QVERIFY(t->endedWith.isEmpty());
    }

    void variablesShowsTheGameCodes()
    {
        open();
        QString title;
        // withModal() sets up its polling before the click, so the codes window is found even if
        // the click does not return until that window closes.
        QVERIFY(UiFixture::withModal([&] { dialog->cmdGameCodes->click(); },
                                     [&](QDialog *codes) {
                                         // A failure here leaves just the lambda; the cast below
                                         // relies on this check.
                                         QVERIFY(qobject_cast<GameCodesWindow *>(codes));
                                         title = codes->windowTitle();
                                         QTest::mouseClick(static_cast<GameCodesWindow *>(codes)->cmdExit,
                                                           Qt::LeftButton);
                                         QVERIFY(!codes->isVisible());
                                     }));
        QCOMPARE(title, QStringLiteral("Game Codes"));
        // Closing the codes window must leave the announcement dialog open beneath it.
        QVERIFY(dialog->isVisible());
    }
};

QTEST_MAIN(TestAnnounceDialog)
#include "tst_announcedialog.moc"
