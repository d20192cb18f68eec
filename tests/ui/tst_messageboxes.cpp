/*
 * Opens real message boxes and checks what the user would see and what comes back. Each test
 * passes a call that opens a box to answer(), which runs it as a modal, copies the box's
 * properties into a Seen and clicks one button so that the call can return. The comparisons come
 * afterwards, on the copy, when the box has been answered.
 */
#include "UiFixture.h"
#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

class TestMessageBoxes : public QObject
{
    Q_OBJECT

private:
    // The box that came up, its title, text and buttons, answered with the given button.
    struct Seen
    {
        QString title, text;
        QMessageBox::StandardButtons buttons;
        QWidget *parent = nullptr;
    };
    static bool answer(const std::function<void()> &open, QMessageBox::StandardButton with, Seen *seen)
    {
        return UiFixture::withModal(open, [&](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            QVERIFY(box);
            *seen = {box->windowTitle(), box->text(), box->standardButtons(), box->parentWidget()};
            // The click ends the modal box, so everything the test compares later is copied out
            // before it.
            box->button(with)->click();
        });
    }

private slots:
    void messageHasOkOnly()
    {
        MessageBoxes boxes;
        Seen seen;
        QVERIFY(answer([&] { boxes.message(QStringLiteral("Please specify a player to kick")); }, QMessageBox::Ok,
                       &seen));
        QCOMPARE(seen.title, QStringLiteral("Brimvale"));
        QCOMPARE(seen.text, QStringLiteral("Please specify a player to kick"));
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void questionHasYesAndNo_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("No") << int(QMessageBox::No) << false;
    }
    void questionHasYesAndNo()
    {
        QFETCH(int, button);
        QFETCH(bool, yes);
        MessageBoxes boxes;
        Seen seen;
        // Starts as the opposite of the expected answer, so a callback that never runs fails the
        // test: in the Yes row it begins false and must become true.
        bool answered = !yes;
        // The callback's own yes hides the fetched one, so answered takes what the box reports.
        QVERIFY(answer([&] { boxes.ask(QStringLiteral("Do you want to ban Bob?"), [&](bool yes) { answered = yes; }); },
                       QMessageBox::StandardButton(button), &seen));
        QCOMPARE(seen.title, QStringLiteral("Brimvale"));
        QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(answered, yes);
    }

    void standsOverTheOpenDialog()
    {
        QWidget main;
        MessageBoxes boxes(&main);
        QDialog dialog(&main);
        Seen seen;
        // The message is opened from inside the dialog's modal loop, so two modals are nested. Its
        // parent must then be that dialog, although boxes was built with main.
        QVERIFY(UiFixture::withModal([&] { dialog.exec(); },
                                     [&](QDialog *) {
                                         QVERIFY(answer([&] { boxes.message(QStringLiteral("x")); },
                                                        QMessageBox::Ok, &seen));
                                     }));
        QCOMPARE(seen.parent, &dialog);
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
