#pragma once

#include "app/FirstRun.h"
#include "app/HangupReload.h"
#include "app/LoadPreparation.h"
#include "app/Operation.h"
#include "app/Shutdown.h"
#include "app/ProcessEnd.h"
#include "app/WindowParts.h"
#include "app/WindowPresenter.h"
#include "app/SettingsInForce.h"
#include "app/SettingsLife.h"
#include "app/StartUp.h"
#include "app/WindowLoad.h"
#include "core/ActivityOutput.h"
#include "core/Dialogs.h"
#include "core/ErrorLog.h"
#include "core/MainView.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/Stats.h"
#include "core/Waits.h"
#include "enforce/AdminActions.h"
#include "enforce/BanAction.h"
#include "enforce/BanExpiry.h"
#include "enforce/BanWriter.h"
#include "enforce/ForceKick.h"
#include "enforce/CheckCycle.h"
#include "enforce/CheckRun.h"
#include "enforce/ConsoleCommand.h"
#include "enforce/KickAction.h"
#include "enforce/KickOutcome.h"
#include "enforce/ListUpkeep.h"
#include "enforce/RuleTable.h"
#include "link/CommandQueue.h"
#include "link/HostLookup.h"
#include "link/ServerHealth.h"
#include "link/Transport.h"
#include "lists/Announcer.h"
#include "lists/ListEditing.h"
#include "lists/ListFiles.h"
#include "lists/MessageVariables.h"
#include "log/History.h"
#include "log/ServerLog.h"
#include "notify/Notifier.h"
#include "players/AliasWatch.h"
#include "players/PlayerStore.h"
#include "state/HealthReport.h"
#include "state/RosterMerge.h"
#include "state/ServerState.h"
#include "state/StatusRequest.h"
#include "state/StatusFile.h"
#include "state/StatusParser.h"
#include "web/StatusData.h"
#include "web/StatusPage.h"

#include <QObject>
#include <functional>
#include <memory>

class Clock;
class HostLookup;
class WaitTimer;

// The composition root: builds every part of the logic once, hands each the few others it
// uses, and owns them for the whole run. The one place that knows all of them; the window is
// handed the presenter and the few parts it shows (windowParts); the mains reach the parts
// they start through its accessors.
class Assembly : public QObject
{
    Q_OBJECT
public:
    struct Environment
    {
        Clock *clock = nullptr;     // the system clock when not given
        Dialogs *dialogs = nullptr; // answers nothing when not given
        MainView *view = nullptr;   // a view that shows nothing when not given
        QString configDir;          // where brimvale12.ini lives
        QString exeDir;             // the directory of the executable
        QString dataDir;            // the per-user data directory, for an installed program
        std::function<void(int)> endProcess; // ends the process; tests record it instead
        // One line for whoever runs the program unattended; standard error when not given.
        std::function<void(const QString &)> printLine;
        WaitTimer *waitTimer = nullptr;   // the waits time out on a monotonic timer when not given
        HostLookup *hostLookup = nullptr; // the system's resolver when not given
    };

    explicit Assembly(Environment env);
    ~Assembly() override;

    Clock &clock() const { return *m_clock; }
    Dialogs &dialogs() const { return *m_dialogs; }
    MainView &view() const { return *m_view; }
    // nullptr: a view that shows nothing.
    void setView(MainView *view) { m_view.set(view); }
    // What the main window is handed.
    WindowParts windowParts();
    const Environment &environment() const { return m_env; }

    void setClosing() { m_waits.setClosing(); }
    bool closing() const { return m_waits.closing(); }
    void requestStop() { m_waits.requestStop(); }
    bool stopPending() const { return m_waits.stopPending(); }
    void setStopWakeFd(int fd) { m_waits.setStopWakeFd(fd); }
    void setStopRaised(const volatile std::sig_atomic_t *raised) { m_waits.setStopRaised(raised); }

    // The end of the process after a fault: open files are closed, nothing is stored.
    void endProcess(int code);
    // One line on standard error (or where the environment says), whatever SaveLog says.
    void printLine(const QString &line) const { m_env.printLine(line); }

