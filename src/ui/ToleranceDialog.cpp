/*
 * Edits the scanning, kicking and banning settings through a list of bindings, each of which joins
 * one control to one member of the shared settings and knows how to show, check and store it. The
 * constructor builds the controls, then Form_Load fills the lists and loads every binding. Okay
 * runs over the bindings twice, first to check and then to store, hands the new scan interval to a
 * callback and closes. Apart from that, a table of rules enables dependent controls only while
 * their check box is ticked. The bindings are made afresh from the dialog's control pointers, so
 * the controls must exist first.
 */
#include "ui/ToleranceDialog.h"

#include "core/Dialogs.h"
#include "core/Latin1.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "ui/FileEditorDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <span>
#include <variant>

namespace {

// The text is both what the list shows and the key by which a value is found again, so rewording
// an item changes what typed text matches.
struct Choice
{
    // Read as Latin-1 wherever it is turned into a QString.
    const char *item;
    int value;
};

// These tables live as long as the program, which lets the bindings hold spans of them without
// copying.
constexpr Choice BanTypes[] = {{"IP", 1}, {"Name", 2}, {"IP and Name", 3}};
// The 10 of "TKing only" is repeated as the fallback in bindingsOf and in showBanForNote; a change
// here has to be made there too.
constexpr Choice BanFors[] = {
    {"TKing only", 10},   {"Having bad word in name", 1}, {"TKing & bad words", 11},
    {"Impersonating", 1000}, {"Banish all kicked players", 100},
};
// Each word completes "Ban check every ... scan", so "third" is kept as 3.
constexpr Choice StatusIntervals[] = {
    {"single", 1}, {"second", 2}, {"third", 3}, {"fourth", 4}, {"fifth", 5}, {"tenth", 10},
};
// Suggestions only: the list is editable and its text is stored as it stands, with %name% left in
// place here.
const char *const Warnings[] = {
    "I am watching you %name%.",
    "Cut the TKing crap, %name%.",
    "Check your fire, %name%. You have a negative score.",
};

// Returns the text of the first choice with this value. For the scan intervals 7 matches none, so
// the caller's fallback "second" is shown.
QString itemFor(std::span<const Choice> choices, int value, const QString &fallback)
{
    for (const Choice &choice : choices) {
        if (choice.value == value)
            return QString::fromLatin1(choice.item);
    }
    return fallback;
}

// The reverse of itemFor. Case counts: "Third" is not "third" and gives the fallback, 2 for the
// scan intervals.
int valueFor(std::span<const Choice> choices, const QString &text, int fallback)
{
    for (const Choice &choice : choices) {
        if (text == QString::fromLatin1(choice.item))
            return choice.value;
    }
    return fallback;
}

void fill(QComboBox *combo, std::span<const Choice> choices)
{
    for (const Choice &choice : choices)
        combo->addItem(QString::fromLatin1(choice.item));
}

// The administrator may pick an item or type any text, matched exactly as typed.
QComboBox *editableCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    // Pressing Enter must not add the typed text to the list as a new item.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The default completer could turn a half-typed text into a list item, and the text would no
    // longer be what was typed.
    combo->setCompleter(nullptr);
    return combo;
}

// Both limits are allowed values. The focus check, the store step and their messages all use this
// pair, so they stay in agreement.
constexpr int ScanMinSecs = 5;
constexpr int ScanMaxSecs = 60;

// The text of a field that is a line edit or an editable list.
QString textOf(QWidget *field)
{
    // Anything that is not a combo box is cast to a line edit unchecked, so only those two kinds
    // may be passed.
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->currentText();
    return static_cast<QLineEdit *>(field)->text();
}

void showIn(QWidget *field, const QString &text)
{
    // setEditText has an effect only on an editable combo box, so a fixed list must not be bound
    // this way.
    if (auto *combo = qobject_cast<QComboBox *>(field))
        combo->setEditText(text);
    else
        static_cast<QLineEdit *>(field)->setText(text);
}

