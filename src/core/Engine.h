#pragma once

#include "core/ActivityOutput.h"
#include "core/Application.h"
#include "core/ErrorLog.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "enforce/BanAction.h"
#include "enforce/BanExpiry.h"
#include "enforce/CheckCycle.h"
#include "enforce/ImpersonatorRule.h"
#include "enforce/KickAction.h"
#include "enforce/PlayerRules.h"
#include "link/CommandQueue.h"
#include "link/ServerHealth.h"
#include "link/Transport.h"
#include "lists/Announcer.h"
#include "lists/ListFiles.h"
#include "lists/MessageVariables.h"
#include "log/History.h"
#include "log/ServerLog.h"
#include "state/RosterMerge.h"
#include "state/ServerState.h"
#include "state/StatusCycle.h"
#include "state/StatusFile.h"
#include "state/StatusParser.h"
#include "state/Stats.h"

#include <QObject>
#include <functional>
#include <memory>

class Clock;
class Dialogs;
class MainView;

// Everything that lives for the whole run, in one place: the settings, the roster, the
// statistics, the lists, the queue and the flags, with the routines that work on them.
// One thread; handlers interleave only inside WaitSecs.
class Engine : public QObject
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
    };

    explicit Engine(Environment env);
    ~Engine() override;

    Clock &clock() const { return *m_clock; }
    Dialogs &dialogs() const { return *m_dialogs; }
    MainView &view() const { return *m_view; }
    void setView(MainView *view);
    void setDialogs(Dialogs *dialogs);
    const Environment &environment() const { return m_env; }

    // Waits while pending events run inside a nested event loop; never spins.
    void WaitSecs(double dblSecs);
    // Waits without letting any event run; sleeps, never spins.
    void SpinWaitSecs(double dblSecs);

    // The end of the process after a fault: open files are closed, nothing is stored.
    void endProcess(int code);
    // Set once the window has closed: waits return at once from then on.
    void setClosing() { m_closing = true; }
    bool closing() const { return m_closing; }

    // One line on standard error (or where the environment says), whatever SaveLog says.
    void printLine(const QString &line) const { m_env.printLine(line); }
    // The kicks and bans since start, in the main window.
    void showActionCounts();

    // A stop asked for from outside (SIGTERM): every wait ends at once from then on and nothing
    // more is sent, so the close that follows is not held off by a check in progress.
    void requestStop();
    bool stopPending() const;
    // A descriptor that becomes readable when a stop is asked for (the signal handler writes to
    // it). SpinWaitSecs lets no event run, so it watches this to wake for the stop.
    void setStopWakeFd(int fd) { m_stopWakeFd = fd; }

    // The working directory used when FileLoc is blank.
    QString defaultFileLoc() const;

    // The port box as typed; Port follows it while it holds a whole number.
    QString txtPort;

    Settings settings;
    SettingsStore store;
    ActivityOutput output;
    ErrorLog errors;
    ServerLog serverLog;
    Transport transport;
    CommandQueue queue;
    ServerState server;
    Stats stats;
    StatusParser parser;
    RosterMerge merge;
    StatusCycle status;
    ListFiles lists;
    MessageVariables variables;
    Announcer announcer;
    KickAction kicks;
    PlayerRules rules;
    ImpersonatorRule impersonators;
    BanExpiry banExpiry;
    BanAction bans;
    CheckCycle check;
    Application app;

private:
    Environment m_env;
    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<Dialogs> m_ownDialogs;
    std::unique_ptr<MainView> m_ownView;
    Clock *m_clock = nullptr;
    Dialogs *m_dialogs = nullptr;
    MainView *m_view = nullptr;
    bool m_closing = false;
    mutable bool m_stopPending = false;
    int m_stopWakeFd = -1;

public:
    // These take the clock, so they come after it.
    ServerHealth health;
    History history;
    StatusFile statusFile;

signals:
    void stopRequested();
};
