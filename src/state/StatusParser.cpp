/*
 * Turns the text of a status reply into changes of the roster and of the current map. The scan
 * holds views into that text, so it is read, merged and emptied within one call, and the map is
 * copied out before the text can go.
 */
#include "state/StatusParser.h"

#include "core/Clock.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Numbers.h"
#include "core/Stats.h"
#include "state/RosterMerge.h"
#include "state/ServerState.h"

#include <algorithm>

ScanResult StatusParser::takeStatusReply(const QString &cmd, QStringView text)
{
    ScanKind kind = ScanKind::Full;
    if (cmd == StatusReply::command(ScanKind::Light))
        kind = ScanKind::Light;
    else if (cmd != StatusReply::command(ScanKind::Full))
        return ScanResult::Unusable;
    ScanResult result = ScanResult::Unusable;
    try {
        StatusReply::read(kind, text, m_scan);
        // A table followed at once by an empty line has no rows part, so such a reply never
        // reaches the merge and the roster keeps its players.
        if (m_scan.hasRowsPart()) {
            // One moment for the whole scan: every row joins at the same time.
            const RosterChange &change = m_merge.mergeScan(m_scan, m_clock.now());
            if (change.merged) {
                // Only from a reply that is taken: a refused one must leave the map change to the next.
                takeMap(m_scan.map);
                result = ScanResult::Merged;
            } else if (change.needsFullStatus) {
                result = ScanResult::NeedsFullStatus;
            }
        }
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("GetScores")), true, QStringLiteral("Error getting scores"));
        result = ScanResult::Unusable;
    }
    // Reached after an exception too, so no view outlives the reply. Clearing the vector keeps its
    // capacity for the next one.
    m_scan.rows.clear();
    m_scan.map.reset();
    return result;
}

const RosterChange &StatusParser::lastChange() const { return m_merge.lastChange(); }

void StatusParser::takeMap(std::optional<QStringView> map)
{
    Stats &stats = m_stats;
    ServerState &server = m_server;
    // The comparison looks at the two readings before this one, so a change is counted one reading
    // late: after A, A, B the step to B is counted when the next reply names a map.
    if (map) {
        if (stats.map != server.prevmap)
            stats.totalmaps += 1;
        server.prevmap = stats.map;
        stats.map = map->isEmpty() ? QString() : map->toString();
    } else {
        server.prevmap = stats.map;
        stats.map.clear();
    }
}

// Rows whose ClientNum is no number are passed over. The result is a 1-based index into Players.
int StatusParser::FindPlayer(int num) const
{
    const ServerState &server = m_server;
    const int count = std::min(server.PlayerCount, ServerState::MaxPlayers);
    for (int i = 1; i <= count; ++i) {
        int value = 0;
        if (Numbers::toInt32(server.Players[i].ClientNum, &value) && value == num)
            return i;
    }
    return -1;
}