// A field Okay refuses: named in the message, which gives the numbers it takes.
struct Refusal
{
    // Owned by the dialog; Okay gives it the focus after the message so that the entry can be
    // corrected.
    QWidget *field;
    QString name;
    int minimum;
    int maximum;
};

// The ways a control holds its setting: each shows the setting, says whether the control can be
// stored, and stores it.

// A check box, ticked as the setting is.
struct Ticked
{
    // A binding borrows the widget and names the setting by a pointer to member, so it must not
    // outlive the dialog. All the binding types offer the same load, refusal and store, because
    // std::visit calls them without knowing which one it has.
    QCheckBox *box;
    bool Settings::*setting;

    void load(const Settings &s) const { box->setChecked(s.*setting); }
    // Either state of a check box can be stored, so there is nothing to refuse.
    std::optional<Refusal> refusal() const { return std::nullopt; }
    void store(Settings &s, Dialogs &) const { s.*setting = box->isChecked(); }
};

// A check box shown unticked whatever the setting says, stored as it is left.
struct ShownOff
{
    QCheckBox *box;
    bool Settings::*setting;

    // The stored value is ignored here, so Okay with the box untouched writes false over a setting
    // that was true.
    void load(const Settings &) const { box->setChecked(false); }
    std::optional<Refusal> refusal() const { return std::nullopt; }
    void store(Settings &s, Dialogs &) const { s.*setting = box->isChecked(); }
};

// The text of an editable list, as typed.
struct Words
{
    QComboBox *box;
    QString Settings::*setting;

    // The text need not be one of the list's items.
    void load(const Settings &s) const { box->setEditText(s.*setting); }
    std::optional<Refusal> refusal() const { return std::nullopt; }
    void store(Settings &s, Dialogs &) const { s.*setting = box->currentText(); }
};

// A whole number that fits minimum..maximum (the setting's width in the settings file).
struct Whole
{
    QWidget *field; // a line edit or an editable list
    int Settings::*setting;
    // The name under which the refusal message reports the field; it follows the label beside the
    // control.
    const char *name;
    int minimum;
    int maximum;

    void load(const Settings &s) const { showIn(field, QString::number(s.*setting)); }
    std::optional<Refusal> refusal() const
    {
        int value = 0;
        // Tries the conversion and drops the value; store converts the same text again once every
        // field has passed.
        if (Numbers::wholeNumber(textOf(field), minimum, maximum, &value))
            return std::nullopt;
        return Refusal{field, QString::fromLatin1(name), minimum, maximum};
    }
    // The result is not looked at, because Okay calls this only after refusal has accepted the
    // same text and range.
    void store(Settings &s, Dialogs &) const { Numbers::wholeNumber(textOf(field), minimum, maximum, &(s.*setting)); }
};

// Whole seconds shown, milliseconds kept; a time outside the scan range is stored as 30 s.
struct Seconds
{
    QLineEdit *field;
    int Settings::*setting;
    const char *name;

    // Empty when the text, less the blanks around it, is no whole number. The range of the scan
    // time plays no part here.
    std::optional<int> seconds() const
    {
        int value = 0;
        if (!Numbers::wholeNumber(Latin1::trimBlanks(field->text()), Numbers::Int32Min, Numbers::Int32Max, &value))
            return std::nullopt;
        return value;
    }
    void load(const Settings &s) const
    {
        // Dividing by 1000.0 keeps the fraction for the rounding, where whole-number division
        // would cut it off: 12000 shows as 12, and 6500 is rounded from 6.5.
        field->setText(QString::number(Numbers::roundHalfEven(s.*setting / 1000.0), 'f', 0));
    }
    std::optional<Refusal> refusal() const
    {
        // Only text that is no whole number is refused. A whole number outside the scan range
        // passes, as store replaces it.
        if (seconds())
            return std::nullopt;
        return Refusal{field, QString::fromLatin1(name), Numbers::Int32Min, Numbers::Int32Max};
    }
    void store(Settings &s, Dialogs &dialogs) const
    {
        // Multiplied in 64 bits: 3000000 seconds make 3000000000 ms, more than a 32-bit int holds.
        const qint64 ms = qint64(seconds().value_or(0)) * 1000;
        // Typing 5 gives 5000 and is kept; typing 61 gives 61000, which brings the message and the
        // reset. Okay still goes on to close the dialog.
        if (ms > ScanMaxSecs * 1000 || ms < ScanMinSecs * 1000) {
            dialogs.message(QStringLiteral("The timer's range is ") + QString::number(ScanMinSecs)
                            + QStringLiteral(" to ") + QString::number(ScanMaxSecs)
                            + QStringLiteral(" seconds. Resetting to 30 seconds."));
            s.*setting = 30000;
        } else {
            // The cast cannot lose anything, since the value is 60000 at most here.
            s.*setting = static_cast<int>(ms);
        }
    }
};

