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
// handed the presenter and the few parts it shows (windowParts); the dialogs still reach the
// logic through it (and use it as the context of what outlives them).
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

    void setClosing() { waits.setClosing(); }
    bool closing() const { return waits.closing(); }
    void requestStop() { waits.requestStop(); }
    bool stopPending() const { return waits.stopPending(); }
    void setStopWakeFd(int fd) { waits.setStopWakeFd(fd); }

    // The end of the process after a fault: open files are closed, nothing is stored.
    void endProcess(int code);
    // One line on standard error (or where the environment says), whatever SaveLog says.
    void printLine(const QString &line) const { m_env.printLine(line); }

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

public:
    // In the order they are built: each is built from those above it.
    Settings settings;
    SettingsStore store;
    ActivityOutput output;
    Stats stats;
    ServerState server;
    Waits waits;
    ProcessEnd processEnd;
    ErrorLog errors;
    ServerLog serverLog;
    History history;
    ServerHealth health;
    Transport transport;
    CommandQueue queue;
    RosterMerge merge;
    StatusParser parser;
    StatusRequest status;
    StatusFile statusFile;
    HealthReport healthReport;
    ListFiles lists;
    MessageVariables variables;
    Announcer announcer;
    BanExpiry banExpiry;
    ListEditing listEditing;
    BanWriter banWriter;
    BanAction bans;
    KickOutcome kickOutcomes;
    KickAction kicks;
    RuleTable rules;
    ListUpkeep listUpkeep;
    ForceKick forceKick;
    CheckRun checkRun;
    CheckCycle check;
    AdminActions admin;
    ConsoleCommand console;
    SettingsLife settingsLife;
    Operation operation;
    // The start-up: the first run's take-over, the settings put in force, the window's load,
    // the splash and the main window; the hangup's reload.
    FirstRun firstRun;
    SettingsInForce settingsInForce;
    LoadPreparation loadPreparation;
    WindowLoad windowLoad;
    StartUp startUp;
    HangupReload hangupReload;
    Shutdown shutdown;
    // What the window's controls do and what it shows of the roster.
    WindowPresenter presenter;
    // The players database, fed by every accepted full scan and the history; the alias alerts.
    PlayerStore players;
    AliasWatch aliases;
    // The status page: listening from the moment the settings are loaded, when WebPort says so.
    StatusData statusData;
    StatusPage statusPage;
    // Word when something happens; last, as it listens to those above and is taken down first.
    Notifier notifier;
};
