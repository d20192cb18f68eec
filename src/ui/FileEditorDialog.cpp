#include "ui/FileEditorDialog.h"

#include "app/Assembly.h"
#include "core/Dialogs.h"
#include "core/Fault.h"
#include "core/WorkFolder.h"
#include "lists/ListText.h"
#include "ui/TextAreaBytes.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

FileEditorDialog::FileEditorDialog(Assembly &engine, QWidget *parent) : QDialog(parent), m_engine(engine)
{
    setWindowTitle(QStringLiteral("Vorn - Edit"));
    txtEdit = new QPlainTextEdit(this);
    txtEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    cmdSave = new QPushButton(QStringLiteral("Save"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton *button : {cmdSave, cmdCancel})
        button->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdSave);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    lblExpiry = new QLabel(this);
    lblExpiry->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtEdit);
    layout->addWidget(lblExpiry);
    layout->addLayout(buttons);
    resize(420, 360);

    connect(cmdSave, &QPushButton::clicked, this, &FileEditorDialog::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(txtEdit, &QPlainTextEdit::cursorPositionChanged, this, &FileEditorDialog::showExpiry);
    connect(txtEdit, &QPlainTextEdit::textChanged, this, &FileEditorDialog::showExpiry);
}

void FileEditorDialog::showExpiry()
{
    if (!lblExpiry->isVisibleTo(this))
        return;
    const QString entry = BanExpiry::entryOf(m_fileName, txtEdit->textCursor().block().text());
    int copies = 0;
    if (!entry.isEmpty()) {
        for (QTextBlock block = txtEdit->document()->begin(); block.isValid(); block = block.next())
            copies += BanExpiry::entryOf(m_fileName, block.text()) == entry ? 1 : 0;
    }
    lblExpiry->setText(BanExpiry::describe(entry, copies, m_expiries));
}

bool FileEditorDialog::Edit_File(const QString &fName, const QString &wTitle)
{
    m_fileName = fName;
    try {
        const QString path = m_engine.settings.FileLoc + fName;
        // A list file removed while Brimvale runs is made anew, as at start-up.
        QString error;
        if (!ListFiles::createIfMissing(path, &error))
            throw Fault(Fault::PathFileAccessError, error, QStringLiteral("Edit_File"));
        QFile file;
        if (!WorkFolder::openForRead(file, path, &error))
            throw Fault(Fault::PathFileAccessError, error, QStringLiteral("Edit_File"));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Fault(Fault::DeviceIoError, file.errorString(), QStringLiteral("Edit_File"));
        const bool banList = fName == BanExpiry::NamesList || fName == BanExpiry::AddressesList;
        m_expiries = banList ? m_engine.banExpiry.records(fName) : QList<BanExpiry::Record>();
        lblExpiry->setVisible(banList);
        txtEdit->setPlainText(ListText::toEditor(bytes));
        showExpiry();
        setWindowTitle(QStringLiteral("Vorn - ") + wTitle);
        return true;
    } catch (...) {
        m_engine.errors.LogError(Fault::current(QStringLiteral("Edit_File")), true,
                                 QStringLiteral("Error editing ") + m_fileName);
        return false;
    }
}

void FileEditorDialog::cmdSave_Click()
{
    QString error;
    try {
        // Replaced as a whole, so a failed write leaves the old list rather than half of it.
        if (!ListFiles::replaceFile(m_engine.settings.FileLoc + m_fileName, textAreaBytes(txtEdit), &error))
            throw Fault(Fault::PathFileAccessError, error, QStringLiteral("cmdSave_Click"));
    } catch (...) {
        m_engine.errors.LogError(Fault::current(QStringLiteral("cmdSave_Click")), false,
                                 QStringLiteral("Error saving changes to ") + m_fileName);
        // The old list stays in force and the edits stay here, to be saved again or cancelled.
        m_engine.dialogs().message(m_fileName + QStringLiteral(" was not saved (") + error
                                   + QStringLiteral("); the list stays as it was."));
        return;
    }

    ListFiles &lists = m_engine.lists;
    if (m_fileName == "banned.txt")
        lists.loadBannedNames();
    else if (m_fileName == "badnames.txt")
        lists.loadBadNames();
    else if (m_fileName == "bannedIP.txt")
        lists.loadBannedIPs();
    else if (m_fileName == "immuneIP.txt")
        lists.loadImmuneIPs();
    else
        m_engine.dialogs().message(
            QStringLiteral("File has been saved, but Brimvale will not show changes until restarted."));
    m_engine.banExpiry.listEdited(m_fileName);
    accept();
}