// Any number, rounded to whole seconds of 16 bits and kept from going below 0; a text that is
// no number at all is 0.
struct Pause
{
    QLineEdit *field;
    int Settings::*setting;
    const char *name;

    // Keeps "no number" apart from a typed 0, so that refusal and store can each decide what it
    // means.
    std::optional<double> typed() const
    {
        double number = 0;
        if (!Numbers::numeric(field->text(), &number))
            return std::nullopt;
        return number;
    }
    void load(const Settings &s) const { field->setText(QString::number(s.*setting)); }
    std::optional<Refusal> refusal() const
    {
        int value = 0;
        const std::optional<double> number = typed();
        // No number at all is accepted, since store makes it 0. A number that does not fit 16
        // bits, such as 40000, is refused.
        if (!number || Numbers::roundedWhole(*number, Numbers::Int16Min, Numbers::Int16Max, &value))
            return std::nullopt;
        return Refusal{field, QString::fromLatin1(name), Numbers::Int16Min, Numbers::Int16Max};
    }
    void store(Settings &s, Dialogs &) const
    {
        int value = 0;
        // Without a number the value keeps its starting 0.
        if (const std::optional<double> number = typed())
            Numbers::roundedWhole(*number, Numbers::Int16Min, Numbers::Int16Max, &value);
        // A typed -3 fits 16 bits and passes the check, then becomes 0 here.
        s.*setting = std::max(value, 0);
    }
};

// One of a list of choices, shown by its text and kept by its value.
struct Picked
{
    QComboBox *box;
    int Settings::*setting;
    // A view only: the table behind it must live longer than the binding.
    std::span<const Choice> choices;
    const char *shownOtherwise; // for a value that is none of them
    int storedOtherwise;        // for a text that is none of them
    bool trimmed;               // blanks around the typed text are ignored

    void load(const Settings &s) const
    {
        // An editable list takes any text, but a fixed one can only select an item it already has.
        // The list must therefore be filled first, and the fallback for a fixed one must be among
        // its items.
        box->setCurrentText(itemFor(choices, s.*setting, QString::fromLatin1(shownOtherwise)));
    }
    std::optional<Refusal> refusal() const { return std::nullopt; }
    void store(Settings &s, Dialogs &) const
    {
        const QString text = box->currentText();
        // With trimming on, " Name " is found as "Name" and stores 2; without it the blanks would
        // make the text match nothing.
        s.*setting = valueFor(choices, trimmed ? Latin1::trimBlanks(text) : text, storedOtherwise);
    }
};

using Binding = std::variant<Ticked, ShownOff, Words, Whole, Seconds, Pause, Picked>;

