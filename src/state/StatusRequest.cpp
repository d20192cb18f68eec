/*
 * Asks the server for its players, has the parser merge the reply, then works out the ping figures
 * anew and tells its listener. Both callbacks run inside the request: fullScanMerged first, so
 * that the refresh takes in what it changed, then rosterRefreshed once the figures are stored.
 */
#include "state/StatusRequest.h"

#include "core/ActivityOutput.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "core/Waits.h"
#include "link/CommandQueue.h"
#include "log/ServerLog.h"
#include "state/ServerState.h"
#include "state/StatusParser.h"

#include <algorithm>
#include <utility>

namespace {

const QString crlf = QStringLiteral("\r\n");

} // namespace

bool StatusRequest::sendStatus(const QString &cmd)
{
    Task<bool> task = request(cmd);
    if (task.done())
        return task.result();
    // Still waiting for the reply: m_jobs keeps the task going after this call has returned.
    m_jobs.start(std::move(task));
    return false;
}

Task<bool> StatusRequest::request(QString cmd)
{
    const bool full = cmd == QStringLiteral("status");
    const SrvReply reply = co_await m_queue.request(SrvCmd{cmd, true, full, 0});
    if (!reply.queued) {
        m_log.note(QStringLiteral("Error: sendStatus couldn't add status command to queue."));
        co_return false;
    }
    // After a stop nothing was sent, so there is no reply to read.
    if (!reply.answered || m_waits.stopPending())
        co_return false;

    // What arrived for this request, after its echo: nothing else that the box shows meanwhile.
    const ScanResult r = m_parser.takeStatusReply(cmd, reply.echo + reply.text);
    if (r == ScanResult::Merged) {
        if (full && fullScanMerged)
            fullScanMerged();
        refreshRoster(true, &m_parser.lastChange());
        co_return true;
    }
    if (r == ScanResult::NeedsFullStatus) {
        // Two players under one name in a light status: only the full table shows who is who.
        m_output.append(crlf + "Detected impersonator - running a full status to trap IPs" + crlf);
        // Waits for the second request, so the caller's result tells whether the full table was
        // merged.
        const bool merged = co_await request(QStringLiteral("status"));
        co_return merged;
    }
    // No merge lies behind this refresh, so the listener gets false and refreshChange() is null.
    if (m_server.PlayerCount == 0)
        refreshRoster();
    co_return false;
}

void StatusRequest::refreshRoster(bool scanMerged, const RosterChange *change)
{
    const ServerState &server = m_server;
    const int count = std::clamp(server.PlayerCount, 0, ServerState::MaxPlayers);
    PingFigures pings;
    qint64 pingSum = 0;
    int pingCount = 0;
    for (int i = 1; i <= count; ++i) {
        int ping = 0;
        if (!Numbers::toInt32(server.Players[i].Ping, &ping))
            continue;
        // 999 stands for no answer and stays out of the average: 40, 61 and 999 make 101 over 2,
        // and 50.5 rounds to the even 50. Without a usable ping lowest stays 999 and highest 0.
        if (ping == 999) {
            ++pings.unanswered;
        } else {
            pingSum += ping;
            ++pingCount;
            pings.highest = std::max(pings.highest, ping);
            pings.lowest = std::min(pings.lowest, ping);
        }
    }
    pings.average = pingCount > 0 ? int(Numbers::roundHalfEven(pingSum, pingCount)) : 0;
    m_pings = pings;
    m_stats.avgping = pings.average;
    if (rosterRefreshed) {
        // The change can be seen only while the callback runs. Putting back the earlier pointer,
        // not null, lets a refresh made from within a callback return to the outer one with its
        // change intact.
        const RosterChange *before = std::exchange(m_change, change);
        rosterRefreshed(scanMerged);
        m_change = before;
    }
}

// Time and date come from one moment, so they belong together even around midnight.
void StatusRequest::ResetStats(const QDateTime &now)
{
    Stats &s = m_stats;
    s.banadds = s.bankicks = s.otherkicks = s.players = s.pingkicks = s.tkkicks = s.totalmaps = s.totalplayers = s.avgping = 0;
    s.map.clear();
    s.starttime = now.time();
    s.startdate = now.date();
}
