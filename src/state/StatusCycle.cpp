/*
 * Sends a status request through the command queue, has the parser merge the reply into the
 * roster, then redraws the player grid, the statistics labels and the tray tip. The roster is only
 * read here, since the parser does the writing, so a redraw has to follow the merge to show it. A
 * grid redraw also works out the average ping, even while the window shows no players.
 */
#include "state/StatusCycle.h"

#include "core/ActivityOutput.h"
#include "core/Clock.h"
#include "core/MainView.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "core/TextFormats.h"
#include "core/Waits.h"
#include "link/CommandQueue.h"
#include "log/ServerLog.h"
#include "state/ServerState.h"
#include "state/StatusParser.h"

#include <algorithm>
#include <climits>

namespace {

const QString crlf = QStringLiteral("\r\n");

} // namespace

bool StatusCycle::sendStatus(const QString &cmd)
{
    Task<bool> task = request(cmd);
    // The coroutine may already have run to its end inside the call, and then its result is ready.
    // Otherwise m_jobs takes the task over, because a local one would go out of scope while the
    // request still waits.
    if (task.done())
        return task.result();
    m_jobs.start(std::move(task));
    return false;
}

// cmd is taken by value: it is used again after the wait for the reply, when the caller's string
// may be gone.
Task<bool> StatusCycle::request(QString cmd)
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
        updatePlayerGrid();
        const Stats &s = m_stats;
        const auto n = [](int v) { return QString::number(v); };
        // Read after the merge, so the tip shows the map of this very reply. Kicks adds up four
        // counters: 2, 1, 0 and 3 give "Kicks:6".
        m_view->setTrayToolTip("Players:" + n(s.players) + u'/' + n(s.totalplayers) + crlf
                                       + "Map:" + s.map + crlf
                                       + "Checks:" + n(s.checks) + crlf
                                       + "Kicks:" + n(s.pingkicks + s.bankicks + s.tkkicks + s.otherkicks) + crlf
                                       + "Bans:" + n(s.banadds));
        co_return true;
    }
    if (r == ScanResult::NeedsFullStatus) {
        // Two players under one name in a light status: only the full table shows who is who.
        m_output.append(crlf + "Detected impersonator - running a full status to trap IPs" + crlf);
        const bool merged = co_await request(QStringLiteral("status"));
        co_return merged;
    }
    // A reading that failed redraws only an empty roster; with players in it the grid stays as it
    // was.
    if (m_server.PlayerCount == 0)
        updatePlayerGrid();
    co_return false;
}

// The reference holds only until the next call, which may grow m_warn or overwrite m_warnOther.
// m_warnPasses must be set first, as updatePlayerGrid does.
const QString &StatusCycle::warnText(int strikes)
{
    constexpr int Kept = 64;
    if (strikes < 0 || strikes >= Kept) {
        m_warnOther = QString::number(strikes) + m_warnPasses;
        return m_warnOther;
    }
    // Fills the gap up to strikes, so that the index equals the number of strikes: with "/3" and
    // an empty cache, 2 adds "0/3", "1/3" and "2/3".
    while (m_warn.size() <= size_t(strikes))
        m_warn.push_back(QString::number(m_warn.size()) + m_warnPasses);
    return m_warn[size_t(strikes)];
}

void StatusCycle::updatePlayerGrid()
{
    const ServerState &server = m_server;
    Stats &stats = m_stats;
    const int count = std::clamp(server.PlayerCount, 0, ServerState::MaxPlayers);

    // One width per column title below; only Name (1) and IP (4) are fitted to their contents
    // later.
    QList<int> widths{500, 950, 500, 550, 950, 1000, 550, 550};
    QList<GridRow> rows;
    const bool shown = m_view->showsPlayers(); // the figures below are the logic's all the same
    rows.reserve(shown ? count + 1 : 0);
    if (shown)
        rows.append(GridRow{{QStringLiteral("Client"), QStringLiteral("Name"), QStringLiteral("Ping"),
                         QStringLiteral("Score"), QStringLiteral("IP"), QStringLiteral("Joined"),
                         QStringLiteral("Status"), QStringLiteral("Warn")},
                        0});

    const QString passes = u'/' + QString::number(m_settings.PingPasses);
    qsizetype longestName = 0;
    qsizetype longestIP = 0;
    qint64 pingSum = 0;
    int pingCount = 0;
    int count999 = 0;
    int highPing = 0;
    int lowPing = 999;

    // The texts made here are kept by slot while they read the same, so a refresh of an
    // unchanged player hands the window the very strings it showed before.
    if (m_joined.size() <= size_t(count))
        m_joined.resize(size_t(count) + 1);
    // The kept texts end in the old limit, so a changed PingPasses drops them all before a row
    // asks for one.
    if (m_warnPasses != passes) {
        m_warnPasses = passes;
        m_warn.clear();
    }
    for (int i = 1; i <= count; ++i) {
        const PlayerRecord &p = server.Players[i];
        Joined &joined = m_joined[size_t(i)];
        const QTime joinTime = p.JoinTime.time();
        // made is needed besides the time: an unused slot holds an invalid QTime, which would
        // equal an invalid join time and pass for a kept text.
        if (!joined.made || joined.time != joinTime) {
            joined = {true, joinTime, TextFormats::longTime(joinTime)};
        }
        if (shown)
            rows.append(GridRow{{p.ClientNum, p.Name, p.Ping, p.Score, p.IP, joined.text, p.Status, warnText(p.PingStrikes)},
                                i});
        longestName = std::max(longestName, p.Name.size());
        longestIP = std::max(longestIP, p.IP.size());
        int ping = 0;
        // A ping that is no number counts nowhere, and 999 is only counted. Pings of 40, 61, 999
        // and "CNCT" give low 40, high 61, one 999 and an average over two players.
        if (Numbers::toInt32(p.Ping, &ping)) {
            if (ping == 999) {
                ++count999;
            } else {
                pingSum += ping;
                ++pingCount;
                highPing = std::max(highPing, ping);
                lowPing = std::min(lowPing, ping);
            }
        }
    }

    // The longest text sets the width, 12 characters giving 1200; with no text the default stays.
    // The bound keeps the cast to int from overflowing.
    if (longestName > 0)
        widths[1] = int(std::min<qsizetype>(longestName * 100, INT_MAX));
    if (longestIP > 0)
        widths[4] = int(std::min<qsizetype>(longestIP * 100, INT_MAX));
    // True from two players on, as the header row is counted too.
    const bool fixedHeader = rows.size() > 2;
    if (shown)
        m_view->setPlayerGrid(widths, rows, fixedHeader);

    stats.avgping = pingCount > 0 ? int(Numbers::roundHalfEven(pingSum, pingCount)) : 0;
    const auto n = [](qint64 v) { return QString::number(v); };
    if (shown)
        m_view->setStatLabels("Players (C/T): " + n(stats.players) + " / " + n(stats.totalplayers),
                                  "Ping (L/H): " + n(lowPing) + " / " + n(highPing),
                                  "Ping (Avg/999): " + n(stats.avgping) + " / " + n(count999),
                                  "Map (C/T): " + stats.map + " / " + n(stats.totalmaps));
}

// Leaves the checks counter and the roster as they are.
void StatusCycle::ResetStats()
{
    Stats &s = m_stats;
    s.banadds = s.bankicks = s.otherkicks = s.players = s.pingkicks = s.tkkicks = s.totalmaps = s.totalplayers = s.avgping = 0;
    s.map.clear();
    s.starttime = m_clock.timeOfDay();
    s.startdate = m_clock.today();
}
