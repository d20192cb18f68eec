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
    // running: whether the checks are running (Start pressed); the progress bar restarts only then.
    CheckCycle(CheckRun &check, HealthReport &healthReport, CommandQueue &queue, Waits &waits, ActivityOutput &output,
               const ViewSlot &view, const Clock &clock, std::function<bool()> running);

    // A tick: starts the check (it has ended by the return when the waits end at once).
    void timKickcheck_Timer();
    // A new check interval, in milliseconds, from the next tick on.
    void setCheckInterval(int ms) { timKickcheck.setInterval(ms); }
    int checkInterval() const { return timKickcheck.interval(); }
    // Start: the check timer and the bar's count from an empty bar spanning one interval.
    void start();
    // Stop: both timers, and the bar back at its start.
    void stop();
    // The bar's count alone stops (a test steps it by hand); the next tick starts it again.
    void stopProgress() { timProgress.stop(); }
    // How often the bar's count moves; a face without a bar sets it beyond any interval.
    void setProgressInterval(int ms) { timProgress.setInterval(ms); }
    // Read-only: whether each timer runs, its interval, its ticks to listen to.
    const QTimer &checkTimer() const { return timKickcheck; }
    const QTimer &progressTimer() const { return timProgress; }
    void timProgress_Timer();
    // The bar's range, in seconds of the check interval; kept here, as the count runs up to it.
    void setProgressRange(double minimum, double maximum);
    // The view shows the progress bar again: the count catches up with the time it was away.
    void resumeProgress();
    // The enabled rules on the roster, in their fixed order; they only queue.
    void runRules();

    bool bInCheck = false;
    int intProgress = 0;

private:
    // The check timer fires timKickcheck_Timer, the progress timer timProgress_Timer once a second.
    QTimer timKickcheck;
    QTimer timProgress;

    // The tick's work: the bar, the controls, and the check unless one is running.
    Task<> tick();
    // While the view does not show the bar the tick stops: the count as it was, and when.
    QDateTime m_progressPausedAt;
    double m_progressMin = 0;
    double m_progressMax = 0;
    // The count as the bar shows it: within the range, unless the range is empty.
    double progressShown() const;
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
