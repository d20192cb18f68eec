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
#include <cmath>

namespace {

struct Choice
{
    const char *item;
    int value;
};

constexpr Choice BanTypes[] = {{"IP", 1}, {"Name", 2}, {"IP and Name", 3}};
constexpr Choice BanFors[] = {
    {"TKing only", 10},   {"Having bad word in name", 1}, {"TKing & bad words", 11},
    {"Impersonating", 1000}, {"Banish all kicked players", 100},
};
constexpr Choice StatusIntervals[] = {
    {"single", 1}, {"second", 2}, {"third", 3}, {"fourth", 4}, {"fifth", 5}, {"tenth", 10},
};
const char *const Warnings[] = {
    "I am watching you %name%.",
    "Cut the TKing crap, %name%.",
    "Check your fire, %name%. You have a negative score.",
};

template <std::size_t N>
QString itemFor(const Choice (&choices)[N], int value, const QString &fallback)
{
    for (const Choice &choice : choices) {
        if (choice.value == value)
            return QString::fromLatin1(choice.item);
    }
    return fallback;
}

template <std::size_t N>
int valueFor(const Choice (&choices)[N], const QString &text, int fallback)
{
    for (const Choice &choice : choices) {
        if (text == QString::fromLatin1(choice.item))
            return choice.value;
    }
    return fallback;
}

template <std::size_t N>
void fill(QComboBox *combo, const Choice (&choices)[N])
{
    for (const Choice &choice : choices)
        combo->addItem(QString::fromLatin1(choice.item));
}

// The administrator may pick an item or type any text, matched exactly as typed.
QComboBox *editableCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    return combo;
}

constexpr int ScanMinSecs = 5;
constexpr int ScanMaxSecs = 60;

} // namespace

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

    auto pair = [](QLabel *l, QWidget *w) {
        auto *row = new QHBoxLayout;
        row->addWidget(l);
        row->addWidget(w);
        row->addStretch();
        return row;
    };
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

    m_rules = {
        {chkBan, {lblBanType, cboBanType, lblBanFor, cboBanFor, lblBanDuration, txtBanDuration}},
        {chkWarn, {cboWarning}},
        {chkEnableTK, {txtKickScore, lblKickScore}},
        {chkKick, {chkForceKick, chkTellPlayers, txtTellPause, lblTellPauseBefore, lblTellPauseAfter}},
        {chkKickPing, {txtMaxPing, lblMaxPing, cboPasses, lblPasses, chkSkipMap}},
        {chkQPort, {txtQPortMin, txtQPortMax, lblQPortMin, lblQPortMax}},
        {chkRate, {txtRateMin, txtRateMax, lblRateMin, lblRateMax}},
    };
    for (const Rule &rule : std::as_const(m_rules))
        connect(rule.box, &QCheckBox::toggled, this, [this, rule] { applyRule(rule); });
    connect(chkBan, &QCheckBox::toggled, this, &ToleranceDialog::showBanForNote);
    connect(cboBanFor, &QComboBox::currentTextChanged, this, &ToleranceDialog::showBanForNote);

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

void ToleranceDialog::showBanForNote()
{
    // Said while it holds: banning is on with a choice that never bans anyone.
    lblBanForNote->setVisible(chkBan->isChecked() && valueFor(BanFors, cboBanFor->currentText(), 10) == 10);
}