// Every control of the dialog bound to its setting. Okay checks the numbers in this order and
// names the first one it cannot store.
std::vector<Binding> bindingsOf(const ToleranceDialog &d)
{
    using namespace Numbers;
    // Reads the control pointers at the moment of the call, so it may run only after
    // buildControls. A new control needs a line here to be loaded, checked and stored.
    return {
        Ticked{d.chkWarn, &Settings::Warn},
        Ticked{d.chkBan, &Settings::Ban},
        Ticked{d.chkNameKick, &Settings::NameCheck},
        Ticked{d.chkForceKick, &Settings::ForceKick},
        Ticked{d.chkKick, &Settings::KickBanned},
        Ticked{d.chkKickPing, &Settings::KickPing},
        Ticked{d.chkTellPlayers, &Settings::TellPlayers},
        Ticked{d.chkQPort, &Settings::QPort},
        Ticked{d.chkRate, &Settings::Rate},
        Ticked{d.chkSkipMap, &Settings::SkipMap},
        Ticked{d.chkImpersonate, &Settings::KickImpersonators},
        Ticked{d.chkKickAliases, &Settings::KickAliases},
        // The team-kill and telefrag switches are shown but always stay off.
        ShownOff{d.chkEnableTK, &Settings::KickTK},
        ShownOff{d.chkKickTelefrag, &Settings::KickTeleFrag},
        Words{d.cboWarning, &Settings::WarnTxt},
        Picked{d.cboBanType, &Settings::BanType, BanTypes, "", 0, true},
        Picked{d.cboBanFor, &Settings::BanFor, BanFors, "TKing only", 10, false},
        Picked{d.cboStatusInterval, &Settings::StatusInterval, StatusIntervals, "second", 2, false},
        Whole{d.txtKickScore, &Settings::TKLimit, "Score Tolerance", Int32Min, Int32Max},
        Whole{d.txtBanDuration, &Settings::BanDuration, "How many days?", Int32Min, Int32Max},
        Whole{d.txtMaxPing, &Settings::MaxPing, "Max Ping", Int16Min, Int16Max},
        Whole{d.cboPasses, &Settings::PingPasses, "Passes", Int16Min, Int16Max},
        Whole{d.txtQPortMin, &Settings::QPortMin, "QPort min.", Int32Min, Int32Max},
        Whole{d.txtQPortMax, &Settings::QPortMax, "QPort max.", Int32Min, Int32Max},
        Whole{d.txtRateMin, &Settings::RateMin, "Rate min.", Int32Min, Int32Max},
        Whole{d.txtRateMax, &Settings::RateMax, "Rate max.", Int32Min, Int32Max},
        Seconds{d.txtScanInt, &Settings::CheckInt, "Time Between Scans"},
        Pause{d.txtTellPause, &Settings::TellPause, "The wait"},
    };
}

} // namespace