    // The parts the mains, the tests and the benchmarks reach; what is built only to be handed
    // to others stays inside.
    Settings &settings() { return m_settings; }
    SettingsStore &store() { return m_store; }
    const SettingsStore &store() const { return m_store; }
    ActivityOutput &output() { return m_output; }
    Stats &stats() { return m_stats; }
    ServerState &server() { return m_server; }
    Waits &waits() { return m_waits; }
    ErrorLog &errors() { return m_errors; }
    ServerLog &serverLog() { return m_serverLog; }
    History &history() { return m_history; }
    ServerHealth &health() { return m_health; }
    Transport &transport() { return m_transport; }
    CommandQueue &queue() { return m_queue; }
    RosterMerge &merge() { return m_merge; }
    StatusParser &parser() { return m_parser; }
    StatusRequest &status() { return m_status; }
    StatusFile &statusFile() { return m_statusFile; }
    HealthReport &healthReport() { return m_healthReport; }
    ListFiles &lists() { return m_lists; }
    MessageVariables &variables() { return m_variables; }
    Announcer &announcer() { return m_announcer; }
    BanExpiry &banExpiry() { return m_banExpiry; }
    ListEditing &listEditing() { return m_listEditing; }
    BanAction &bans() { return m_bans; }
    KickAction &kicks() { return m_kicks; }
    RuleTable &rules() { return m_rules; }
    CheckCycle &check() { return m_check; }
    AdminActions &admin() { return m_admin; }
    ConsoleCommand &console() { return m_console; }
    SettingsLife &settingsLife() { return m_settingsLife; }
    Operation &operation() { return m_operation; }
    FirstRun &firstRun() { return m_firstRun; }
    WindowLoad &windowLoad() { return m_windowLoad; }
    StartUp &startUp() { return m_startUp; }
    HangupReload &hangupReload() { return m_hangupReload; }
    Shutdown &shutdown() { return m_shutdown; }
    WindowPresenter &presenter() { return m_presenter; }
    PlayerStore &players() { return m_players; }
    AliasWatch &aliases() { return m_aliases; }
    StatusData &statusData() { return m_statusData; }
    StatusPage &statusPage() { return m_statusPage; }
    Notifier &notifier() { return m_notifier; }

private:
    class SilentDialogs : public Dialogs
    {
    public:
        void message(const QString &, std::function<void()> closed) override
        {
            if (closed)
                closed();
        }
        void ask(const QString &, std::function<void(bool)> answered) override
        {
            if (answered)
                answered(false);
        }
    };

    Environment m_env;
    std::unique_ptr<Clock> m_ownClock;
    Clock *m_clock = nullptr;
    SilentDialogs m_silentDialogs;
    SystemHostLookup m_systemLookup;
    Dialogs *m_dialogs = nullptr;
    ViewSlot m_view;

    // In the order they are built: each is built from those above it.
    Settings m_settings;
    SettingsStore m_store;
    ActivityOutput m_output;
    Stats m_stats;
    ServerState m_server;
    Waits m_waits;
    ProcessEnd m_processEnd;
    ErrorLog m_errors;
    ServerLog m_serverLog;
    History m_history;
    ServerHealth m_health;
    Transport m_transport;
    CommandQueue m_queue;
    RosterMerge m_merge;
    StatusParser m_parser;
    StatusRequest m_status;
    StatusFile m_statusFile;
    HealthReport m_healthReport;
    ListFiles m_lists;
    MessageVariables m_variables;
    Announcer m_announcer;
    BanExpiry m_banExpiry;
    ListEditing m_listEditing;
    BanWriter m_banWriter;
    BanAction m_bans;
    KickOutcome m_kickOutcomes;
    KickAction m_kicks;
    RuleTable m_rules;
    ListUpkeep m_listUpkeep;
    ForceKick m_forceKick;
    CheckRun m_checkRun;
    CheckCycle m_check;
    AdminActions m_admin;
    ConsoleCommand m_console;
    SettingsLife m_settingsLife;
    Operation m_operation;
    // The start-up: the first run's take-over, the settings put in force, the window's load,
    // the splash and the main window; the hangup's reload.
    FirstRun m_firstRun;
    SettingsInForce m_settingsInForce;
    LoadPreparation m_loadPreparation;
    WindowLoad m_windowLoad;
    StartUp m_startUp;
    HangupReload m_hangupReload;
    Shutdown m_shutdown;
    // What the window's controls do and what it shows of the roster.
    WindowPresenter m_presenter;
    // The players database, fed by every accepted full scan and the history; the alias alerts.
    PlayerStore m_players;
    AliasWatch m_aliases;
    // The status page: listening from the moment the settings are loaded, when WebPort says so.
    StatusData m_statusData;
    StatusPage m_statusPage;
    // Word when something happens; last, as it listens to those above and is taken down first.
    Notifier m_notifier;
};
