#pragma once

#include "core/Task.h"

#include <QString>
#include <QStringList>
#include <functional>

class ActivityOutput;
class Announcer;
class BanExpiry;
class CheckCycle;
class Clock;
class CommandQueue;
class Dialogs;
class ErrorLog;
class History;
class ListFiles;
class Operation;
class ViewSlot;
class ServerHealth;
class ServerLog;
class SettingsLife;
class SettingsStore;
class Transport;
class Waits;
struct ServerState;
struct Settings;

// The spine: start-up and first run, the window's load, shutdown and the hangup's reload.
class Application
{
public:
    Application(Settings &settings, SettingsStore &store, SettingsLife &settingsLife, ListFiles &lists,
                BanExpiry &banExpiry, History &history, ServerState &server, const ServerHealth &health,
                Operation &operation, CheckCycle &check, Announcer &announcer,
                CommandQueue &queue, Transport &transport, Waits &waits, ActivityOutput &output, ServerLog &log,
                ErrorLog &errors, const ViewSlot &view, Dialogs &dialogs, const Clock &clock);

    // The arguments after the program name; kept trimmed and in lower case.
    void setCommandLine(const QStringList &arguments);
    const QString &commandLine() const { return m_commandLine; }
    bool automaticStart() const;

    // The start-up: splash, first run, settings, the window. Started here; it goes on from the
    // event loop where it waits (a question, the splash's time).
    void Main();
    Task<> startUp();
    // Called when the start-up ends without a window because a stop or the close came: whoever
    // runs the event loop ends it (before the loop runs, main sees closing() itself).
    std::function<void()> startupAbandoned;
    // Called when the start-up has shown the window (or, without one, is over): what waited for
    // the end of start-up (a hangup that came meanwhile) runs now.
    std::function<void()> startupDone;
    // The window's load: settings shown, the socket bound, the timers set, the log opened; with
    // "-a" operation starts and its first status is read. load() is the same for a caller that
    // waits for it.
    void Form_Load();
    Task<> load();
    // A hangup (SIGHUP, as log rotators and service managers send it): the logs are reopened,
    // a moved one started anew in place, the six list files are read again, and the settings
    // store when its file changed on disk since Brimvale read or wrote it (see reloadSettings).
    void reopenLogsAndReloadLists();
    // Form_Load has got as far as the automatic start: from here a close runs Form_Unload.
    bool loaded() const { return m_loaded; }

    // Offers to take over the previous version's settings and lists (asked once, on the first
    // start). firstRun() is the same for a caller that waits for the answer; false when the
    // previous version's folder was refused.
    void FirstRun();
    Task<bool> firstRun();
    // The kicks and bans since start, in the main window.
    void showActionCounts();

    void chkTray_Click(bool ticked);
    void chkSettings_Click(bool ticked);

    bool chkTray = false;     // the "Minimize to Tray" box

    // The store read again when it changed on disk: operation stopped, the settings taken, and
    // started again, with one line naming the keys that changed. FileLoc, LocalPort and the
    // window's size and state wait for the next start.
    void reloadSettings();

private:
    // One line in the activity box and the server log.
    void tell(const QString &line);

    Settings &m_settings;
    SettingsStore &m_store;
    SettingsLife &m_settingsLife;
    ListFiles &m_lists;
    BanExpiry &m_banExpiry;
    History &m_history;
    ServerState &m_server;
    const ServerHealth &m_health;
    Operation &m_operation;
    CheckCycle &m_check;
    Announcer &m_announcer;
    CommandQueue &m_queue;
    Transport &m_transport;
    Waits &m_waits;
    ActivityOutput &m_output;
    ServerLog &m_log;
    ErrorLog &m_errors;
    const ViewSlot &m_view;
    Dialogs &m_dialogs;
    const Clock &m_clock;
    QString m_commandLine;
    bool m_loaded = false; // Form_Load has run
    TaskScope m_jobs; // the start-up and the close; last, so they end first
};
