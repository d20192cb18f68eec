/*
 * Runs one check as a coroutine: force kick, status request, then the rules and the commands they
 * queued. The outcome is filled in step by step, so each early return tells the caller how far the
 * check got. The caller's flag is held true from the skip test to the end.
 */
#include "enforce/CheckRun.h"

#include "core/Settings.h"
#include "core/Stats.h"
#include "enforce/ForceKick.h"
#include "enforce/ListUpkeep.h"
#include "enforce/RuleTable.h"
#include "link/CommandQueue.h"
#include "log/ServerLog.h"
#include "state/StatusRequest.h"

#include <algorithm>

namespace {

class InCheck
{
public:
    // Clearing in the destructor covers every co_return; the flag is held by reference and must
    // outlive the check.
    explicit InCheck(bool &flag) : m_flag(flag) { m_flag = true; }
    ~InCheck() { m_flag = false; }
    InCheck(const InCheck &) = delete;
    InCheck &operator=(const InCheck &) = delete;

private:
    bool &m_flag;
};

} // namespace

Task<CheckRun::Outcome> CheckRun::run(bool &inCheckFlag)
{
    const Settings &s = m_settings;
    ServerLog &log = m_log;
    Outcome outcome;
    log.note(QStringLiteral("Running a TK check."), true);
    if (m_queue.waitingForReply()) {
        log.note(QStringLiteral("...skipped check, still waiting for server."));
        co_return outcome;
    }

    const InCheck inCheck(inCheckFlag);
    // A skipped check is not counted, so it does not shift the status rhythm: with StatusInterval
    // 3, checks 3 and 6 send status, those between getStatus unless a kick needs the full one.
    ++m_stats.checks;
    outcome.counted = true;
    m_lists.beforeCheck();

    const ForceKick::Then then = co_await m_forceKick.run();
    if (then == ForceKick::Then::EndCheck) {
        m_lists.reloadEdited();
        co_return outcome;
    }

    // The dialog never stores less than 1; a store edited by hand must not stop the checks.
    const int interval = std::max(1, s.StatusInterval);
    // A kick that waits for a slot gets it from the very next check.
    const QString cmd = then == ForceKick::Then::FullStatus || m_stats.checks % interval == 0
                                || m_rules.kickWaitsForSlot()
                            ? QStringLiteral("status")
                            : QStringLiteral("getStatus");
    // Set before the wait, so a request that fails still counts as asked.
    outcome.scanAsked = true;
    const bool gotStatus = co_await m_status.request(cmd);
    m_lists.reloadEdited();
    if (!gotStatus) {
        log.note(QStringLiteral("...couldn't get good status for TK check."));
        co_return outcome;
    }

    outcome.goodScan = true;
    runRules();
    // The rules only queue their kicks; they are settled once the queue has drained.
    co_await m_queue.drain();
    m_rules.kicksSettled();
    m_status.refreshRoster();
    co_return outcome;
}

void CheckRun::runRules() { m_rules.runAll(); }
