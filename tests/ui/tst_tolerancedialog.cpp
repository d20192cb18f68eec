/*
 * Drives the tolerance dialog through its widgets and compares the Settings before and after. A
 * test first writes the settings it needs through s(), then calls open(), since the dialog reads
 * them on opening; it then edits controls, ends with okay() or cancel(), and reads s() again.
 * Messages the dialog raises are collected in t->dialogs.messages, where the tests look for
 * refusals or for silence. The table-driven test reaches settings and controls by name through two
 * maps, and its snapshots of the mapped settings reveal a control that writes to the wrong place.
 */
#include "TestEngine.h"
#include "UiFixture.h"
#include "ui/FileEditorDialog.h"
#include "ui/ToleranceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <variant>

// The engine t, the dialog, s(), startEngine() and open() come from the fixture base. QObject has
// to stay first in the base list, as moc requires.
class TestToleranceDialog : public QObject, private UiFixture::DialogTest<ToleranceDialog>
{
    Q_OBJECT

private:
    static void retype(QWidget *field, const QString &text) { UiFixture::retype(field, text); }
    // Real mouse events, so the click counts only if the button is enabled and wired up.
    void okay() { QTest::mouseClick(dialog->cmdOkay, Qt::LeftButton); }
    void cancel() { QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton); }

    // The settings the dialog shows, by name.
    using Member = std::variant<bool Settings::*, int Settings::*, QString Settings::*>;
    // Ties each name to a pointer to member, so that one test can read and write settings of three
    // types. A setting new to the dialog belongs here and its control in controlNamed(); otherwise
    // the snapshots of allSettings() do not notice changes to it.
    static const QMap<QString, Member> &settingMembers()
    {
        static const QMap<QString, Member> members{
            {"Warn", &Settings::Warn},
            {"Ban", &Settings::Ban},
            {"NameCheck", &Settings::NameCheck},
            {"ForceKick", &Settings::ForceKick},
            {"KickBanned", &Settings::KickBanned},
            {"KickPing", &Settings::KickPing},
            {"TellPlayers", &Settings::TellPlayers},
            {"QPort", &Settings::QPort},
            {"Rate", &Settings::Rate},
            {"SkipMap", &Settings::SkipMap},
            {"KickImpersonators", &Settings::KickImpersonators},
            {"KickAliases", &Settings::KickAliases},
            {"KickTK", &Settings::KickTK},
            {"KickTeleFrag", &Settings::KickTeleFrag},
            {"WarnTxt", &Settings::WarnTxt},
            {"BanType", &Settings::BanType},
            {"BanFor", &Settings::BanFor},
            {"StatusInterval", &Settings::StatusInterval},
            {"TKLimit", &Settings::TKLimit},
            {"BanDuration", &Settings::BanDuration},
            {"MaxPing", &Settings::MaxPing},
            {"PingPasses", &Settings::PingPasses},
            {"QPortMin", &Settings::QPortMin},
            {"QPortMax", &Settings::QPortMax},
            {"RateMin", &Settings::RateMin},
            {"RateMax", &Settings::RateMax},
            {"CheckInt", &Settings::CheckInt},
            {"TellPause", &Settings::TellPause},
        };
        return members;
    }
    // The name must be a key of the map. For an unknown one value() returns a default Member, a
    // null pointer to member that must not be followed. The same holds for setSetting().
    QVariant setting(const QString &name)
    {
        return std::visit([this](auto member) { return QVariant(s().*member); }, settingMembers().value(name));
    }
    void setSetting(const QString &name, const QVariant &value)
    {
        // The expression s().*member is a reference, so decay_t strips it to plain bool, int or
        // QString, the type the QVariant is asked to convert to.
        std::visit([&](auto member) { s().*member = value.value<std::decay_t<decltype(s().*member)>>(); },
                   settingMembers().value(name));
    }
    // A snapshot of the mapped settings by name. Comparing two of them shows a stray write to a
    // neighbour as well as the intended one.
    QMap<QString, QVariant> allSettings()
    {
        QMap<QString, QVariant> all;
        for (const QString &name : settingMembers().keys())
            all.insert(name, setting(name));
        return all;
    }
    // Needs an open dialog. An unknown name gives a null pointer, which the caller tests before
    // using it.
    QWidget *controlNamed(const QString &name) const
    {
        const ToleranceDialog &d = *dialog;
        const QMap<QString, QWidget *> controls{
            {"chkWarn", d.chkWarn},
            {"chkBan", d.chkBan},
            {"chkNameKick", d.chkNameKick},
            {"chkForceKick", d.chkForceKick},
            {"chkKick", d.chkKick},
            {"chkKickPing", d.chkKickPing},
            {"chkTellPlayers", d.chkTellPlayers},
            {"chkQPort", d.chkQPort},
            {"chkRate", d.chkRate},
            {"chkSkipMap", d.chkSkipMap},
            {"chkImpersonate", d.chkImpersonate},
            {"chkKickAliases", d.chkKickAliases},
            {"chkEnableTK", d.chkEnableTK},
            {"chkKickTelefrag", d.chkKickTelefrag},
            {"cboWarning", d.cboWarning},
            {"cboBanType", d.cboBanType},
            {"cboBanFor", d.cboBanFor},
            {"cboStatusInterval", d.cboStatusInterval},
            {"txtKickScore", d.txtKickScore},
            {"txtBanDuration", d.txtBanDuration},
            {"txtMaxPing", d.txtMaxPing},
            {"cboPasses", d.cboPasses},
            {"txtQPortMin", d.txtQPortMin},
            {"txtQPortMax", d.txtQPortMax},
            {"txtRateMin", d.txtRateMin},
            {"txtRateMax", d.txtRateMax},
            {"txtScanInt", d.txtScanInt},
            {"txtTellPause", d.txtTellPause},
        };
        return controls.value(name);
    }
    // Returns a bool for a check box and a string for the rest, which is why the table lists "-7"
    // and not -7 as the text shown. A control that is neither check box nor line edit has to be a
    // combo box.
    static QVariant shownBy(QWidget *control)
    {
        if (auto *box = qobject_cast<QCheckBox *>(control))
            return box->isChecked();
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            return edit->text();
        return qobject_cast<QComboBox *>(control)->currentText();
    }
    // Uses the setters instead of simulated typing, so it also works on controls the user cannot
    // reach, such as the disabled score field. An editable combo box takes free text; a fixed one
    // is set by searching its items, and a text it lacks gives index -1 and clears the choice.
    static void enter(QWidget *control, const QVariant &value)
    {
        if (auto *box = qobject_cast<QCheckBox *>(control))
            box->setChecked(value.toBool());
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setText(value.toString());
        else if (auto *combo = qobject_cast<QComboBox *>(control); combo->isEditable())
            combo->setEditText(value.toString());
        else
            combo->setCurrentIndex(combo->findText(value.toString()));
    }

