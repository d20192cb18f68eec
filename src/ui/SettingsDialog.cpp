/*
 * Lets the admin edit the logging, port, delay and working directory values of the shared
 * settings. The constructor builds and wires the controls, then loads the stored values into them.
 * The folder tree fills in the background, so the wanted folder is kept in m_openFolder and shown
 * again as folders arrive and once the window has its size. OK checks the port before it stores
 * anything, then stores the logging choices and settles the directory, which may need an answer
 * that comes later. finishOK then stores the rest and closes the dialog.
 */
#include "ui/SettingsDialog.h"

#include "core/Dialogs.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/WorkFolder.h"
#include "enforce/BanExpiry.h"
#include "log/History.h"
#include "log/ServerLog.h"
#include "state/StatusFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QPointer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Used both for the check and for the text of the refusal message, so the two agree.
constexpr int LowestPort = 0;
constexpr int HighestPort = 32767;

// Brimvale appends to these or creates them when missing: a working directory must let it, either
// by taking new files or by holding every one of them writable.
bool canWriteIn(const QString &directory)
{
    // The directory must end in a separator, because the file names are appended to it directly;
    // chosenDirectory sees to that.
    const QFileInfo folder(directory);
    if (!folder.isDir())
        return false;
    // Creating a file in a folder takes the right to enter it as well as the right to write to it.
    const bool takesNewFiles = folder.isWritable() && folder.isExecutable();
    const QStringList names = {QStringLiteral("servmsg.txt"),  QStringLiteral("highping.txt"),
                               QStringLiteral("banned.txt"),   QStringLiteral("bannedIP.txt"),
                               QStringLiteral("badnames.txt"), QStringLiteral("immuneIP.txt"),
                               QStringLiteral("ReasonBanned.txt"), QStringLiteral("servlog.txt"),
                               QStringLiteral("ErrLog.txt"),   History::FileName,
                               BanExpiry::FileName,            StatusFile::FileName};
    for (const QString &name : names) {
        const QFileInfo file(directory + name);
        // A name that exists must be a writable regular file; a missing one needs a folder that
        // takes new files. A read-only folder holding all twelve files writable passes, but fails
        // as soon as one is missing. A folder named banned.txt fails too.
        if (file.exists() ? !(file.isFile() && file.isWritable()) : !takesNewFiles)
            return false;
    }
    return true;
}

} // namespace

