#include "enforce/CheckCycle.h"

#include "core/ActivityOutput.h"
#include "core/Clock.h"
#include "core/MainView.h"
#include "core/Waits.h"
#include "enforce/CheckRun.h"
#include "link/CommandQueue.h"
#include "state/HealthReport.h"

#include <algorithm>

CheckCycle::CheckCycle(CheckRun &check, HealthReport &healthReport, CommandQueue &queue, Waits &waits,
                       ActivityOutput &output, const ViewSlot &view, const Clock &clock, std::function<bool()> running)
    : m_check(check), m_healthReport(healthReport), m_queue(queue), m_waits(waits), m_output(output), m_view(view),
      m_clock(clock), m_running(std::move(running))
{
    QObject::connect(&timKickcheck, &QTimer::timeout, &timKickcheck, [this] { timKickcheck_Timer(); });
    QObject::connect(&timProgress, &QTimer::timeout, &timProgress, [this] { timProgress_Timer(); });
}

void CheckCycle::timKickcheck_Timer() { m_jobs.start(tick()); }

Task<> CheckCycle::tick()
{
    MainView &view = *m_view;
    if (!bInCheck && m_queue.bQueueBusy) {
        // Another drain holds the queue (an announcement, a say): its status request would be
        // refused. The tick runs once that drain is over; a second tick meanwhile adds nothing.
        if (!m_tickWaiting) {
            m_tickWaiting = true;
            m_queue.whenIdle([this] {
                m_tickWaiting = false;
                if (m_running())
                    timKickcheck_Timer();
            });
        }
        co_return;
    }
    m_output.append(QStringLiteral("\r\nRunning a TK check.....\r\n"));
    timProgress.stop();
    view.setProgressValue(view.progressMaximum());
    // A tick that arrives while an earlier check waits inside the queue runs no check.
    if (!bInCheck) {
        enableControls(0);
        m_healthReport.checkStarted();
        const CheckRun::Outcome check = co_await m_check.run(bInCheck);
        // A check skipped while a command awaits its reply tells nothing about the server; nor
        // does the player list of one a stop cut short.
        if (check.counted)
            m_healthReport.checkEnded(check.goodScan, check.scanAsked && !m_waits.stopPending());
        enableControls(1);
    }
    intProgress = 0;
    view.setProgressValue(view.progressMinimum());
    if (m_running() && !view.showsProgress())
        m_progressPausedAt = m_clock.now();
    else if (m_running())
        timProgress.start();
}

void CheckCycle::timProgress_Timer()
{
    MainView &view = *m_view;
    if (!view.showsProgress()) {
        timProgress.stop();
        m_progressPausedAt = m_clock.now();
        return;
    }
    ++intProgress;
    double value = intProgress;
    // A late check tick lets the count run past the bar; it then stays full.
    if (view.progressMaximum() > view.progressMinimum())
        value = std::clamp(value, view.progressMinimum(), view.progressMaximum());
    view.setProgressValue(value);
}

void CheckCycle::resumeProgress()
{
    MainView &view = *m_view;
    if (!m_running() || bInCheck || timProgress.isActive() || !view.showsProgress())
        return;
    if (m_progressPausedAt.isValid())
        intProgress += int(std::max<qint64>(0, m_progressPausedAt.secsTo(m_clock.now())));
    m_progressPausedAt = {};
    double value = intProgress;
    if (view.progressMaximum() > view.progressMinimum())
        value = std::clamp(value, view.progressMinimum(), view.progressMaximum());
    view.setProgressValue(value);
    timProgress.start();
}

void CheckCycle::enableControls(int on)
{
    const bool enabled = on == 1;
    m_view->setCommandControlsEnabled(enabled);
    m_view->setTrayFlashing(!enabled);
}

void CheckCycle::runRules() { m_check.runRules(); }
