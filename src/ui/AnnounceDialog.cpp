/*
 * Edits the server messages together with the switch, interval and order of the timed
 * announcements. Form_Load() copies the settings and the message list into the widgets at the end
 * of construction, and chkAnnounce_Click() keeps the options greyed while announcements are off.
 * Until cmdOkay_Click() runs, changes live in the widgets alone, so Cancel leaves the settings and
 * messages as they were. Saving writes both back first and then switches the announcer.
 */
#include "ui/AnnounceDialog.h"

#include "core/Dialogs.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "lists/Announcer.h"
#include "lists/ListEditing.h"
#include "ui/GameCodesWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

struct Interval
{
    const char *item;
    int minutes;
};

// Both columns serve as keys: loading finds an item by its minutes, saving finds the minutes by
// the item's text. Each must therefore stay unique, and the 2-minute entry must remain because it
// is the fallback.
constexpr Interval Intervals[] = {
    {"1 minute", 1}, {"2 minutes", 2}, {"3 minutes", 3}, {"4 minutes", 4}, {"5 minutes", 5}, {"10 minutes", 10},
};

} // namespace

AnnounceDialog::AnnounceDialog(Settings &settings, ListEditing &lists, Announcer &announcer, Dialogs &dialogs,
                               std::function<bool()> running, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_lists(lists), m_announcer(announcer), m_dialogs(dialogs),
      m_running(std::move(running))
{
    setWindowTitle(QStringLiteral("Vorn - Announcement"));

    auto *Label2 = new QLabel(QStringLiteral("Server Messages"), this);
    txtAnnounce = new QPlainTextEdit(this);
    txtAnnounce->setLineWrapMode(QPlainTextEdit::NoWrap);
    chkAnnounce = new QCheckBox(QStringLiteral("Enable"), this);
    lblAnnounce = new QLabel(QStringLiteral("Announce Every"), this);
    cboAnnounce = new QComboBox(this);
    fraSequence = new QGroupBox(QStringLiteral("Sequence"), this);
    optSequential = new QRadioButton(QStringLiteral("Sequential"), fraSequence);
    optRandom = new QRadioButton(QStringLiteral("Random"), fraSequence);
    cmdGameCodes = new QPushButton(QStringLiteral("Variables"), this);
    cmdOkay = new QPushButton(QStringLiteral("Save"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default, so Enter pressed in the interval box could
    // otherwise trigger one of them.
    for (QPushButton *button : {cmdGameCodes, cmdOkay, cmdCancel})
        button->setAutoDefault(false);

    auto *sequence = new QVBoxLayout(fraSequence);
    sequence->addWidget(optSequential);
    sequence->addWidget(optRandom);

    auto *side = new QVBoxLayout;
    side->addWidget(chkAnnounce);
    side->addWidget(lblAnnounce);
    side->addWidget(cboAnnounce);
    side->addWidget(fraSequence);
    side->addStretch();
    side->addWidget(cmdGameCodes);

    auto *top = new QGridLayout;
    top->addWidget(Label2, 0, 0);
    top->addWidget(txtAnnounce, 1, 0);
    top->addLayout(side, 1, 1);
    top->setColumnStretch(0, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOkay);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    resize(560, 340);

    connect(chkAnnounce, &QCheckBox::toggled, this, &AnnounceDialog::chkAnnounce_Click);
    connect(cmdOkay, &QPushButton::clicked, this, &AnnounceDialog::cmdOkay_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdGameCodes, &QPushButton::clicked, this, &AnnounceDialog::cmdGameCodes_Click);

    // Comes last because it fills the widgets made above.
    Form_Load();
}

void AnnounceDialog::Form_Load()
{
    const Settings &s = m_settings;
    for (const Interval &interval : Intervals)
        cboAnnounce->addItem(QString::fromLatin1(interval.item), interval.minutes);
    chkAnnounce->setChecked(s.intAnnouce == 1);
    optRandom->setChecked(s.MsgRandom);
    optSequential->setChecked(!s.MsgRandom);
    const int index = cboAnnounce->findData(s.lngAnnounce);
    // An interval that is not in the table, such as 7, shows as 2 minutes, and saving then stores
    // 2.
    cboAnnounce->setCurrentIndex(index >= 0 ? index : cboAnnounce->findData(2));
    txtAnnounce->setPlainText(m_lists.loadServerMessages());
    // Called directly because setChecked(false) on a box that is already unchecked emits no
    // toggled signal, which would leave the options enabled.
    chkAnnounce_Click();
}

// The message text and the Variables button are left out, so messages can be prepared while
// announcements are off.
void AnnounceDialog::chkAnnounce_Click()
{
    const bool on = chkAnnounce->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(cboAnnounce), static_cast<QWidget *>(fraSequence),
                       static_cast<QWidget *>(optRandom), static_cast<QWidget *>(optSequential),
                       static_cast<QWidget *>(lblAnnounce)})
        w->setEnabled(on);
}

void AnnounceDialog::cmdOkay_Click()
{
    Settings &s = m_settings;
    s.intAnnouce = chkAnnounce->isChecked() ? 1 : 0;
    s.MsgRandom = optRandom->isChecked();
    // The document's own text: the plain text would turn a no-break space (A0) into a blank.
    m_lists.saveServerMessages(txtAnnounce->document()->toRawText());

    const QString shown = Latin1::trimBlanks(cboAnnounce->currentText());
    // 2 stands unless the shown text matches an entry: "10 minutes" stores 10. The texts differ,
    // so at most one entry matches.
    s.lngAnnounce = 2;
    for (const Interval &interval : Intervals) {
        if (shown == QString::fromLatin1(interval.item))
            s.lngAnnounce = interval.minutes;
    }

    // Switched only after the messages, order and interval are stored, so the announcer starts or
    // stops with the new values already in place.
    m_announcer.switchTo(s.intAnnouce == 1);

    // m_running is called only when announcements are on, and must then hold a callable. The
    // notice explains why nothing is sent yet.
    if (s.intAnnouce == 1 && !m_running())
        m_dialogs.message(QStringLiteral("Announcements will be sent as soon as you click Start on the main screen."));
    accept();
}

void AnnounceDialog::cmdGameCodes_Click()
{
    // Created on the heap and deleted on closing, because no pointer to it is kept once this
    // method returns.
    auto *codes = new GameCodesWindow(this);
    codes->setAttribute(Qt::WA_DeleteOnClose);
    codes->open();
}