private slots:
    void init() { startEngine(); }
    void cleanup()
    {
        // The dialog is destroyed before the engine it was opened on, and endedWith is read while
        // the engine still exists.
        dialog.reset();
        QVERIFY(t->endedWith.isEmpty());
        t.reset();
    }

    // Each control shows its own setting on opening and stores into it alone on Okay.
    void eachControlHoldsItsSetting_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QVariant>("before"); // the setting as the dialog opens
        QTest::addColumn<QVariant>("shown");  // the control then
        QTest::addColumn<QVariant>("entered");
        QTest::addColumn<QVariant>("stored"); // the setting after Okay
        // Taking QVariant parameters lets a row mix types: a literal such as "45" arrives as a
        // string, 45000 as an int and true as a bool.
        const auto row = [](const char *tag, const char *control, const char *setting, QVariant before,
                            QVariant shown, QVariant entered, QVariant stored) {
            QTest::newRow(tag) << QString::fromLatin1(control) << QString::fromLatin1(setting) << before << shown
                               << entered << stored;
        };
        // Each row opens on a setting away from its default and leaves it at another value, so
        // that a control bound to a neighbour's setting shows or stores the wrong one.
        row("warn", "chkWarn", "Warn", true, true, false, false);
        row("ban", "chkBan", "Ban", true, true, false, false);
        row("bad names", "chkNameKick", "NameCheck", true, true, false, false);
        row("force kick", "chkForceKick", "ForceKick", true, true, false, false);
        row("kick banned", "chkKick", "KickBanned", false, false, true, true);
        row("kick pings", "chkKickPing", "KickPing", false, false, true, true);
        row("tell players", "chkTellPlayers", "TellPlayers", false, false, true, true);
        row("qport range", "chkQPort", "QPort", true, true, false, false);
        row("rate range", "chkRate", "Rate", true, true, false, false);
        row("skip map", "chkSkipMap", "SkipMap", false, false, true, true);
        row("impersonators", "chkImpersonate", "KickImpersonators", false, false, true, true);
        row("aliases", "chkKickAliases", "KickAliases", true, true, false, false);
        // This box and the telefrag box open unticked although their settings are true. Ticking
        // them stores true, while leaving them alone stores false, as okayStoresTheFields() shows.
        row("team kills shown off", "chkEnableTK", "KickTK", true, false, true, true);
        row("telefrags shown off", "chkKickTelefrag", "KickTeleFrag", true, false, true, true);
        // The blanks around the text are part of the warning and must be kept, unlike those around
        // numbers or a ban type.
        row("warning", "cboWarning", "WarnTxt", "Mind your fire, %name%.", "Mind your fire, %name%.", " Easy ",
            " Easy ");
        // The setting is a number, the box a text: 1 is "IP", 2 is "Name", 3 is "IP and Name".
        row("ban type", "cboBanType", "BanType", 1, "IP", "Name", 2);
        // Stored as 1 for bad words, 10 for "TKing only", 100 for all kicked players and 1000 for
        // impersonating, not as the position in the list.
        row("ban for", "cboBanFor", "BanFor", 1, "Having bad word in name", "Impersonating", 1000);
        row("status interval", "cboStatusInterval", "StatusInterval", 5, "fifth", "third", 3);
        row("score tolerance", "txtKickScore", "TKLimit", -7, "-7", "-4", -4);
        row("ban days", "txtBanDuration", "BanDuration", 9, "9", "30", 30);
        row("max ping", "txtMaxPing", "MaxPing", 400, "400", "500", 500);
        row("passes", "cboPasses", "PingPasses", 5, "5", "4", 4);
        row("qport min", "txtQPortMin", "QPortMin", 10, "10", "11", 11);
        row("qport max", "txtQPortMax", "QPortMax", 20, "20", "21", 21);
        row("rate min", "txtRateMin", "RateMin", 2500, "2500", "3000", 3000);
        row("rate max", "txtRateMax", "RateMax", 25000, "25000", "20000", 20000);
        // The setting is in milliseconds and the field in seconds: 45000 shows as "45", and "12"
        // is stored as 12000.
        row("scan seconds", "txtScanInt", "CheckInt", 45000, "45", "12", 12000);
        row("tell pause", "txtTellPause", "TellPause", 3, "3", "6", 6);
    }
    void eachControlHoldsItsSetting()
    {
        QFETCH(QString, control);
        QFETCH(QString, setting);
        QFETCH(QVariant, before);
        QFETCH(QVariant, shown);
        QFETCH(QVariant, entered);
        QFETCH(QVariant, stored);
        // Has to come before open(), which is when the dialog reads the settings.
        setSetting(setting, before);
        open();
        // Taken after opening and not before, because opening can itself change a setting, as it
        // does with a PingPasses out of range.
        const QMap<QString, QVariant> opened = allSettings();
        QWidget *box = controlNamed(control);
        QVERIFY(box);
        QCOMPARE(shownBy(box), shown);
        enter(box, entered);
        okay();
        QVERIFY(!dialog->isVisible());
        QVERIFY(t->dialogs.messages.isEmpty());
        QMap<QString, QVariant> expected = opened;
        // The snapshot with this one value replaced is the full expectation, so a second setting
        // changed by Okay fails the comparison too.
        expected.insert(setting, stored);
        QCOMPARE(allSettings(), expected);
    }

    void passesRepairedOnOpening_data()
    {
        QTest::addColumn<int>("passes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("afterCancel");
        QTest::newRow("0 is repaired") << 0 << "2" << 2;
        QTest::newRow("7 is repaired") << 7 << "2" << 2;
        QTest::newRow("6 stands") << 6 << "6" << 6;
    }
    // The repair is written to the settings as the dialog opens, so Cancel does not bring the old
    // number back: 0 and 7 both become 2 and stay 2, while 6 is still in range.
    void passesRepairedOnOpening()
    {
        QFETCH(int, passes);
        QFETCH(QString, shown);
        QFETCH(int, afterCancel);
        s().PingPasses = passes;
        open();
        QCOMPARE(dialog->cboPasses->currentText(), shown);
        cancel();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(s().PingPasses, afterCancel);
    }

    void comboTexts_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed"); // a null string: left as opened
        QTest::addColumn<int>("stored");
        // An interval without a matching name opens as "second", and Okay stores what is shown: 6
        // becomes 2 although nobody touched the box.
        QTest::newRow("status interval 6 opens as second") << "status" << 6 << "second" << QString() << 2;
        QTest::newRow("status interval picked") << "status" << 2 << "second" << "tenth" << 10;
        // Names are matched with their case, so "Tenth" is not taken for "tenth" and 10 is not
        // stored.
        QTest::newRow("status interval in capitals") << "status" << 2 << "second" << "Tenth" << 2;
        // 0 stands for no ban type. It shows as an empty box, and Okay writes it back unchanged.
        QTest::newRow("ban type 0 opens empty") << "banType" << 0 << "" << QString() << 0;
        // Small letters match no type and give 0, while in the next row the blanks around "IP" are
        // dropped before matching and give 1.
        QTest::newRow("ban type ip in small letters") << "banType" << 3 << "IP and Name" << "ip" << 0;
        QTest::newRow("ban type IP with blanks") << "banType" << 3 << "IP and Name" << " IP " << 1;
        QTest::newRow("ban type Name") << "banType" << 1 << "IP" << "Name" << 2;
        // 12 is none of the stored choices, so the box falls back to "TKing only" and Okay turns
        // the setting into 10.
        QTest::newRow("ban for 12 opens as TKing only") << "banFor" << 12 << "TKing only" << QString() << 10;
        QTest::newRow("ban for Impersonating") << "banFor" << 10 << "TKing only" << "Impersonating" << 1000;
        QTest::newRow("ban for all kicked") << "banFor" << 100 << "Banish all kicked players" << QString() << 100;
    }
    void comboTexts()
    {
        QFETCH(QString, combo);
        QFETCH(int, before);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        // Choosing the member once lets the same expression set the value before opening and read
        // it after Okay. The combo box below is chosen by the same names, and the two have to
        // agree.
        int Settings::*member = combo == "status" ? &Settings::StatusInterval
            : combo == "banType"                  ? &Settings::BanType
                                                  : &Settings::BanFor;
        s().Ban = true; // the ban boxes can be typed into only while banning is on
        s().*member = before;
        open();
        QComboBox *box = combo == "status" ? dialog->cboStatusInterval
            : combo == "banType"           ? dialog->cboBanType
                                           : dialog->cboBanFor;
        QCOMPARE(box->currentText(), shown);
        // An editable box is typed into like a user would do it; a fixed one, such as the ban
        // reason, is set by finding the item.
        if (!typed.isNull() && box->isEditable())
            retype(box, typed);
        else if (!typed.isNull())
            box->setCurrentIndex(box->findText(typed));
        // Makes sure the entry took hold before Okay. A text missing from a fixed box would leave
        // it empty and fail here instead of at the stored number.
        QCOMPARE(box->currentText(), typed.isNull() ? shown : typed);
        okay();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(s().*member, stored);
    }

    // "Banish for....." is a fixed choice: typing picks no text of its own. Ticked with "TKing
    // only", which never fires (team kills are never kicked), the dialog says it bans no one.
    void banForIsAFixedChoice()
    {
        s().Ban = false;
        s().BanFor = 10;
        open();
        QComboBox *box = dialog->cboBanFor;
        QVERIFY(!box->isEditable());
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, (QStringList{"TKing only", "Having bad word in name", "TKing & bad words", "Impersonating",
                                     "Banish all kicked players"}));
        // The choice is already "TKing only", but the note stays hidden while banning is off; it
        // takes both to show it.
        QVERIFY(!dialog->lblBanForNote->isVisible());
        dialog->chkBan->click();
        QVERIFY(dialog->lblBanForNote->isVisible());
        QCOMPARE(dialog->lblBanForNote->text(), QStringLiteral("Bans no one: team kills are never kicked."));
        box->setCurrentIndex(box->findText(QStringLiteral("Banish all kicked players")));
        QVERIFY(!dialog->lblBanForNote->isVisible());
        // Item 0 is "TKing only" by the list compared above, so the note has to come back when the
        // choice does.
        box->setCurrentIndex(0);
        QVERIFY(dialog->lblBanForNote->isVisible());
        box->setFocus();
        // Typing into a fixed combo box can at most jump to another item, so whatever the letters
        // select must still be one of the list.
        QTest::keyClicks(box, QStringLiteral("xyz"));
        QVERIFY(items.contains(box->currentText()));
        box->setCurrentIndex(box->findText(QStringLiteral("Impersonating")));
        okay();
        QCOMPARE(s().BanFor, 1000);
        QCOMPARE(s().Ban, true);
    }

    void cancelStoresNothing()
    {
        // An interval of 6 opens as "second", but unlike the passes it is not repaired in the
        // settings on opening. Only Okay would write the 2, so after Cancel it must still be 6.
        s().StatusInterval = 6;
        s().MaxPing = 750;
        open();
        retype(dialog->txtMaxPing, QStringLiteral("300"));
        // KickImpersonators is on by default, so this click unticks it, and the value true below
        // proves that the change was dropped.
        dialog->chkImpersonate->click();
        cancel();
        QCOMPARE(s().StatusInterval, 6);
        QCOMPARE(s().MaxPing, 750);
        QCOMPARE(s().KickImpersonators, true);
        QVERIFY(t->dialogs.messages.isEmpty());
    }

    void scanIntervalOnLeavingTheField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("4") << "4" << true;
        QTest::newRow("61") << "61" << true;
        QTest::newRow("not a number") << "abc" << true;
        // 3000000 seconds would be 3000000000 ms, more than the 2147483647 a 32-bit int can hold,
        // so the range has to be checked before multiplying.
        QTest::newRow("too big to multiply") << "3000000" << true;
        QTest::newRow("5") << "5" << false;
        QTest::newRow("60") << "60" << false;
    }
    // Covers the check made when the focus leaves the field: anything but 5 to 60 is replaced by 5
    // with a message. The check on Okay, tested further down, resets to 30 instead.
    void scanIntervalOnLeavingTheField()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        open();
        retype(dialog->txtScanInt, typed);
        // Tab takes the focus away, which triggers the check; the next line proves that the focus
        // really moved.
        QTest::keyClick(dialog->txtScanInt, Qt::Key_Tab);
        QVERIFY(!dialog->txtScanInt->hasFocus());
        QCOMPARE(dialog->txtScanInt->text(), refused ? QStringLiteral("5") : typed);
        const QStringList expected = refused ? QStringList{QStringLiteral("The range for scanning is 5 to 60 seconds.")}
                                             : QStringList{};
        // Polled, as the message may arrive only after the key press has been handled.
        QTRY_COMPARE(t->dialogs.messages, expected);
        // The reset field is what Okay stores.
        okay();
        // Seconds become milliseconds: "60" is stored as 60000, and a refused entry as 5000, from
        // the 5 the field was reset to.
        QCOMPARE(s().CheckInt, refused ? 5000 : typed.toInt() * 1000);
    }

    void checkIntervalOnOkay_data()
    {
        QTest::addColumn<int>("checkInt");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("stored");
        QTest::newRow("2000 is too short") << 2000 << "2" << 30000;
        QTest::newRow("65000 is too long") << 65000 << "65" << 30000;
        QTest::newRow("15000 stands") << 15000 << "15" << 15000;
    }
    // The bad interval comes from the settings and the field is not edited, so it is shown as it
    // is, such as "2" for 2000, and corrected on Okay. The reset goes to 30000, and the message
    // says so.
    void checkIntervalOnOkay()
    {
        QFETCH(int, checkInt);
        QFETCH(QString, shown);
        QFETCH(int, stored);
        s().CheckInt = checkInt;
        (*t)->check().setCheckInterval(20000);
        open();
        QCOMPARE(dialog->txtScanInt->text(), shown);
        okay();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(s().CheckInt, stored);
        // The timer was set to 20000 beforehand, which no row expects, so a match proves that Okay
        // passed the stored interval on.
        QCOMPARE((*t)->check().checkInterval(), stored);
        // Giving the timer its interval must not start it.
        QCOMPARE((*t)->check().checkTimer().isActive(), false);
        // A row whose number is unchanged stands for a valid interval and must raise no message.
        if (stored == checkInt)
            QVERIFY(t->dialogs.messages.isEmpty());
        else
            QCOMPARE(t->dialogs.messages,
                     QStringList{QStringLiteral("The timer's range is 5 to 60 seconds. Resetting to 30 seconds.")});
    }

    void timerKeepsItsIntervalOnCancel()
    {
        s().CheckInt = 20000;
        (*t)->check().setCheckInterval(20000);
        open();
        // 45 is within the range, so leaving the field raises no objection, and only Cancel keeps
        // the 45000 out of both the timer and the settings.
        retype(dialog->txtScanInt, QStringLiteral("45"));
        cancel();
        QCOMPARE((*t)->check().checkInterval(), 20000);
        QCOMPARE(s().CheckInt, 20000);
    }

    void tellPause_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("not numeric") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("seven with blanks") << " 7 " << 7;
    }
    // The pause is lenient where other number fields refuse: negative, empty or unreadable text
    // becomes 0, and blanks around a number are ignored. Numbers beyond 16 bits are still refused,
    // as the "wait" row of wholeNumbersRefused_data() shows.
    void tellPause()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        s().TellPause = 3;
        // The pause field follows the box for kicking banned players and could not be typed into
        // with that box off.
        s().KickBanned = true;
        open();
        QCOMPARE(dialog->txtTellPause->text(), QStringLiteral("3"));
        retype(dialog->txtTellPause, typed);
        okay();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(s().TellPause, stored);
    }

    // Covers one Okay with many fields changed at once, including controls that are shown but
    // disabled. The rules switched on first are what enable the fields typed into further down.
    void okayStoresTheFields()
    {
        s().KickTK = true;
        s().KickTeleFrag = true;
        s().Warn = true;
        s().WarnTxt = QStringLiteral("I am watching you %name%.");
        s().BanDuration = 9;
        s().KickPing = true;
        s().QPort = true;
        s().Rate = true;
        open();
        // Shown but never editable.
        QVERIFY(!dialog->chkWarn->isEnabled());
        QVERIFY(!dialog->chkEnableTK->isChecked());
        QVERIFY(!dialog->chkEnableTK->isEnabled());
        QVERIFY(!dialog->chkKickTelefrag->isChecked());
        QVERIFY(!dialog->txtKickScore->isEnabled());
        // Banning is not switched on here, so the field is disabled. It still shows 9, and Okay
        // has to keep that 9 instead of clearing it.
        QVERIFY(!dialog->txtBanDuration->isEnabled());
        QCOMPARE(dialog->txtBanDuration->text(), QStringLiteral("9"));
        QVERIFY(dialog->cboWarning->isEnabled()); // Warn is on

        retype(dialog->cboWarning, QStringLiteral(" Watch it, %name% "));
        retype(dialog->txtMaxPing, QStringLiteral("400"));
        retype(dialog->cboPasses, QStringLiteral("5"));
        // The QPort limits take negative numbers, so -10 is stored as it stands.
        retype(dialog->txtQPortMin, QStringLiteral("-10"));
        retype(dialog->txtQPortMax, QStringLiteral("65535"));
        retype(dialog->txtRateMin, QStringLiteral("2500"));
        // Blanks around a number are dropped, giving 25000, while those around the warning text
        // are kept.
        retype(dialog->txtRateMax, QStringLiteral(" 25000 "));
        // click() flips the present state. Impersonation is on by default and ends false; the name
        // check and the aliases start off and end true.
        dialog->chkImpersonate->click();
        dialog->chkNameKick->click();
        QVERIFY(!dialog->chkKickAliases->isChecked());
        dialog->chkKickAliases->click();
        okay();

        QVERIFY(!dialog->isVisible());
        QCOMPARE(s().KickTK, false);
        QCOMPARE(s().KickTeleFrag, false);
        QCOMPARE(s().Warn, true);
        QCOMPARE(s().BanDuration, 9);
        QCOMPARE(s().WarnTxt, QStringLiteral(" Watch it, %name% "));
        QCOMPARE(s().MaxPing, 400);
        QCOMPARE(s().PingPasses, 5);
        QCOMPARE(s().QPortMin, -10);
        QCOMPARE(s().QPortMax, 65535);
        QCOMPARE(s().RateMin, 2500);
        QCOMPARE(s().RateMax, 25000);
        QCOMPARE(s().KickImpersonators, false);
        QCOMPARE(s().NameCheck, true);
        QCOMPARE(s().KickAliases, true);
    }

    // Follows the check boxes that enable other controls, by clicking each and looking at its
    // dependants, partly after Okay has closed the dialog.
    void enablingRules()
    {
        s().KickPing = true;
        s().Ban = false;
        s().KickBanned = true;
        open();
        const QList<QWidget *> pingFollowers{dialog->txtMaxPing, dialog->lblMaxPing, dialog->cboPasses,
                                             dialog->lblPasses, dialog->chkSkipMap};
        for (QWidget *w : pingFollowers)
            QVERIFY(w->isEnabled());
        // KickPing was set before opening, so the box is ticked and this click turns it off
        // together with the controls that depend on it.
        dialog->chkKickPing->click();
        for (QWidget *w : pingFollowers)
            QVERIFY(!w->isEnabled());

        QVERIFY(!dialog->cboBanType->isEnabled());
        QVERIFY(!dialog->lblBanFor->isEnabled());
        dialog->chkBan->click();
        QVERIFY(dialog->cboBanType->isEnabled());
        QVERIFY(dialog->cboBanFor->isEnabled());
        QVERIFY(dialog->txtBanDuration->isEnabled());
        QVERIFY(dialog->lblBanDuration->isEnabled());
        retype(dialog->txtBanDuration, QStringLiteral("3"));
        okay();
        QCOMPARE(s().BanDuration, 3);
        QCOMPARE(s().Ban, true);

        // Okay has hidden the dialog but not destroyed it. click() works on a hidden box, and
        // isEnabled() does not depend on being visible, so the rules can still be checked.
        dialog->chkKick->click();
        for (QWidget *w : QList<QWidget *>{dialog->chkForceKick, dialog->chkTellPlayers, dialog->txtTellPause,
                                           dialog->lblTellPauseBefore, dialog->lblTellPauseAfter})
            QVERIFY(!w->isEnabled());
        // No rule touches the buttons.
        for (QPushButton *b : {dialog->cmdForceKickHelp, dialog->cmdEditBan, dialog->cmdEditIP,
                               dialog->cmdEditImmune, dialog->cmdEditBadWords})
            QVERIFY(b->isEnabled());
        QVERIFY(!dialog->txtQPortMin->isEnabled()); // QPort off by default
        QVERIFY(!dialog->lblRateMax->isEnabled());
    }

    // Two ranges apply: max ping, passes and the wait are held to 16 bits, QPort and rate limits
    // to 32 bits. So 40000 is too much for a ping, while 65535 is accepted as a QPort limit in
    // okayStoresTheFields().
    void wholeNumbersRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("max ping not a number")
            << "maxPing" << "abc" << "Max Ping needs a whole number from -32768 to 32767.";
        QTest::newRow("max ping beyond 16 bits")
            << "maxPing" << "40000" << "Max Ping needs a whole number from -32768 to 32767.";
        // A fraction is refused, not rounded.
        QTest::newRow("max ping with a fraction")
            << "maxPing" << "2.5" << "Max Ping needs a whole number from -32768 to 32767.";
        QTest::newRow("passes typed as a word")
            << "passes" << "two" << "Passes needs a whole number from -32768 to 32767.";
        QTest::newRow("qport beyond 32 bits")
            << "qportMin" << "99999999999" << "QPort min. needs a whole number from -2147483648 to 2147483647.";
        QTest::newRow("rate empty") << "rateMax" << "" << "Rate max. needs a whole number from -2147483648 to 2147483647.";
        QTest::newRow("wait beyond 16 bits")
            << "wait" << "99999" << "The wait needs a whole number from -32768 to 32767.";
    }
    void wholeNumbersRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // These four rules enable the fields the rows type into.
        s().QPort = s().Rate = s().KickPing = s().KickBanned = true;
        open();
        // The casts give the line edits and the combo box one common pointer type, which the
        // conditional operator needs.
        QWidget *box = field == "maxPing" ? static_cast<QWidget *>(dialog->txtMaxPing)
            : field == "passes"           ? static_cast<QWidget *>(dialog->cboPasses)
            : field == "qportMin"         ? static_cast<QWidget *>(dialog->txtQPortMin)
            : field == "rateMax"          ? static_cast<QWidget *>(dialog->txtRateMax)
                                          : static_cast<QWidget *>(dialog->txtTellPause);
        retype(box, typed);
        // A second, valid change made on purpose: if Okay stored fields one by one before checking
        // them, KickImpersonators would already be false when the bad number was found.
        dialog->chkImpersonate->click();
        okay();
        QCOMPARE(t->dialogs.messages, QStringList{message});
        QVERIFY(dialog->isVisible());
        // 0 is QDialog's result as long as the dialog has not been accepted.
        QCOMPARE(dialog->result(), 0);
        // Nothing of the refused Okay was stored.
        QCOMPARE(s().KickImpersonators, true);
        QCOMPARE(s().MaxPing, 750);
        QCOMPARE(t->endedWith, QList<int>{});
    }

    void forceKickHelp()
    {
        open();
        QTest::mouseClick(dialog->cmdForceKickHelp, Qt::LeftButton);
        QCOMPARE(t->dialogs.messages,
                 QStringList{QStringLiteral(
                     "Use 'Force Kick' when the status command does not return all the player's names on the server. "
                     "Rather than check the player list for banned names, force kick sends a kick command to the "
                     "server whether the player is in the server's list or not.")});
        QVERIFY(dialog->isVisible());
    }

    void editButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("banned names") << "ban" << "banned.txt" << "Vorn - Editing Banned Names";
        QTest::newRow("banned IPs") << "ip" << "bannedIP.txt" << "Vorn - Editing Banned IPs";
        QTest::newRow("immune IPs") << "immune" << "immuneIP.txt" << "Vorn - Editing Immune IPs";
        QTest::newRow("bad words") << "bad" << "badnames.txt" << "Vorn - Editing Bad Names";
    }
    void editButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, file);
        QFETCH(QString, title);
        // Written with CR LF line ends, so the test can tell the text shown, which uses plain line
        // feeds, from the bytes in the file.
        t->writeWorkFile(file, "first\r\nsecond\r\n");
        open();
        QPushButton *b = button == "ban" ? dialog->cmdEditBan
            : button == "ip"             ? dialog->cmdEditIP
            : button == "immune"         ? dialog->cmdEditImmune
                                         : dialog->cmdEditBadWords;
        QString shownTitle, shownText;
        // The click does not return until the editor closes, so the editor is inspected from the
        // second function while it is open. A false result means that no dialog appeared.
        const bool opened = UiFixture::withModal([&] { b->click(); },
                                                 [&](QDialog *editor) {
                                                     // Checked first, because the cast to
                                                     // FileEditorDialog below is static and does not test
                                                     // the type itself.
                                                     QVERIFY(qobject_cast<FileEditorDialog *>(editor));
                                                     // Title and text are copied out here, as the editor
                                                     // is open only during this function.
                                                     shownTitle = editor->windowTitle();
                                                     shownText = static_cast<FileEditorDialog *>(editor)
                                                                     ->txtEdit->toPlainText();
                                                 });
        QVERIFY(opened);
        QCOMPARE(shownTitle, title);
        QCOMPARE(shownText, QStringLiteral("first\nsecond\n"));
        QVERIFY(dialog->isVisible());
        // Opening and closing the editor without saving must leave the file alone, its CR LF line
        // ends included.
        QCOMPARE(t->readWorkFile(file), QStringLiteral("first\r\nsecond\r\n"));
    }
};

QTEST_MAIN(TestToleranceDialog)
#include "tst_tolerancedialog.moc"
