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
    // A check paces commands in seconds: the coarse timer's 5 % would drift every check.
    timKickcheck.setTimerType(Qt::PreciseTimer);
    timProgress.setInterval(1000);
    QObject::connect(&timKickcheck, &QTimer::timeout, &timKickcheck, [this] { timKickcheck_Timer(); });
    QObject::connect(&timProgress, &QTimer::timeout, &timProgress, [this] { timProgress_Timer(); });
}

void CheckCycle::start()
{
    MainView &view = *m_view;
    timKickcheck.start();
    setProgressRange(0, static_cast<float>(timKickcheck.interval()) / 1000.0f);
    view.setProgressValue(0);
    timProgress.start();
}

void CheckCycle::stop()
{
    MainView &view = *m_view;
    timKickcheck.stop();
    timProgress.stop();
    intProgress = 0;
    view.setProgressValue(m_progressMin);
}

void CheckCycle::timKickcheck_Timer() { m_jobs.start(tick()); }

Task<> CheckCycle::tick()
{
    MainView &view = *m_view;
    if (!bInCheck && m_queue.busy()) {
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
    view.setProgressValue(m_progressMax);
    // A tick that arrives while an earlier check waits inside the queue runs no check.
    if (!bInCheck) {
        showCheckRunning(true);
        m_healthReport.checkStarted();
        const CheckRun::Outcome check = co_await m_check.run(bInCheck);
        // A check skipped while a command awaits its reply tells nothing about the server; nor
        // does the player list of one a stop cut short.
        if (check.counted)
            m_healthReport.checkEnded(check.goodScan, check.scanAsked && !m_waits.stopPending());
        showCheckRunning(false);
    }
    intProgress = 0;
    view.setProgressValue(m_progressMin);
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
    view.setProgressValue(progressShown());
}

double CheckCycle::progressShown() const
{
    // A late check tick lets the count run past the bar; it then stays full.
    const double value = intProgress;
    return m_progressMax > m_progressMin ? std::clamp(value, m_progressMin, m_progressMax) : value;
}

void CheckCycle::setProgressRange(double minimum, double maximum)
{
    m_progressMin = minimum;
    m_progressMax = maximum;
    m_view->setProgressRange(minimum, maximum);
}

void CheckCycle::resumeProgress()
{
    MainView &view = *m_view;
    if (!m_running() || bInCheck || timProgress.isActive() || !view.showsProgress())
        return;
    if (m_progressPausedAt.isValid())
        intProgress += int(std::max<qint64>(0, m_progressPausedAt.secsTo(m_clock.now())));
    m_progressPausedAt = {};
    view.setProgressValue(progressShown());
    timProgress.start();
}

void CheckCycle::showCheckRunning(bool running)
{
    m_view->allowCommands(!running);
    m_view->setTrayFlashing(running);
}

void CheckCycle::runRules() { m_check.runRules(); }