// The three references are kept, not copied, so their objects must outlive the dialog.
SettingsDialog::SettingsDialog(Settings &settings, ServerLog &serverLog, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_serverLog(serverLog), m_dialogs(dialogs)
{
    setWindowTitle(QStringLiteral("Settings"));

    auto *logging = new QGroupBox(QStringLiteral("Logging"), this);
    chkLog = new QCheckBox(QStringLiteral("Record Activity in a Log file"), logging);
    // The two radio buttons exclude each other because they share the group box as parent.
    optBrief = new QRadioButton(QStringLiteral("Brief"), logging);
    optVerbose = new QRadioButton(QStringLiteral("Verbose"), logging);
    auto *loggingLayout = new QVBoxLayout(logging);
    loggingLayout->addWidget(chkLog);
    auto *choice = new QHBoxLayout;
    choice->addSpacing(20);
    choice->addWidget(optBrief);
    choice->addWidget(optVerbose);
    choice->addStretch();
    loggingLayout->addLayout(choice);
    chkHistory = new QCheckBox(QStringLiteral("Keep a history of kicks, bans and announcements (history.txt)"), logging);
    loggingLayout->addWidget(chkHistory);

    auto *comms = new QGroupBox(QStringLiteral("Communications"), this);
    txtLocalPort = new QLineEdit(comms);
    txtCommandDelay = new QLineEdit(comms);
    for (QLineEdit *edit : {txtLocalPort, txtCommandDelay})
        edit->setMaximumWidth(90);
    auto *commsLayout = new QFormLayout(comms);
    commsLayout->addRow(QStringLiteral("Local port (base)"), txtLocalPort);
    commsLayout->addRow(QStringLiteral("Command Delay"), txtCommandDelay);

    auto *dirLabel = new QLabel(QStringLiteral("Brimvale Working Directory"), this);
    lblDirPath = new QLabel(this);
    lblDirPath->setTextFormat(Qt::PlainText);
    dirModel = new QFileSystemModel(this);
    dirModel->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    dirModel->setReadOnly(true);
    dirModel->setRootPath(QDir::rootPath());
    dirDir = new QTreeView(this);
    dirDir->setModel(dirModel);
    dirDir->setRootIndex(dirModel->index(QDir::rootPath()));
    dirDir->setHeaderHidden(true);
    // Column 0 holds the folder name; the model's other columns are of no use for picking one.
    for (int column = 1; column < dirModel->columnCount(); ++column)
        dirDir->hideColumn(column);
    dirDir->setSelectionMode(QAbstractItemView::SingleSelection);
    dirDir->setMinimumHeight(200);
    drvDrive = new QComboBox(this);
    drvDrive->addItem(QDir::rootPath());

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Otherwise Enter in one of the text fields could press a button and close the dialog.
    for (QPushButton *button : {cmdOK, cmdCancel})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(logging);
    layout->addWidget(comms);
    layout->addWidget(dirLabel);
    layout->addWidget(lblDirPath);
    layout->addWidget(dirDir, 1);
    layout->addWidget(drvDrive);
    layout->addLayout(buttons);
    resize(420, 520);

    connect(chkLog, &QCheckBox::toggled, this, &SettingsDialog::applyLoggingRule);
    // A click takes effect at once and stays even when the dialog is cancelled.
    connect(optBrief, &QRadioButton::clicked, this, [this] { m_settings.LogBrief = true; });
    // The clicked signal comes from the user and not from setChecked, which is why
    // applyLoggingRule can select a button without writing the setting.
    connect(optVerbose, &QRadioButton::clicked, this, [this] { m_settings.LogBrief = false; });
    // The selection model exists only after setModel, and a later setModel would replace it and
    // lose this connection.
    connect(dirDir->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    lblDirPath->setText(QDir::toNativeSeparators(dirModel->filePath(current)));
            });
    // The model reads each folder in the background: the working directory's row exists only
    // once the folders above it are read, so it is opened again as each of them comes in (until
    // the admin picks another folder).
    connect(dirModel, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
        // An empty path means no row is current yet, so the search for the working directory goes
        // on.
        const QString current = dirModel->filePath(dirDir->currentIndex());
        if (!current.isEmpty() && current != m_openFolder)
            return;
        // The slash keeps a sibling from passing as a parent: "/srv/game/" does not start
        // "/srv/games", while a plain "/srv/game" would. The root already ends in one.
        const QString above = path.endsWith(u'/') ? path : path + u'/';
        if (path == m_openFolder || m_openFolder.startsWith(above))
            showOpenFolder();
    });
    connect(cmdOK, &QPushButton::clicked, this, &SettingsDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    Form_Load();
}

void SettingsDialog::Form_Load()
{
    const Settings &s = m_settings;
    chkLog->setChecked(s.SaveLog);
    chkHistory->setChecked(s.SaveHistory);
    // The list holds the root path alone, so there is nothing to choose.
    drvDrive->setEnabled(false);
    // Called directly because setChecked sends toggled only on a change: with SaveLog off the new
    // box is already unticked and no signal comes.
    applyLoggingRule();
    txtLocalPort->setText(QString::number(s.LocalPort));
    txtCommandDelay->setText(Numbers::shortest(s.CommandDelay));
    openFolder(s.FileLoc);
}

void SettingsDialog::applyLoggingRule()
{
    const bool on = chkLog->isChecked();
    optBrief->setEnabled(on);
    optVerbose->setEnabled(on);
    // Selecting a button from here leaves LogBrief as it is.
    if (m_settings.LogBrief)
        optBrief->setChecked(true);
    else
        optVerbose->setChecked(true);
}

void SettingsDialog::openFolder(const QString &fileLoc)
{
    // A working directory that has gone opens its nearest existing parent.
    QString folder = QDir::cleanPath(QDir(fileLoc).absolutePath());
    // With "/srv/game/old" gone this tries "/srv/game", then "/srv", and stops at the root at the
    // latest. FileLoc itself stays as it is, so OK then treats the parent as a change and asks
    // about it.
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    // Set before showOpenFolder, which reads it. The cleaned path has no trailing slash below the
    // root, the form in which the model's filePath is compared with it.
    m_openFolder = folder;
    lblDirPath->setText(QDir::toNativeSeparators(folder));
    showOpenFolder();
}

