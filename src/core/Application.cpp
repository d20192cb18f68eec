#include "core/Application.h"

#include "core/Dialogs.h"
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Fault.h"
#include "core/MainView.h"
#include "core/WorkFolder.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

// One folder under two names (a link, "//", another letter case where the file system ignores
// case) is the same device and inode.
bool sameFolder(const QString &a, const QString &b)
{
    struct stat sa;
    struct stat sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return QDir::cleanPath(a) == QDir::cleanPath(b);
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

Application::Application(Engine &engine) : m_engine(engine)
{
    QObject::connect(&timKickcheck, &QTimer::timeout, &m_engine, [this] { m_engine.check.timKickcheck_Timer(); });
    QObject::connect(&timProgress, &QTimer::timeout, &m_engine, [this] { m_engine.check.timProgress_Timer(); });
    QObject::connect(&timAnnounce, &QTimer::timeout, &m_engine, [this] { m_engine.announcer.timAnnounce_Timer(); });
}

void Application::setCommandLine(const QStringList &arguments)
{
    m_commandLine = arguments.join(u' ').trimmed().toLower();
}

bool Application::automaticStart() const
{
    return m_commandLine == "-a" || m_commandLine == "/a";
}

void Application::Main()
{
    m_engine.view().showSplash();
    FirstRun();
    LoadSettings(QString::fromLatin1(SettingsStore::CurrentApp));
    m_engine.WaitSecs(1.5);
    m_engine.view().closeSplash();
    // A stop asked for during start-up (SIGTERM inside one of its waits) ends it here.
    if (m_engine.closing())
        return;
    Form_Load();
    if (m_engine.closing())
        return;
    m_engine.view().showMainWindow();
}

void Application::Form_Load()
{
    Settings &s = m_engine.settings;
    MainView &view = m_engine.view();
    try {
        view.restoreWindow(s.WinWidth, s.WinHeight, s.WinState);
        m_engine.queue.bWaitReply = false;
        m_engine.txtPort = QString::number(s.Port);
        view.showConnection(s.Host, m_engine.txtPort, s.Pwd, s.Voice);
        view.setServerHealth(m_engine.health.shortText(), m_engine.health.trouble());
        m_engine.showActionCounts();
        m_engine.server.prevmap.clear();
        s.WinState = view.windowState();
        if (!m_engine.transport.bind(s.LocalPort))
            throw Fault(Fault::PathFileAccessError,
                        QStringLiteral("Address in use: local port %1 could not be bound").arg(s.LocalPort),
                        QStringLiteral("Form_Load"));
        m_engine.queue.intQueueTop = -1;
        m_engine.transport.strLastCmd.clear();
        bRunning = false;
        chkSettings = s.SaveSettings;
        view.setSaveSettingsTicked(chkSettings);
        chkTray_Click(s.SysTray);
        view.setTrayTicked(chkTray);
        if (s.CheckInt < 5000)
            s.CheckInt = 5000;
        timKickcheck.setInterval(s.CheckInt);
        timKickcheck.setTimerType(Qt::PreciseTimer);
        timKickcheck.stop();
        timProgress.setInterval(1000);
        timProgress.stop();
        m_engine.transport.bGotReply = false;
        m_engine.announcer.Announce_Timer_Control(s.intAnnouce == 1 ? QStringLiteral("ON") : QStringLiteral("OFF"));
        m_engine.serverLog.bLogOpen = false;
        if (s.SaveLog) {
            m_engine.serverLog.OpenServerLog();
            m_engine.serverLog.WriteServerLog(QStringLiteral("Application started successfully\r\n...check interval ")
                                                  + QString::number(s.CheckInt) + "\r\n...announce interval "
                                                  + QString::number(s.lngAnnounce) + "\r\n...command line '"
                                                  + m_commandLine + u'\'',
                                              false);
        }
        // After the log opens, so that what is skipped in the side file is told there.
        m_engine.banExpiry.load(m_engine.clock().now());
        m_loaded = true;
        if (automaticStart()) {
            m_engine.output.append(QStringLiteral("Automatic Startup\r\n"));
            cmdStart_Click();
            if (s.SaveLog)
                m_engine.serverLog.WriteServerLog(QStringLiteral("Automatically starting TK check"), false);
        }
    } catch (...) {
        m_engine.errors.LogError(Fault::current(QStringLiteral("Form_Load")), true,
                                 QStringLiteral("Error initializing application"));
    }
}

void Application::cmdStart_Click()
{
    Settings &s = m_engine.settings;
    MainView &view = m_engine.view();
    if (bRunning) {
        timKickcheck.stop();
        timProgress.stop();
        intProgress = 0;
        view.setProgressValue(view.progressMinimum());
        view.setStartCaption(QStringLiteral("Start"));
        bRunning = false;
        if (s.SaveLog)
            m_engine.serverLog.WriteServerLog(QStringLiteral("Brimvale stopped"), true);
        view.setOptionsMenuEnabled(true);
        return;
    }
    timKickcheck.start();
    view.setProgressRange(0, static_cast<float>(timKickcheck.interval()) / 1000.0f);
    view.setProgressValue(0);
    timProgress.start();
    view.setStartCaption(QStringLiteral("Stop"));
    bRunning = true;
    if (s.SaveLog)
        m_engine.serverLog.WriteServerLog(QStringLiteral("Brimvale started"), true);
    view.setOptionsMenuEnabled(false);
    StoreSettings(chkSettings);
    cmdStatus_Click();
}

void Application::Form_Unload()
{
    if (bRunning) {
        cmdStart_Click();
        m_engine.WaitSecs(1.0);
    }
    // From here on waits return at once and nothing is sent, also by a check that is still
    // running further up inside a wait.
    m_engine.setClosing();
    if (!m_engine.transport.isClosed())
        m_engine.transport.close();
    m_engine.settings.WinState = m_engine.view().windowState();
    StoreSettings(chkSettings);
    if (m_engine.serverLog.bLogOpen) {
        m_engine.serverLog.WriteServerLog(QStringLiteral("Shutting down and closing log."), false);
        m_engine.serverLog.CloseServerLog();
    }
}

void Application::reopenLogsAndReloadLists()
{
    m_engine.serverLog.reopen();
    m_engine.lists.loadAll();
    const QString line = QStringLiteral("Hangup: logs reopened, list files reloaded.");
    m_engine.output.append(line + QStringLiteral("\r\n"));
    if (m_engine.settings.SaveLog)
        m_engine.serverLog.WriteServerLog(line, true);
}

void Application::LoadSettings(const QString &strApp)
{
    Settings &s = m_engine.settings;
    s = m_engine.store.read(strApp);
    const bool blank = s.FileLoc.trimmed().isEmpty();
    s.FileLoc = workingDirectory(s.FileLoc);
    m_defaultFileLoc = blank ? s.FileLoc : QString();
    m_engine.txtPort = QString::number(s.Port);
    m_engine.status.ResetStats();
    // Nothing is read from or written into a folder that someone else can change.
    const QString refusal = WorkFolder::refusal(s.FileLoc);
    if (!refusal.isEmpty()) {
        m_engine.dialogs().message(refusal);
        m_engine.setClosing();
        m_engine.endProcess(1);
        return;
    }
    m_engine.lists.loadAll();
    m_engine.history.loadLatest();
}

void Application::StoreSettings(bool bAll)
{
    // A blank FileLoc stays blank: the folder it stands for depends on where and how the
    // program runs (XDG_DATA_HOME, a service instance), so the resolved path is not frozen.
    if (!m_defaultFileLoc.isEmpty() && m_engine.settings.FileLoc == m_defaultFileLoc) {
        Settings stored = m_engine.settings;
        stored.FileLoc.clear();
        m_engine.store.write(stored, bAll);
        return;
    }
    m_engine.store.write(m_engine.settings, bAll);
}

void Application::FirstRun()
{
    const SettingsStore &store = m_engine.store;
    int runBefore = 0;
    if (!SettingsStore::parseInt(
            store.readText(QString::fromLatin1(SettingsStore::CurrentApp), QStringLiteral("RunBefore"), QStringLiteral("0")),
            &runBefore))
        runBefore = 0;
    if (runBefore != 0)
        return;
    const QString oldFileLoc =
        store.readText(QString::fromLatin1(SettingsStore::PreviousApp), QStringLiteral("FileLoc"), QString());
    if (oldFileLoc.isEmpty())
        return;
    if (!m_engine.dialogs().ask(QStringLiteral("Would you like to copy your settings for the previous version of Brimvale?")))
        return;
    // Without its folder there are no lists to take over; the settings still come, and
    // RunBefore is stored, so the question is not asked again at every start.
    const QString oldDir = workingDirectory(oldFileLoc);
    const bool oldListsThere = QFileInfo(oldDir).isDir();
    if (oldListsThere) {
        LoadSettings(QString::fromLatin1(SettingsStore::PreviousApp));
    } else {
        m_engine.settings = store.read(QString::fromLatin1(SettingsStore::PreviousApp));
        m_engine.dialogs().message(QStringLiteral("The lists of the previous version were not copied: its directory (")
                                   + oldFileLoc + QStringLiteral(") was not found."));
    }
    m_engine.settings.FileLoc = m_engine.defaultFileLoc();
    StoreSettings(true);
    if (oldListsThere && !sameFolder(oldDir, m_engine.settings.FileLoc))
        m_engine.lists.rewriteAllLists();
}

QString Application::workingDirectory(const QString &fileLoc) const
{
    if (fileLoc.trimmed().isEmpty())
        return m_engine.defaultFileLoc();
    // Every file's path is FileLoc and the name, so the separator must be there.
    return fileLoc.endsWith(u'/') ? fileLoc : fileLoc + u'/';
}

void Application::cmdStatus_Click()
{
    m_engine.status.sendStatus(QStringLiteral("status"));
}

void Application::chkTray_Click(bool ticked)
{
    chkTray = ticked;
    m_engine.settings.SysTray = ticked;
    m_engine.view().setTrayActive(ticked);
}

void Application::chkSettings_Click(bool ticked)
{
    chkSettings = ticked;
    m_engine.settings.SaveSettings = ticked;
}

void Application::txtHost_Change(const QString &text)
{
    m_engine.settings.Host = text;
    // Looked up now, in the background, so that the next send finds the address ready.
    m_engine.transport.resolveHost();
}
void Application::txtPwd_Change(const QString &text) { m_engine.settings.Pwd = text; }
void Application::txtServerName_Change(const QString &text) { m_engine.settings.Voice = text; }

void Application::txtPort_Change(const QString &text)
{
    m_engine.txtPort = text;
    // While the box holds no whole number (being edited, say) Port keeps its last value.
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (ok)
        m_engine.settings.Port = port;
}
