#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>

class Engine;

// The spine: start-up, the settings' load and store, Start/Stop, the three timers, shutdown.
class Application
{
public:
    explicit Application(Engine &engine);

    // The arguments after the program name; kept trimmed and in lower case.
    void setCommandLine(const QStringList &arguments);
    const QString &commandLine() const { return m_commandLine; }
    bool automaticStart() const;

    void Main();
    void Form_Load();
    void cmdStart_Click();
    void Form_Unload();
    // A hangup (SIGHUP, as log rotators and service managers send it): the logs are reopened,
    // a moved one started anew in place, and the six list files are read again.
    void reopenLogsAndReloadLists();
    // Form_Load has got as far as the automatic start: from here a close runs Form_Unload.
    bool loaded() const { return m_loaded; }

    void LoadSettings(const QString &strApp);
    void StoreSettings(bool bAll);
    void FirstRun();
    // FileLoc as the files are found under it: blank is the default directory, and it ends
    // with a separator.
    QString workingDirectory(const QString &fileLoc) const;

    void cmdStatus_Click();
    void chkTray_Click(bool ticked);
    void chkSettings_Click(bool ticked);
    // The four connection boxes, as typed.
    void txtHost_Change(const QString &text);
    void txtPort_Change(const QString &text);
    void txtPwd_Change(const QString &text);
    void txtServerName_Change(const QString &text);

    bool bRunning = false;
    int intProgress = 0;
    bool chkSettings = false; // the "Save Settings" box
    bool chkTray = false;     // the "Minimize to Tray" box

    QTimer timKickcheck;
    QTimer timProgress;
    QTimer timAnnounce;

private:
    Engine &m_engine;
    QString m_commandLine;
    bool m_loaded = false; // Form_Load has run
    QString m_defaultFileLoc; // what a blank FileLoc stood for at the last load
};
