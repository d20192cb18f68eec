#pragma once

#include "core/Task.h"

#include <QDateTime>
#include <QStringList>
#include <QTimer>
#include <functional>

class ActivityOutput;
class CheckRun;
class Clock;
class CommandQueue;
class HealthReport;
class ViewSlot;
class Waits;

// One check per tick of the check timer: force kick, status request, the rules.
class CheckCycle
{
public:
    // running: whether the checks are running (Start pressed); a deferred tick runs only then.
    CheckCycle(CheckRun &check, HealthReport &healthReport, CommandQueue &queue, Waits &waits, ActivityOutput &output,
               const ViewSlot &view, const Clock &clock, std::function<bool()> running);

    // A tick: starts the check (it has ended by the return when the waits end at once).
    void timKickcheck_Timer();
    // A new check interval, in milliseconds, from the next tick on.
    void setCheckInterval(int ms) { timKickcheck.setInterval(ms); }
    int checkInterval() const { return timKickcheck.interval(); }
    // Start: the check timer, and the interval counted from nothing.
    void start();
    // Stop: the check timer, and the count back at nothing.
    void stop();
    // Read-only: whether the check timer runs, its interval, its ticks to listen to.
    const QTimer &checkTimer() const { return timKickcheck; }
    // The enabled rules on the roster, in their fixed order; they only queue.
    void runRules();

    // How far the interval has got, for whoever shows it: the checks start (the interval
    // counted from nothing), a check begins (the interval is over), the count begins again
    // once a tick's check is over, the checks stop.
    enum class Progress { Started, Checking, Counting, Stopped };
    std::function<void(Progress)> progressed;
    // Whole seconds since the count began: the start, or the end of the last tick's check.
    int secondsCounted() const;

    bool bInCheck = false;

private:
    // The check timer fires timKickcheck_Timer.
    QTimer timKickcheck;

    // The tick's work: the controls, and the check unless one is running.
    Task<> tick();
    void tell(Progress progress);
    QDateTime m_countingSince;
    // While a check runs the command controls are off and the tray flashes.
    void showCheckRunning(bool running);

    CheckRun &m_check;
    HealthReport &m_healthReport;
    CommandQueue &m_queue;
    Waits &m_waits;
    ActivityOutput &m_output;
    const ViewSlot &m_view;
    const Clock &m_clock;
    std::function<bool()> m_running;
    bool m_tickWaiting = false; // a tick waits for another's drain to end
    TaskScope m_jobs; // the checks the ticks started; last, so they end first
};