void SettingsDialog::showOpenFolder()
{
    // No valid index means there is no row to select yet; the directoryLoaded handler calls again
    // later.
    const QModelIndex index = dirModel->index(m_openFolder);
    if (!index.isValid())
        return;
    dirDir->setCurrentIndex(index);
    dirDir->expand(index);
    // Opens every folder above it, too.
    dirDir->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The tree has its size only now; the open folder is brought into view once it has.
    QTimer::singleShot(0, this, [this] {
        // Skipped when the admin has already moved to another folder, so the selection is not
        // pulled back.
        if (dirModel->filePath(dirDir->currentIndex()) == m_openFolder)
            showOpenFolder();
    });
}

QString SettingsDialog::chosenDirectory() const
{
    const QModelIndex current = dirDir->currentIndex();
    // The tree's current row wins; m_openFolder stands in while the tree has none.
    QString path = current.isValid() ? dirModel->filePath(current) : m_openFolder;
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

void SettingsDialog::cmdOK_Click()
{
    Settings &s = m_settings;
    double port = 0;
    int localPort = s.LocalPort;
    // Text that is no number keeps the stored port without a message. A number outside the range,
    // such as 40000, stops OK here with nothing stored and the dialog still open.
    const bool portNumeric = Numbers::numeric(txtLocalPort->text(), &port);
    if (portNumeric && !Numbers::roundedWhole(port, LowestPort, HighestPort, &localPort)) {
        m_dialogs.message(QStringLiteral("Local port (base) needs a whole number from ") + QString::number(LowestPort)
                          + QStringLiteral(" to ") + QString::number(HighestPort) + u'.');
        txtLocalPort->setFocus();
        return;
    }

    // Stored before the directory is settled, so these choices hold even if the new directory is
    // refused or declined.
    s.SaveLog = chkLog->isChecked();
    s.LogBrief = optBrief->isChecked();
    s.SaveHistory = chkHistory->isChecked();
    const QString chosen = chosenDirectory();
    QString refusal;
    // Compared as text, so FileLoc has to be kept with its trailing slash as well, or the same
    // folder would count as a change.
    if (chosen != s.FileLoc) {
        refusal = WorkFolder::refusal(chosen);
        // Asked before the question: its files would fail later, mid-run, and end the process.
        if (refusal.isEmpty() && !canWriteIn(chosen))
            refusal = QStringLiteral("Brimvale cannot write its files in ") + chosen + u'.';
    }
    // A refused directory does not stop OK: the old one stays and finishOK still stores the rest.
    if (!refusal.isEmpty()) {
        m_dialogs.message(refusal + QStringLiteral("\r\n\r\nThe directory (") + s.FileLoc
                          + QStringLiteral(") was not changed."));
    } else if (chosen != s.FileLoc) {
        // The rest once the question is answered; the box keeps this window from closing meanwhile.
        m_dialogs.ask(QStringLiteral("Are you sure you want to change the directory to ") + chosen + u'?',
                      [this, self = QPointer<SettingsDialog>(this), chosen, portNumeric, localPort](bool yes) {
                          // The answer may come after the dialog is destroyed; the guarded pointer
                          // is then null and no member may be touched.
                          if (!self)
                              return;
                          Settings &s = m_settings;
                          if (yes)
                              s.FileLoc = chosen;
                          else
                              m_dialogs.message(QStringLiteral("The directory (") + s.FileLoc
                                                + QStringLiteral(") was not changed."));
                          // Yes and no both finish OK; the answer decides only about the
                          // directory.
                          finishOK(portNumeric, localPort);
                      });
        // The callback calls finishOK itself, so falling through would run it before the answer
        // and then again.
        return;
    }
    finishOK(portNumeric, localPort);
}

void SettingsDialog::finishOK(bool portNumeric, int localPort)
{
    Settings &s = m_settings;
    // Comes after the logging choices and any new directory are stored, so whatever it reads from
    // the settings is current.
    m_serverLog.followSwitch();

    if (portNumeric)
        s.LocalPort = localPort;
    double delay = 0;
    // Text that is no number leaves the stored delay as it was.
    if (Numbers::numeric(txtCommandDelay->text(), &delay))
        s.CommandDelay = delay;
    accept();
}
