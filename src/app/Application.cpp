/*
 * Carries the application from start-up to its loaded window and applies a hangup to the running
 * process. The start-up is one chain of coroutines: the first-run question, the stored settings, a
 * splash pause, then the load that binds the socket, sets the timers and opens the log, with stop
 * requests looked at after the waits. The load and the settings reload both push values from the
 * shared settings into the view, transport, check cycle and announcer, so a setting applied in one
 * usually needs its counterpart in the other.
 */
#include "app/Application.h"

#include "app/Operation.h"
#include "app/SettingsLife.h"
#include "core/ActivityOutput.h"
#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/MainView.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/StartupCheck.h"
#include "core/Twips.h"
#include "core/Waits.h"
#include "enforce/BanExpiry.h"
#include "enforce/CheckCycle.h"
#include "link/ServerHealth.h"
#include "link/CommandQueue.h"
#include "link/Transport.h"
#include "lists/Announcer.h"
#include "lists/ListFiles.h"
#include "log/History.h"
#include "log/ServerLog.h"
#include "state/ServerState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

namespace {

// One folder under two names (a link, "//", another letter case where the file system ignores
// case) is the same device and inode.
bool sameFolder(const QString &a, const QString &b)
{
    // stat follows links, so a link and its target compare equal. When either path cannot be read,
    // the cleaned paths are compared as text: "/a//b" and "/a/b/" still match, but a link or
    // another letter case no longer does.
    struct stat sa;
    struct stat sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return QDir::cleanPath(a) == QDir::cleanPath(b);
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

Application::Application(Settings &settings, SettingsStore &store, SettingsLife &settingsLife, ListFiles &lists,
                         BanExpiry &banExpiry, History &history, ServerState &server, const ServerHealth &health,
                         Operation &operation, CheckCycle &check, Announcer &announcer,
                         CommandQueue &queue, Transport &transport, Waits &waits, ActivityOutput &output, ServerLog &log,
                         ErrorLog &errors, const ViewSlot &view, Dialogs &dialogs, const Clock &clock)
    : m_settings(settings), m_store(store), m_settingsLife(settingsLife), m_lists(lists), m_banExpiry(banExpiry),
      m_history(history), m_server(server), m_health(health), m_operation(operation),
      m_check(check), m_announcer(announcer), m_queue(queue), m_transport(transport), m_waits(waits),
      m_output(output), m_log(log), m_errors(errors), m_view(view), m_dialogs(dialogs), m_clock(clock)
{
}

// The totals come from the history at the moment of the call; the view keeps showing the old text
// until this is called again.
void Application::showActionCounts()
{
    m_view->setActionCounts(QStringLiteral("Since start: ") + QString::number(m_history.kicks())
                            + QStringLiteral(" kicked, ") + QString::number(m_history.bans()) + QStringLiteral(" banned"));
}

void Application::setCommandLine(const QStringList &arguments)
{
    m_commandLine = arguments.join(u' ').trimmed().toLower();
}

bool Application::automaticStart() const
{
    // The whole joined line is compared, so the switch counts only when it is the sole argument:
    // "-A" becomes "-a" and matches, while "-a" followed by "x" becomes "-a x" and does not.
    return m_commandLine == "-a" || m_commandLine == "/a";
}

void Application::Main() { m_jobs.start(startUp()); }

Task<> Application::startUp()
{
    m_view->showSplash();
    // This has to come before the settings are loaded, because a takeover stores the previous
    // version's settings under the current name and the load below then reads them.
    const bool tookOver = co_await firstRun();
    // A refused folder: the process ends once its message is closed.
    if (!tookOver || !m_settingsLife.LoadSettings(QString::fromLatin1(SettingsStore::CurrentApp))) {
        m_view->closeSplash();
        co_return;
    }
    co_await m_waits.WaitSecs(1.5);
    m_view->closeSplash();
    // A stop asked for during start-up (SIGTERM while it waited) ends it here.
    if (m_waits.closing()) {
        // The callback is optional, and calling an empty std::function would throw.
        if (startupAbandoned)
            startupAbandoned();
        co_return;
    }
    co_await load();
    // load() returns normally both when a stop cut it short and when it caught a fault. Only the
    // stop is told apart here; after a fault the main window is still shown.
    if (m_waits.stopPending() || m_waits.closing()) {
        if (startupAbandoned)
            startupAbandoned();
        co_return;
    }
    m_view->showMainWindow();
    if (startupDone)
        startupDone();
}

void Application::Form_Load() { m_jobs.start(load()); }

Task<> Application::load()
{
    Settings &s = m_settings;
    MainView &view = *m_view;
    try {
        view.restoreWindow(Twips::storedWindow(s, view.dotsPerInch()));
        m_queue.forgetWaitingReply();
        m_transport.setServerPort(QString::number(s.Port));
        view.showConnection(s.Host, m_transport.serverPort(), s.Pwd, s.Voice);
        view.setServerHealth(m_health.shortText(), m_health.trouble());
        showActionCounts();
        m_server.prevmap.clear();
        s.WinState = view.windowState();
        // A port that cannot be bound jumps to the catch below: the timers are not set, the log is
        // not opened and m_loaded stays false.
        if (!m_transport.bind(s.LocalPort))
            throw Fault(Fault::PathFileAccessError,
                        QStringLiteral("Address in use: local port %1 could not be bound").arg(s.LocalPort),
                        QStringLiteral("Form_Load"));
        m_queue.clear();
        m_transport.strLastCmd.clear();
        m_operation.bRunning = false;
        m_settingsLife.chkSettings = s.SaveSettings;
        view.showSaveSettings(m_settingsLife.chkSettings);
        // Sets the chkTray member that the next line passes on, so the two calls keep this order.
        chkTray_Click(s.SysTray);
        view.showTrayOnMinimise(chkTray);
        // The floor is written into the settings themselves, so the timer and the log line below
        // show the same number: 3000 becomes 5000, 7000 stays.
        if (s.CheckInt < 5000)
            s.CheckInt = 5000;
        m_check.setCheckInterval(s.CheckInt);
        m_transport.forgetReply();
        m_announcer.restartAnnouncing(s.intAnnouce == 1);
        m_log.bLogOpen = false;
        m_log.followSwitch();
        m_log.note(QStringLiteral("Application started successfully\r\n...check interval ") + QString::number(s.CheckInt)
                   + "\r\n...announce interval " + QString::number(s.lngAnnounce) + "\r\n...command line '"
                   + m_commandLine + u'\'');
        // After the log opens, so that what is skipped in the side file is told there.
        co_await m_banExpiry.startUp(m_clock.now());
        // A stop while the bans that ended were lifted ends the start-up here (the signal may be
        // seen before its handler has run).
        if (m_waits.stopPending() || m_waits.closing()) {
            // The closing line is written only if followSwitch left a log open.
            if (m_log.bLogOpen) {
                m_log.WriteServerLog(QStringLiteral("Shutting down and closing log."), false);
                m_log.CloseServerLog();
            }
            co_return;
        }
        // Set ahead of the automatic start, which can wait: a close arriving during that wait
        // already finds the application loaded.
        m_loaded = true;
        if (automaticStart()) {
            m_output.append(QStringLiteral("Automatic Startup\r\n"));
            co_await m_operation.startOrStop();
            m_log.note(QStringLiteral("Automatically starting TK check"));
        }
    } catch (...) {
        // Every exception ends here, so none reaches startUp() or the job started by Form_Load().
        m_errors.LogError(Fault::current(QStringLiteral("Form_Load")), true,
                                 QStringLiteral("Error initializing application"));
    }
}

void Application::reopenLogsAndReloadLists()
{
    // The logs are reopened first so that the hangup's own line lands in the new file. The
    // settings come last, since reloading them may stop and restart operation.
    m_log.reopen();
    m_lists.loadAll();
    const QString line = QStringLiteral("Hangup: logs reopened, list files reloaded.");
    m_output.append(line + QStringLiteral("\r\n"));
    m_log.note(line, true);
    reloadSettings();
}

void Application::tell(const QString &line)
{
    m_output.append(line + QStringLiteral("\r\n"));
    if (m_log.bLogOpen)
        m_log.WriteServerLog(line, true);
}

void Application::reloadSettings()
{
    // An unchanged file leaves a running operation undisturbed.
    if (!m_store.changedOnDisk())
        return;
    // The Options dialog's rule: stop, change, start.
    const bool wasRunning = m_operation.bRunning;
    // The same click stops and starts, so the earlier state is remembered and the second click at
    // the end is made only if this one was.
    if (wasRunning)
        m_operation.cmdStart_Click();
    // Both sides are compared before anything is assigned or adjusted. The keys held back for the
    // next start are therefore still reported, and a CheckInt raised to the floor below is not
    // reported as a change.
    const Settings before = m_settingsLife.storedForm();
    Settings next = m_store.read(QString::fromLatin1(SettingsStore::CurrentApp));
    const QStringList changed = SettingsStore::changedKeys(before, next);
    Settings &s = m_settings;
    // The working folder and the local port belong to the running process; the window's size
    // to the window: they take effect at the next start.
    const QStringList atStart{QStringLiteral("FileLoc"), QStringLiteral("LocalPort"), QStringLiteral("WinWidth"),
                              QStringLiteral("WinHeight"), QStringLiteral("WinState")};
    // The running values are put back into the new set, so the assignment below leaves these five
    // as they are.
    next.FileLoc = s.FileLoc;
    next.LocalPort = s.LocalPort;
    next.WinWidth = s.WinWidth;
    next.WinHeight = s.WinHeight;
    next.WinState = s.WinState;
    s = next;
    if (s.CheckInt < 5000)
        s.CheckInt = 5000;
    m_check.setCheckInterval(s.CheckInt);
    m_transport.setServerPort(QString::number(s.Port));
    m_transport.resolveHost();
    m_view->showConnection(s.Host, m_transport.serverPort(), s.Pwd, s.Voice);
    m_settingsLife.chkSettings = s.SaveSettings;
    m_view->showSaveSettings(m_settingsLife.chkSettings);
    chkTray_Click(s.SysTray);
    m_view->showTrayOnMinimise(chkTray);
    m_announcer.restartAnnouncing(s.intAnnouce == 1);
    m_log.followSwitch();
    // A held-back key appears in both parts of the line: with only LocalPort changed it reads
    // "changed: LocalPort. At the next start: LocalPort."
    QStringList later;
    for (const QString &key : changed)
        if (atStart.contains(key))
            later << key;
    QString line = changed.isEmpty() ? QStringLiteral("Hangup: settings file reloaded, no setting changed.")
                                     : QStringLiteral("Hangup: settings reloaded, changed: ") + changed.join(QStringLiteral(", "))
                                           + u'.';
    if (!later.isEmpty())
        line += QStringLiteral(" At the next start: ") + later.join(QStringLiteral(", ")) + u'.';
    tell(line);
    if (wasRunning)
        m_operation.cmdStart_Click();
}

void Application::FirstRun() { m_jobs.start(firstRun()); }

Task<bool> Application::firstRun()
{
    const SettingsStore &store = m_store;
    // A RunBefore that is missing or is not a number counts as 0, that is, as a first start.
    int runBefore = 0;
    if (!SettingsStore::parseInt(
            store.readText(QString::fromLatin1(SettingsStore::CurrentApp), QStringLiteral("RunBefore"), QStringLiteral("0")),
            &runBefore))
        runBefore = 0;
    if (runBefore != 0)
        co_return true;
    const QString oldFileLoc =
        store.readText(QString::fromLatin1(SettingsStore::PreviousApp), QStringLiteral("FileLoc"), QString());
    // No stored folder under the previous name means there is nothing to take over, and no
    // question is asked.
    if (oldFileLoc.isEmpty())
        co_return true;
    const bool yes =
        co_await asked(m_dialogs, QStringLiteral("Would you like to copy your settings for the previous version of Brimvale?"));
    if (!yes)
        co_return true;
    // Without its folder there are no lists to take over; the settings still come, and
    // RunBefore is stored, so the question is not asked again at every start.
    const QString oldDir = m_settingsLife.workingDirectory(oldFileLoc);
    // Looked up once, before m_settings changes, because the answer also decides at the end
    // whether there are lists to write.
    const bool oldListsThere = QFileInfo(oldDir).isDir();
    if (oldListsThere) {
        if (!m_settingsLife.LoadSettings(QString::fromLatin1(SettingsStore::PreviousApp)))
            co_return false;
    } else {
        m_settings = store.read(QString::fromLatin1(SettingsStore::PreviousApp));
        m_dialogs.message(QStringLiteral("The lists of the previous version were not copied: its directory (")
                          + oldFileLoc + QStringLiteral(") was not found."));
    }
    // The order matters: the old folder has been used by now, and FileLoc must point to the new
    // default before storing, or the old folder would be saved as the current one.
    m_settings.FileLoc = m_settingsLife.defaultFileLoc();
    m_settingsLife.StoreSettings(true);
    // When both paths lead to one folder, the lists are already in place and are not rewritten.
    if (oldListsThere && !sameFolder(oldDir, m_settings.FileLoc))
        m_lists.rewriteAllLists();
    co_return true;
}

// Also called by load() and reloadSettings() with the stored value, which keeps the box, the
// setting and the view's tray state equal.
void Application::chkTray_Click(bool ticked)
{
    chkTray = ticked;
    m_settings.SysTray = ticked;
    m_view->setTrayActive(ticked);
}

void Application::chkSettings_Click(bool ticked) { m_settingsLife.chkSettings_Click(ticked); }