void ToleranceDialog::Form_Load()
{
    Settings &s = m_settings;
    for (const char *warning : Warnings)
        cboWarning->addItem(QString::fromLatin1(warning));
    fill(cboBanType, BanTypes);
    fill(cboBanFor, BanFors);
    fill(cboStatusInterval, StatusIntervals);
    for (int passes = 1; passes <= 6; ++passes)
        cboPasses->addItem(QString::number(passes));

    chkWarn->setChecked(s.Warn);
    chkBan->setChecked(s.Ban);
    chkNameKick->setChecked(s.NameCheck);
    chkForceKick->setChecked(s.ForceKick);
    chkKick->setChecked(s.KickBanned);
    chkKickPing->setChecked(s.KickPing);
    chkTellPlayers->setChecked(s.TellPlayers);
    chkQPort->setChecked(s.QPort);
    chkRate->setChecked(s.Rate);
    chkSkipMap->setChecked(s.SkipMap);
    chkImpersonate->setChecked(s.KickImpersonators);
    chkKickAliases->setChecked(s.KickAliases);
    // The team-kill and telefrag switches are shown but always stay off.
    chkEnableTK->setChecked(false);
    chkKickTelefrag->setChecked(false);

    cboWarning->setEditText(s.WarnTxt);
    txtKickScore->setText(QString::number(s.TKLimit));
    txtBanDuration->setText(QString::number(s.BanDuration));
    txtMaxPing->setText(QString::number(s.MaxPing));
    txtTellPause->setText(QString::number(s.TellPause));
    txtQPortMin->setText(QString::number(s.QPortMin));
    txtQPortMax->setText(QString::number(s.QPortMax));
    txtRateMin->setText(QString::number(s.RateMin));
    txtRateMax->setText(QString::number(s.RateMax));

    cboBanType->setEditText(itemFor(BanTypes, s.BanType, QString()));
    cboBanFor->setCurrentText(itemFor(BanFors, s.BanFor, QStringLiteral("TKing only")));
    cboStatusInterval->setEditText(itemFor(StatusIntervals, s.StatusInterval, QStringLiteral("second")));

    // This repair stands even when the dialog is cancelled.
    if (s.PingPasses < 1 || s.PingPasses > 6) {
        cboPasses->setEditText(QStringLiteral("2"));
        s.PingPasses = 2;
    } else {
        cboPasses->setEditText(QString::number(s.PingPasses));
    }

    txtScanInt->setText(QString::number(Numbers::roundHalfEven(s.CheckInt / 1000.0), 'f', 0));

    chkWarn->setEnabled(false);
    chkEnableTK->setEnabled(false);
    chkKickTelefrag->setEnabled(false);
    for (const Rule &rule : std::as_const(m_rules))
        applyRule(rule);
}

void ToleranceDialog::applyRule(const Rule &rule)
{
    const bool on = rule.box->isChecked();
    for (QWidget *follower : rule.followers)
        follower->setEnabled(on);
}

void ToleranceDialog::txtScanInt_LostFocus()
{
    int seconds = 0;
    if (Numbers::wholeNumber(txtScanInt->text(), Numbers::Int32Min, Numbers::Int32Max, &seconds)) {
        const qint64 ms = qint64(seconds) * 1000;
        if (ms >= ScanMinSecs * 1000 && ms <= ScanMaxSecs * 1000)
            return;
    }
    txtScanInt->setText(QString::number(ScanMinSecs));
    // Shown once the focus has settled: a message box opened inside the focus change would
    // swallow the click that moved the focus.
    QTimer::singleShot(0, this, [this] {
        m_dialogs.message(QStringLiteral("The range for scanning is ") + QString::number(ScanMinSecs)
                          + QStringLiteral(" to ") + QString::number(ScanMaxSecs) + QStringLiteral(" seconds."));
    });
}

