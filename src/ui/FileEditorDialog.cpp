/*
 * Edits one list file as plain text and, for the two ban lists, describes the expiry of the entry
 * on the cursor's line. Edit_File() must come first: it sets the file name that both showExpiry()
 * and saving rely on, and loads the expiry records. Cursor moves and text changes then refresh the
 * label, while cmdSave_Click() writes the text back and closes the dialog only if that succeeds.
 */
#include "ui/FileEditorDialog.h"

#include "lists/ListEditing.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

FileEditorDialog::FileEditorDialog(ListEditing &lists, const BanExpiry &banExpiry, QWidget *parent)
    : QDialog(parent), m_lists(lists), m_banExpiry(banExpiry)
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
    // isVisibleTo() reports whether the label was hidden on purpose, even before the dialog itself
    // is shown. isVisible() would be false then, and the call from Edit_File() could do nothing.
    if (!lblExpiry->isVisibleTo(this))
        return;
    const QString entry = BanExpiry::entryOf(m_fileName, txtEdit->textCursor().block().text());
    // Counts the lines that yield the same entry, the cursor's own included, so a ban listed twice
    // gives 2. A line without an entry gives 0.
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
    const std::optional<QString> text = m_lists.loadList(fName);
    if (!text)
        return false;
    const bool banList = fName == BanExpiry::NamesList || fName == BanExpiry::AddressesList;
    // Read once per file, so the label works from the records as they were at loading. Other files
    // get an empty list, which drops those of an earlier ban list.
    m_expiries = banList ? m_banExpiry.records(fName) : QList<BanExpiry::Record>();
    lblExpiry->setVisible(banList);
    // The name, records and label visibility are set before this, because filling the editor emits
    // signals that run showExpiry().
    txtEdit->setPlainText(*text);
    showExpiry();
    setWindowTitle(QStringLiteral("Vorn - ") + wTitle);
    return true;
}

void FileEditorDialog::cmdSave_Click()
{
    // The document's own text: the plain text would turn a no-break space (A0) into a blank.
    // When the save fails the edits stay here, to be saved again or cancelled.
    if (m_lists.saveList(m_fileName, txtEdit->document()->toRawText()))
        accept();
}
