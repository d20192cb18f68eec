#pragma once

#include <QDialog>

class Dialogs;
class ServerLog;
struct Settings;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

// Options > Settings: the server log, the local port, the command delay and the working directory.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    SettingsDialog(Settings &settings, ServerLog &serverLog, Dialogs &dialogs, QWidget *parent = nullptr);

    // The directory "OK" would choose, with its trailing separator.
    QString chosenDirectory() const;

    QCheckBox *chkLog = nullptr;
    QCheckBox *chkHistory = nullptr; // SaveHistory, whatever SaveLog says
    QRadioButton *optBrief = nullptr;
    QRadioButton *optVerbose = nullptr;
    QLineEdit *txtLocalPort = nullptr;
    QLineEdit *txtCommandDelay = nullptr;
    QLabel *lblDirPath = nullptr;
    QTreeView *dirDir = nullptr;
    QFileSystemModel *dirModel = nullptr;
    QComboBox *drvDrive = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void applyLoggingRule();
    void openFolder(const QString &fileLoc);
    // Selects the open folder and brings it into view, the folders above it opened.
    void showOpenFolder();
    void cmdOK_Click();
    // What OK does after the directory question: the log, the port, the delay, the close.
    void finishOK(bool portNumeric, int localPort);

    Settings &m_settings;
    ServerLog &m_serverLog;
    Dialogs &m_dialogs;
    QString m_openFolder;
};
