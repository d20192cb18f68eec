#include "enforce/CheckCycle.h"

#include "core/ActivityOutput.h"
#include "core/Clock.h"
#include "core/MainView.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "core/Waits.h"
#include "enforce/BanExpiry.h"
#include "enforce/RuleTable.h"
#include "link/CommandQueue.h"
#include "link/ConsoleText.h"
#include "lists/ListFiles.h"
#include "log/ServerLog.h"
#include "state/HealthReport.h"
#include "state/StatusCycle.h"

#include <algorithm>

namespace {

// bInCheck stays set for exactly as long as an admitted check runs, whichever way it ends.
class InCheck
{
public:
    explicit InCheck(bool &flag) : m_flag(flag) { m_flag = true; }
    ~InCheck() { m_flag = false; }
    InCheck(const InCheck &) = delete;
    InCheck &operator=(const InCheck &) = delete;

private:
    bool &m_flag;
};

} // namespace

CheckCycle::CheckCycle(const Settings &settings, Stats &stats, ListFiles &lists, BanExpiry &banExpiry,
                       StatusCycle &status, RuleTable &rules, HealthReport &healthReport, CommandQueue &queue,
                       Waits &waits,
                       ActivityOutput &output, ServerLog &log, const ViewSlot &view, const Clock &clock,
                       std::function<bool()> running)
    : m_settings(settings), m_stats(stats), m_lists(lists), m_banExpiry(banExpiry), m_status(status), m_rules(rules),
      m_healthReport(healthReport), m_queue(queue), m_waits(waits), m_output(output),
      m_log(log), m_view(view), m_clock(clock), m_running(std::move(running))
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
    view.setProgressValue(m_progressMax);
    // A tick that arrives while an earlier check waits inside the queue runs no check.
    if (!bInCheck) {
        showCheckRunning(true);
        const int checks = m_stats.checks;
        m_healthReport.checkStarted();
        m_goodScan = m_scanAsked = false;
        co_await runCheck();
        // A check skipped while a command awaits its reply tells nothing about the server; nor
        // does the player list of one a stop cut short.
        if (m_stats.checks != checks)
            m_healthReport.checkEnded(m_goodScan, m_scanAsked && !m_waits.stopPending());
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
    m_view->setCommandControlsEnabled(!running);
    m_view->setTrayFlashing(running);
}

Task<> CheckCycle::runCheck()
{
    const Settings &s = m_settings;
    ServerLog &log = m_log;
    if (s.SaveLog)
        log.WriteServerLog(QStringLiteral("Running a TK check."), true);
    if (m_queue.bWaitReply) {
        if (s.SaveLog)
            log.WriteServerLog(QStringLiteral("...skipped check, still waiting for server."), false);
        co_return;
    }

    const InCheck inCheck(bInCheck);
    ++m_stats.checks;
    // Before the force kick and the rules, so a ban that has ended kicks no one.
    m_banExpiry.expire(m_clock.now());
    // Hand edits of the list files: the status request's wait is the interval across which a
    // changed file must hold still, and it is read once the next check finds it so as well.
    m_lists.lookForChanges();
    const auto reloadEditedLists = [&] {
        for (const QString &file : m_lists.reloadChangedLists()) {
            const QString line = file + QStringLiteral(" changed on disk: list reloaded.");
            m_output.append(line + QStringLiteral("\r\n"));
            if (s.SaveLog)
                log.WriteServerLog(line, false);
        }
    };

    bool fullStatus = false;
    if (s.KickBanned && s.ForceKick) {
        bool misread = false;
        const QStringList commands = forceKickCommands(&misread);
        // Their replies tell which kicks the server carried out: those are counted and recorded.
        m_rules.forceKicksSent(commands);
        if (!s.Warn && !s.NameCheck && !s.KickPing && !s.KickTeleFrag) {
            // Each name in a drain of its own, then one more drain for whatever is left.
            for (const QString &command : commands) {
                if (m_queue.AddSrvCmd(command, true, false, true, 0))
                    co_await m_queue.drain();
                else if (s.SaveLog)
                    log.WriteServerLog(QStringLiteral("Error: TKCheck couldn' add name for Forced Kick check"), false);
            }
            co_await m_queue.drain();
            if (s.SaveLog && !s.LogBrief)
                log.WriteServerLog(QStringLiteral("...force kicking."), false);
            // A banned name the server would misread is reached only by its slot: the full
            // status and the banned-player rule that kicks by it.
            if (!misread || m_waits.stopPending() || m_waits.closing()) {
                reloadEditedLists();
                co_return;
            }
            fullStatus = true;
        } else {
            // Sent at once, CommandDelay apart, each one's reply taken in during its wait; the
            // queue is held meanwhile, so nothing else goes out between them.
            const CommandQueue::Hold held(m_queue);
            for (const QString &command : commands)
                co_await m_queue.sendHeld(SrvCmd{command, true, true, 0}, s.CommandDelay);
            if (s.SaveLog && !s.LogBrief)
                log.WriteServerLog(QStringLiteral("...force kicking."), false);
        }
    }

    // The dialog never stores less than 1; a store edited by hand must not stop the checks.
    const int interval = std::max(1, s.StatusInterval);
    // A kick that waits for a slot gets it from the very next check.
    const QString cmd = fullStatus || m_stats.checks % interval == 0 || m_rules.kickWaitsForSlot()
                            ? QStringLiteral("status")
                            : QStringLiteral("getStatus");
    m_scanAsked = true;
    const bool gotStatus = co_await m_status.request(cmd);
    reloadEditedLists();
    if (!gotStatus) {
        if (s.SaveLog)
            log.WriteServerLog(QStringLiteral("...couldn't get good status for TK check."), false);
        co_return;
    }

    m_goodScan = true;
    runRules();
    co_await m_queue.drain();
    m_rules.kicksSettled();
    m_status.refreshRoster();
}

void CheckCycle::runRules() { m_rules.runAll(); }

QStringList CheckCycle::forceKickCommands(bool *misreadBanned)
{
    // A copy: the list may be reloaded while the queue waits. Each entry goes between the
    // quotes as stored, blanks included, so the server matches it whole.
    const QStringList bannedNames = m_lists.BannedNames;
    QStringList commands;
    QStringList misread;
    for (const QString &entry : bannedNames) {
        const QString command = ConsoleText::kickByName(entry);
        if (command.isEmpty())
            misread << u'"' + entry + u'"';
        else
            commands << command;
        if (misreadBanned && ConsoleText::kickNameMisread(entry))
            *misreadBanned = true;
    }
    // Kicking such an entry by name would kick a client slot or everyone; only the banned-player
    // rule, by slot, can remove its bearer. Said once per load of the list.
    const Settings &s = m_settings;
    if (!misread.isEmpty() && s.SaveLog && m_misreadLoggedAt != m_lists.BannedNamesLoads) {
        m_misreadLoggedAt = m_lists.BannedNamesLoads;
        m_log.WriteServerLog(QStringLiteral("Force kick skips banned names the server would read as a "
                                                         "client slot or as all players, or that a kick by name "
                                                         "cannot carry: ")
                                              + misread.join(QStringLiteral(", ")),
                                          false);
    }
    return commands;
}
