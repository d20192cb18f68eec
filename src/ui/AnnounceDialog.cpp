#include "ui/AnnounceDialog.h"

#include "app/Assembly.h"
#include "core/Dialogs.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/WorkFolder.h"
#include "lists/ListText.h"
#include "ui/TextAreaBytes.h"
#include "ui/GameCodesWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

struct Interval
{
    const char *item;
    int minutes;
};

constexpr Interval Intervals[] = {
    {"1 minute", 1}, {"2 minutes", 2}, {"3 minutes", 3}, {"4 minutes", 4}, {"5 minutes", 5}, {"10 minutes", 10},
};

QString servmsgPath(const Assembly &engine) { return engine.settings.FileLoc + "servmsg.txt"; }

} // namespace

AnnounceDialog::AnnounceDialog(Assembly &engine, QWidget *parent) : QDialog(parent), m_engine(engine)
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

    Form_Load();
}

void AnnounceDialog::Form_Load()
{
    const Settings &s = m_engine.settings;
    for (const Interval &interval : Intervals)
        cboAnnounce->addItem(QString::fromLatin1(interval.item), interval.minutes);
    chkAnnounce->setChecked(s.intAnnouce == 1);
    optRandom->setChecked(s.MsgRandom);
    optSequential->setChecked(!s.MsgRandom);
    const int index = cboAnnounce->findData(s.lngAnnounce);
    cboAnnounce->setCurrentIndex(index >= 0 ? index : cboAnnounce->findData(2));
    Load_Srv_Msg();
    chkAnnounce_Click();
}

void AnnounceDialog::Load_Srv_Msg()
{
    try {
        // One removed since start-up is made anew, as the start-up load makes it.
        const QString path = servmsgPath(m_engine);
        QString error;
        if (!ListFiles::createIfMissing(path, &error))
            throw Fault(Fault::PathFileAccessError, error, QStringLiteral("Load_Srv_Msg"));
        QFile file;
        if (!WorkFolder::openForRead(file, path, &error))
            throw Fault(Fault::PathFileAccessError, error, QStringLiteral("Load_Srv_Msg"));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Fault(Fault::DeviceIoError, file.errorString(), QStringLiteral("Load_Srv_Msg"));
        txtAnnounce->setPlainText(ListText::toEditor(bytes));
    } catch (...) {
        m_engine.errors.LogError(Fault::current(QStringLiteral("Load_Srv_Msg")), true,
                                 QStringLiteral("Error loading announcements (Load_Srv_Msg)"));
    }
}

void AnnounceDialog::Save_Srv_Msg()
{
    try {
        const QString path = servmsgPath(m_engine);
        QString error;
        if (!ListFiles::replaceFile(path, textAreaBytes(txtAnnounce), &error))
            throw Fault(Fault::PathFileAccessError, error, QStringLiteral("Save_Srv_Msg"));
    } catch (...) {
        m_engine.errors.LogError(Fault::current(QStringLiteral("Save_Srv_Msg")), true,
                                 QStringLiteral("Error saving server announcements (Save_Srv_Msg)"));
    }
}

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
    Settings &s = m_engine.settings;
    s.intAnnouce = chkAnnounce->isChecked() ? 1 : 0;
    s.MsgRandom = optRandom->isChecked();
    Save_Srv_Msg();
    m_engine.lists.loadServerMessages();

    const QString shown = Latin1::trimBlanks(cboAnnounce->currentText());
    s.lngAnnounce = 2;
    for (const Interval &interval : Intervals) {
        if (shown == QString::fromLatin1(interval.item))
            s.lngAnnounce = interval.minutes;
    }

    m_engine.announcer.switchTo(s.intAnnouce == 1);

    if (s.intAnnouce == 1 && !m_engine.app.bRunning)
        m_engine.dialogs().message(
            QStringLiteral("Announcements will be sent as soon as you click Start on the main screen."));
    accept();
}

void AnnounceDialog::cmdGameCodes_Click()
{
    GameCodesWindow codes(this);
    codes.exec();
}