void ToleranceDialog::cmdOkay_Click()
{
    // Every whole-number field is read first: one that does not hold a whole number of its
    // width is refused, and nothing is stored until all of them are good.
    struct Whole
    {
        QWidget *widget;
        QString text;
        QString name;
        int minimum;
        int maximum;
        int value;
    };
    using namespace Numbers;
    Whole fields[] = {
        {txtKickScore, txtKickScore->text(), QStringLiteral("Score Tolerance"), Int32Min, Int32Max, 0},
        {txtBanDuration, txtBanDuration->text(), QStringLiteral("How many days?"), Int32Min, Int32Max, 0},
        {txtMaxPing, txtMaxPing->text(), QStringLiteral("Max Ping"), Int16Min, Int16Max, 0},
        {cboPasses, cboPasses->currentText(), QStringLiteral("Passes"), Int16Min, Int16Max, 0},
        {txtQPortMin, txtQPortMin->text(), QStringLiteral("QPort min."), Int32Min, Int32Max, 0},
        {txtQPortMax, txtQPortMax->text(), QStringLiteral("QPort max."), Int32Min, Int32Max, 0},
        {txtRateMin, txtRateMin->text(), QStringLiteral("Rate min."), Int32Min, Int32Max, 0},
        {txtRateMax, txtRateMax->text(), QStringLiteral("Rate max."), Int32Min, Int32Max, 0},
        {txtScanInt, Latin1::trimBlanks(txtScanInt->text()), QStringLiteral("Time Between Scans"), Int32Min,
         Int32Max, 0},
    };
    auto refuse = [this](QWidget *widget, const QString &name, int minimum, int maximum) {
        m_dialogs.message(name + QStringLiteral(" needs a whole number from ") + QString::number(minimum)
                          + QStringLiteral(" to ") + QString::number(maximum) + u'.');
        widget->setFocus();
    };
    for (Whole &f : fields) {
        if (!wholeNumber(f.text, f.minimum, f.maximum, &f.value)) {
            refuse(f.widget, f.name, f.minimum, f.maximum);
            return;
        }
    }
    int tellPause = 0;
    double pause = 0;
    if (numeric(txtTellPause->text(), &pause)) {
        if (!roundedWhole(pause, Int16Min, Int16Max, &tellPause)) {
            refuse(txtTellPause, QStringLiteral("The wait"), Int16Min, Int16Max);
            return;
        }
        tellPause = std::max(tellPause, 0);
    }

    Settings &s = m_settings;
    s.Warn = chkWarn->isChecked();
    s.WarnTxt = cboWarning->currentText();
    s.TKLimit = fields[0].value;
    s.Ban = chkBan->isChecked();
    s.BanDuration = fields[1].value;
    s.NameCheck = chkNameKick->isChecked();
    s.ForceKick = chkForceKick->isChecked();
    s.KickBanned = chkKick->isChecked();
    s.KickPing = chkKickPing->isChecked();
    s.KickTeleFrag = chkKickTelefrag->isChecked();
    s.MaxPing = fields[2].value;
    s.PingPasses = fields[3].value;
    s.KickTK = chkEnableTK->isChecked();
    s.TellPlayers = chkTellPlayers->isChecked();
    s.QPort = chkQPort->isChecked();
    s.Rate = chkRate->isChecked();
    s.SkipMap = chkSkipMap->isChecked();
    s.KickImpersonators = chkImpersonate->isChecked();
    s.KickAliases = chkKickAliases->isChecked();
    s.QPortMin = fields[4].value;
    s.QPortMax = fields[5].value;
    s.RateMin = fields[6].value;
    s.RateMax = fields[7].value;
    s.TellPause = tellPause;
    s.BanType = valueFor(BanTypes, Latin1::trimBlanks(cboBanType->currentText()), 0);
    s.BanFor = valueFor(BanFors, cboBanFor->currentText(), 10);
    s.StatusInterval = valueFor(StatusIntervals, cboStatusInterval->currentText(), 2);

    const qint64 checkInt = qint64(fields[8].value) * 1000;
    if (checkInt > ScanMaxSecs * 1000 || checkInt < ScanMinSecs * 1000) {
        m_dialogs.message(QStringLiteral("The timer's range is ") + QString::number(ScanMinSecs)
                          + QStringLiteral(" to ") + QString::number(ScanMaxSecs)
                          + QStringLiteral(" seconds. Resetting to 30 seconds."));
        s.CheckInt = 30000;
    } else {
        s.CheckInt = static_cast<int>(checkInt);
    }
    m_applyCheckInterval(s.CheckInt);
    accept();
}

void ToleranceDialog::editList(const QString &fName, const QString &wTitle)
{
    auto *editor = new FileEditorDialog(m_lists, m_banExpiry, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    if (editor->Edit_File(fName, wTitle))
        editor->open();
    else
        delete editor;
}

ToleranceDialog::~ToleranceDialog()
{
    disconnect(m_focusWatch);
}