// The settings, dialogs, lists and ban expiry are held by reference and must outlive the dialog.
// The controls have to be built before Form_Load fills them, and the note is then set directly,
// because loading may change nothing and so send no signal.
ToleranceDialog::ToleranceDialog(Settings &settings, Dialogs &dialogs, std::function<void(int)> applyCheckInterval,
                                 ListEditing &lists, const BanExpiry &banExpiry, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_dialogs(dialogs), m_applyCheckInterval(std::move(applyCheckInterval)),
      m_lists(lists), m_banExpiry(banExpiry)
{
    setWindowTitle(QStringLiteral("Vorn - Tolerances"));
    buildControls();
    Form_Load();
    showBanForNote();
    // The scan interval is checked when the focus leaves it; it must not start there, or any
    // click would check it unvisited.
    cmdOkay->setFocus();
}

// Creates the controls, lays them out by group, then sets up the rules and connections. The rules
// hold control pointers, so they come after the controls; the connections are in place before
// Form_Load, so loading a value already sets them off.
void ToleranceDialog::buildControls()
{
    auto label = [this](const QString &text) { return new QLabel(text, this); };
    auto check = [this](const QString &text) { return new QCheckBox(text, this); };
    auto field = [this] {
        auto *edit = new QLineEdit(this);
        edit->setMaximumWidth(80);
        return edit;
    };
    auto button = [this](const QString &text) {
        auto *b = new QPushButton(text, this);
        // Keeps Enter in a text field from pressing a button such as Okay by accident.
        b->setAutoDefault(false);
        return b;
    };

    // Patrol
    auto *patrol = new QGroupBox(QStringLiteral("Patrol"), this);
    txtScanInt = field();
    cboStatusInterval = editableCombo(this);
    auto *patrolRow = new QHBoxLayout(patrol);
    patrolRow->addWidget(label(QStringLiteral("Time Between Scans")));
    patrolRow->addWidget(txtScanInt);
    patrolRow->addSpacing(20);
    patrolRow->addWidget(label(QStringLiteral("Ban check every")));
    patrolRow->addWidget(cboStatusInterval);
    patrolRow->addWidget(label(QStringLiteral("scan")));
    patrolRow->addStretch();

    // Police
    auto *police = new QGroupBox(QStringLiteral("Police"), this);
    chkBan = check(QStringLiteral("Ban Kicked Players"));
    lblBanType = label(QStringLiteral("Banish the....."));
    cboBanType = editableCombo(this);
    lblBanFor = label(QStringLiteral("Banish for....."));
    // A fixed choice: a typed text that is none of them would store "TKing only" unseen.
    cboBanFor = new QComboBox(this);
    lblBanForNote = label(QStringLiteral("Bans no one: team kills are never kicked."));
    lblBanDuration = label(QStringLiteral("How many days?"));
    txtBanDuration = field();
    chkImpersonate = check(QStringLiteral("Kick Impersonators"));
    chkKickAliases = check(QStringLiteral("Kick Banned Players Back Under New Names"));
    chkKickTelefrag = check(QStringLiteral("Kick on Telefrag"));
    chkQPort = check(QStringLiteral("Permitted QPort Range"));
    lblQPortMin = label(QStringLiteral("min."));
    txtQPortMin = field();
    lblQPortMax = label(QStringLiteral("max."));
    txtQPortMax = field();

    chkEnableTK = check(QStringLiteral("Enable TK Monitoring"));
    lblKickScore = label(QStringLiteral("Score Tolerance"));
    txtKickScore = field();
    chkKickPing = check(QStringLiteral("Kick High Pings"));
    lblMaxPing = label(QStringLiteral("Max Ping"));
    txtMaxPing = field();
    lblPasses = label(QStringLiteral("Passes"));
    cboPasses = editableCombo(this);
    chkSkipMap = check(QStringLiteral("Skip first check on new map"));
    chkRate = check(QStringLiteral("Permitted Rate Range"));
    lblRateMin = label(QStringLiteral("min."));
    txtRateMin = field();
    lblRateMax = label(QStringLiteral("max."));
    txtRateMax = field();

    // The trailing stretch keeps the label and its control together at the left. The row has no
    // parent until addLayout takes it over.
    auto pair = [](QLabel *l, QWidget *w) {
        auto *row = new QHBoxLayout;
        row->addWidget(l);
        row->addWidget(w);
        row->addStretch();
        return row;
    };
    // Indented by 20 pixels to show that the limits belong to the check box above them.
    auto range = [](QLabel *lmin, QWidget *wmin, QLabel *lmax, QWidget *wmax) {
        auto *row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(lmin);
        row->addWidget(wmin);
        row->addWidget(lmax);
        row->addWidget(wmax);
        row->addStretch();
        return row;
    };

    auto *policeLeft = new QVBoxLayout;
    policeLeft->addWidget(chkBan);
    policeLeft->addLayout(pair(lblBanType, cboBanType));
    policeLeft->addLayout(pair(lblBanFor, cboBanFor));
    policeLeft->addWidget(lblBanForNote);
    auto *duration = new QGridLayout;
    duration->addWidget(lblBanDuration, 0, 0);
    duration->addWidget(txtBanDuration, 0, 1);
    duration->addWidget(label(QStringLiteral("( 0 = forever)")), 1, 1);
    duration->setColumnStretch(2, 1);
    policeLeft->addLayout(duration);
    policeLeft->addWidget(chkImpersonate);
    policeLeft->addWidget(chkKickAliases);
    policeLeft->addWidget(chkKickTelefrag);
    policeLeft->addWidget(chkQPort);
    policeLeft->addLayout(range(lblQPortMin, txtQPortMin, lblQPortMax, txtQPortMax));
    policeLeft->addStretch();

    auto *policeRight = new QVBoxLayout;
    policeRight->addWidget(chkEnableTK);
    policeRight->addLayout(pair(lblKickScore, txtKickScore));
    policeRight->addWidget(chkKickPing);
    policeRight->addLayout(pair(lblMaxPing, txtMaxPing));
    policeRight->addLayout(pair(lblPasses, cboPasses));
    policeRight->addWidget(chkSkipMap);
    policeRight->addWidget(chkRate);
    policeRight->addLayout(range(lblRateMin, txtRateMin, lblRateMax, txtRateMax));
    policeRight->addStretch();

    auto *policeColumns = new QHBoxLayout(police);
    policeColumns->addLayout(policeLeft);
    policeColumns->addLayout(policeRight);

    // Prison
    auto *prison = new QGroupBox(QStringLiteral("Prison"), this);
    chkKick = check(QStringLiteral("Kick Banned Players"));
    chkForceKick = check(QStringLiteral("Force Kick (Name Only)"));
    cmdForceKickHelp = button(QStringLiteral("?"));
    QFont bold = cmdForceKickHelp->font();
    bold.setBold(true);
    cmdForceKickHelp->setFont(bold);
    // Room for three question marks and 8 pixels: a mark 7 pixels wide gives 29. Measured after
    // the bold font is set, since that can be wider.
    cmdForceKickHelp->setFixedWidth(cmdForceKickHelp->fontMetrics().horizontalAdvance(u'?') * 3 + 8);
    chkTellPlayers = check(QStringLiteral("Inform players when kick occurs"));
    lblTellPauseBefore = label(QStringLiteral("(wait"));
    txtTellPause = field();
    lblTellPauseAfter = label(QStringLiteral("seconds before kicking)"));
    cmdEditBan = button(QStringLiteral("Edit Banned Names"));
    cmdEditIP = button(QStringLiteral("Edit Banned IPs"));
    cmdEditImmune = button(QStringLiteral("Edit Immune IPs"));

    auto *prisonLeft = new QVBoxLayout;
    prisonLeft->addWidget(chkKick);
    auto *force = new QHBoxLayout;
    force->addWidget(chkForceKick);
    force->addWidget(cmdForceKickHelp);
    force->addStretch();
    prisonLeft->addLayout(force);
    prisonLeft->addWidget(chkTellPlayers);
    auto *pause = new QHBoxLayout;
    pause->addSpacing(20);
    pause->addWidget(lblTellPauseBefore);
    pause->addWidget(txtTellPause);
    pause->addWidget(lblTellPauseAfter);
    pause->addStretch();
    prisonLeft->addLayout(pause);
    auto *prisonRight = new QVBoxLayout;
    prisonRight->addWidget(cmdEditBan);
    prisonRight->addWidget(cmdEditIP);
    prisonRight->addWidget(cmdEditImmune);
    prisonRight->addStretch();
    auto *prisonColumns = new QHBoxLayout(prison);
    // The stretch gives spare width to the left column, so the buttons on the right stay narrow.
    prisonColumns->addLayout(prisonLeft, 1);
    prisonColumns->addLayout(prisonRight);

    // Nanny
    auto *nanny = new QGroupBox(QStringLiteral("Nanny"), this);
    chkNameKick = check(QStringLiteral("Kick Players with Bad Names"));
    cmdEditBadWords = button(QStringLiteral("Edit List of Bad Words"));
    chkWarn = check(QStringLiteral("Warn if Score is Negative"));
    cboWarning = editableCombo(this);
    cboWarning->setMinimumContentsLength(28);
    auto *nannyGrid = new QGridLayout(nanny);
    nannyGrid->addWidget(chkNameKick, 0, 0);
    nannyGrid->addWidget(cmdEditBadWords, 1, 0, Qt::AlignLeft);
    nannyGrid->addWidget(chkWarn, 0, 1);
    nannyGrid->addWidget(cboWarning, 1, 1);

    cmdOkay = button(QStringLiteral("Okay"));
    cmdCancel = button(QStringLiteral("Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdOkay);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(patrol);
    layout->addWidget(police);
    layout->addWidget(prison);
    layout->addWidget(nanny);
    layout->addLayout(buttons);

    // Each entry is a check box and the controls that can be used only while it is ticked. This
    // governs access alone: Okay also checks and stores the controls that are disabled.
    m_rules = {
        {chkBan, {lblBanType, cboBanType, lblBanFor, cboBanFor, lblBanDuration, txtBanDuration}},
        {chkWarn, {cboWarning}},
        {chkEnableTK, {txtKickScore, lblKickScore}},
        {chkKick, {chkForceKick, chkTellPlayers, txtTellPause, lblTellPauseBefore, lblTellPauseAfter}},
        {chkKickPing, {txtMaxPing, lblMaxPing, cboPasses, lblPasses, chkSkipMap}},
        {chkQPort, {txtQPortMin, txtQPortMax, lblQPortMin, lblQPortMax}},
        {chkRate, {txtRateMin, txtRateMax, lblRateMin, lblRateMax}},
    };
    // The rule is captured by copy, so the handler does not depend on where the table keeps its
    // entries.
    for (const Rule &rule : std::as_const(m_rules))
        connect(rule.box, &QCheckBox::toggled, this, [this, rule] { applyRule(rule); });
    // The note depends on the tick and on the choice, so a change of either one updates it.
    connect(chkBan, &QCheckBox::toggled, this, &ToleranceDialog::showBanForNote);
    connect(cboBanFor, &QComboBox::currentTextChanged, this, &ToleranceDialog::showBanForNote);

    // The signal covers the whole application, not just this dialog. The connection is kept so
    // that the destructor can end it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Only a move to another control of this dialog counts; a message box or another
        // window taking the focus does not.
        if (old == txtScanInt && now && now->window() == this)
            txtScanInt_LostFocus();
    });
    connect(cmdForceKickHelp, &QPushButton::clicked, this, [this] {
        m_dialogs.message(QStringLiteral(
            "Use 'Force Kick' when the status command does not return all the player's names on the server. "
            "Rather than check the player list for banned names, force kick sends a kick command to the server "
            "whether the player is in the server's list or not."));
    });
    connect(cmdEditBan, &QPushButton::clicked, this,
            [this] { editList(QStringLiteral("banned.txt"), QStringLiteral("Editing Banned Names")); });
    connect(cmdEditIP, &QPushButton::clicked, this,
            [this] { editList(QStringLiteral("bannedIP.txt"), QStringLiteral("Editing Banned IPs")); });
    connect(cmdEditImmune, &QPushButton::clicked, this,
            [this] { editList(QStringLiteral("immuneIP.txt"), QStringLiteral("Editing Immune IPs")); });
    connect(cmdEditBadWords, &QPushButton::clicked, this,
            [this] { editList(QStringLiteral("badnames.txt"), QStringLiteral("Editing Bad Names")); });
    connect(cmdOkay, &QPushButton::clicked, this, &ToleranceDialog::cmdOkay_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Here 10 is both the value looked for and the fallback, so a text that matches no choice counts
// as "TKing only", just as it does when stored.
void ToleranceDialog::showBanForNote()
{
    // Said while it holds: banning is on with a choice that never bans anyone.
    lblBanForNote->setVisible(chkBan->isChecked() && valueFor(BanFors, cboBanFor->currentText(), 10) == 10);
}

// The lists are filled before the settings are loaded: the first item added to an empty list
// becomes current and would overwrite a text loaded earlier.
void ToleranceDialog::Form_Load()
{
    Settings &s = m_settings;
    for (const char *warning : Warnings)
        cboWarning->addItem(QString::fromLatin1(warning));
    fill(cboBanType, BanTypes);
    fill(cboBanFor, BanFors);
    fill(cboStatusInterval, StatusIntervals);
    // Offers the same 1 to 6 that the check on PingPasses below accepts.
    for (int passes = 1; passes <= 6; ++passes)
        cboPasses->addItem(QString::number(passes));

    // This repair stands even when the dialog is cancelled.
    if (s.PingPasses < 1 || s.PingPasses > 6)
        s.PingPasses = 2;
    // Ticking a box here can already run its rule through the toggled signal.
    for (const Binding &binding : bindingsOf(*this))
        std::visit([&s](const auto &control) { control.load(s); }, binding);

    // These three can be seen but not changed, and no rule has them as followers, so nothing
    // enables them again. The warning box still shows its setting and Okay writes it back
    // unchanged; the other two are stored as off.
    chkWarn->setEnabled(false);
    chkEnableTK->setEnabled(false);
    chkKickTelefrag->setEnabled(false);
    // A box that loads unticked was unticked before and sends no signal, so without this its
    // followers would stay enabled.
    for (const Rule &rule : std::as_const(m_rules))
        applyRule(rule);
}

void ToleranceDialog::applyRule(const Rule &rule)
{
    // Only the enabled state changes. Texts and ticks stay, so unticking a box and ticking it
    // again loses nothing.
    const bool on = rule.box->isChecked();
    for (QWidget *follower : rule.followers)
        follower->setEnabled(on);
}

// Corrects the scan time as the admin leaves the field: 45 stays, while 90 or a word becomes 5. A
// stored time outside the range that is never visited does not come through here; Okay resets that
// one to 30 seconds.
void ToleranceDialog::txtScanInt_LostFocus()
{
    int seconds = 0;
    if (Numbers::wholeNumber(txtScanInt->text(), Numbers::Int32Min, Numbers::Int32Max, &seconds)) {
        // In 64 bits, as any 32-bit number of seconds may have been typed.
        const qint64 ms = qint64(seconds) * 1000;
        if (ms >= ScanMinSecs * 1000 && ms <= ScanMaxSecs * 1000)
            return;
    }
    // Replaced at once, ahead of the delayed message, so an Okay click that took the focus finds a
    // valid time.
    txtScanInt->setText(QString::number(ScanMinSecs));
    // Shown once the focus has settled: a message box opened inside the focus change would
    // swallow the click that moved the focus.
    QTimer::singleShot(0, this, [this] {
        m_dialogs.message(QStringLiteral("The range for scanning is ") + QString::number(ScanMinSecs)
                          + QStringLiteral(" to ") + QString::number(ScanMaxSecs) + QStringLiteral(" seconds."));
    });
}

// Checks in one pass and stores in a second, so a refusal leaves the settings untouched and the
// dialog open.
void ToleranceDialog::cmdOkay_Click()
{
    // Every field is checked first: nothing is stored until all of them can be.
    const std::vector<Binding> bindings = bindingsOf(*this);
    // One list serves both passes, so what is stored is exactly what was checked.
    for (const Binding &binding : bindings) {
        const std::optional<Refusal> refusal =
            std::visit([](const auto &control) { return control.refusal(); }, binding);
        if (refusal) {
            // For a Max Ping of 40000 this reads "Max Ping needs a whole number from -32768 to
            // 32767."
            m_dialogs.message(refusal->name + QStringLiteral(" needs a whole number from ")
                              + QString::number(refusal->minimum) + QStringLiteral(" to ")
                              + QString::number(refusal->maximum) + u'.');
            refusal->field->setFocus();
            return;
        }
    }
    Settings &s = m_settings;
    // Nothing is refused from here on, though the scan time may still show its reset message.
    for (const Binding &binding : bindings)
        std::visit([this, &s](const auto &control) { control.store(s, m_dialogs); }, binding);
    // Passed in milliseconds and after the store, so a reset time arrives as 30000. The callback
    // must be set, because calling an empty std::function throws.
    m_applyCheckInterval(s.CheckInt);
    accept();
}

void ToleranceDialog::editList(const QString &fName, const QString &wTitle)
{
    // On the heap because open returns at once and the editor lives on after this method; it
    // deletes itself when closed.
    auto *editor = new FileEditorDialog(m_lists, m_banExpiry, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // An editor that is not opened never closes, so delete-on-close would not free it and it is
    // deleted by hand.
    if (editor->Edit_File(fName, wTitle))
        editor->open();
    else
        delete editor;
}

ToleranceDialog::~ToleranceDialog()
{
    // The base class destroys the child controls after this body, which can move the focus. The
    // handler would then run on a dialog whose own members are already gone.
    disconnect(m_focusWatch);
}
