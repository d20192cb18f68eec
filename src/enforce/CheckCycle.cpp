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
    QObject::connect(&timKickcheck, &QTimer::timeout, &timKickcheck, [this] { timKickcheck_Timer(); });
}

void CheckCycle::start()
{
    timKickcheck.start();
    m_countingSince = m_clock.now();
    tell(Progress::Started);
}

void CheckCycle::stop()
{
    timKickcheck.stop();
    tell(Progress::Stopped);
}

void CheckCycle::tell(Progress progress)
{
    if (progressed)
        progressed(progress);
}

int CheckCycle::secondsCounted() const
{
    return m_countingSince.isValid() ? int(std::max<qint64>(0, m_countingSince.secsTo(m_clock.now()))) : 0;
}

void CheckCycle::timKickcheck_Timer() { m_jobs.start(tick()); }

Task<> CheckCycle::tick()
{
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
    tell(Progress::Checking);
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
    m_countingSince = m_clock.now();
    tell(Progress::Counting);
}

void CheckCycle::showCheckRunning(bool running)
{
    m_view->allowCommands(!running);
    m_view->setTrayFlashing(running);
}

void CheckCycle::runRules() { m_check.runRules(); }
