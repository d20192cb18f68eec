#include "state/RosterMerge.h"

#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Stats.h"
#include "state/ServerState.h"

#include <algorithm>
#include <vector>

namespace {

const QString strOk = QStringLiteral("Ok");

// Rows sharing a name are not unique, computed afresh each time: a name that another player
// no longer bears is unique again.
void prepare(std::vector<PlayerRecord> &rows, int count)
{
    for (int i = 1; i <= count; ++i) {
        rows[i].NeighbourIndex = -1;
        rows[i].ScanIndex = -1;
        rows[i].Matched = false;
        rows[i].NameUnique = true;
    }
    for (int i = 1; i < count; ++i)
        for (int j = i + 1; j <= count; ++j)
            if (rows[i].Name == rows[j].Name) {
                rows[i].NameUnique = false;
                rows[j].NameUnique = false;
            }
}

const QString &nameAt(const std::vector<PlayerRecord> &rows, int count, int i)
{
    static const QString none;
    return i >= 1 && i <= count ? rows[i].Name : none;
}

// What a known player keeps from scan to scan, whichever rule recognised him.
void carryHistory(PlayerRecord &row, const PlayerRecord &known)
{
    row.PingStrikes = known.PingStrikes;
    row.SpareCount1 = known.SpareCount1;
    row.JoinTime = known.JoinTime;
    row.JoinDate = known.JoinDate;
    row.SpareCount2 = known.SpareCount2;
    row.Status = known.Status;
    row.KickTime = known.KickTime;
    row.KickWaitsForSlot = known.KickWaitsForSlot;
}

void resetKickState(PlayerRecord &row)
{
    row.PingStrikes = 0;
    row.Status = strOk;
    row.KickTime = QDateTime();
}

void fillUnknown(QString &field, const QString &known)
{
    if (field == PlayerRecord::Unknown)
        field = known;
}

} // namespace

void RosterMerge::CopyPlayers()
{
    try {
        ServerState &server = m_server;
        Stats &stats = m_stats;
        std::vector<PlayerRecord> &roster = server.Players;
        std::vector<PlayerRecord> &scan = server.ScanPlayers;
        const int rosterCount = std::clamp(server.PlayerCount, 0, ServerState::MaxPlayers);
        const int scanCount = std::clamp(server.ScanCount, 0, ServerState::MaxPlayers);

        prepare(roster, rosterCount);
        prepare(scan, scanCount);

        // Neighbour rule: a name shared in the scan is told apart by the names around it.
        for (int i = 1; i <= scanCount; ++i) {
            PlayerRecord &row = scan[i];
            if (row.NameUnique)
                continue;
            const QString &prevName = nameAt(scan, scanCount, i - 1);
            const QString &nextName = nameAt(scan, scanCount, i + 1);
            for (int j = 1; j <= rosterCount; ++j) {
                if (roster[j].Name != row.Name)
                    continue;
                if (!prevName.isEmpty() && prevName == nameAt(roster, rosterCount, j - 1))
                    row.NeighbourIndex = j;
                if (!nextName.isEmpty() && nextName == nameAt(roster, rosterCount, j + 1))
                    row.NeighbourIndex = j;
            }
        }

        stats.players = 0;
        std::vector<PlayerRecord> merged;
        merged.reserve(scanCount);

        for (int i = 1; i <= scanCount; ++i) {
            PlayerRecord &row = scan[i];
            int match = -1;

            // Address rule: the same address and port is the same client, whatever its name.
            if (row.IP != PlayerRecord::Unknown && !row.Matched) {
                for (int j = 1; j <= rosterCount; ++j) {
                    const PlayerRecord &known = roster[j];
                    if (known.Matched || known.IP != row.IP || known.PlayerPort != row.PlayerPort)
                        continue;
                    PlayerRecord m = row;
                    carryHistory(m, known);
                    if (known.Name == row.Name)
                        m.NameTime = known.NameTime;
                    // Another slot on the same address is a reconnect: the old kick is done with.
                    if (known.ClientNum != row.ClientNum)
                        resetKickState(m);
                    merged.push_back(std::move(m));
                    match = j;
                    break;
                }
            }

            // Name rules, for a row the address did not place.
            if (match < 0) {
                for (int j = 1; j <= rosterCount; ++j) {
                    if (roster[j].Matched || roster[j].Name != row.Name)
                        continue;
                    bool unique = false;
                    if (row.NameUnique && roster[j].NameUnique) {
                        match = j;
                        unique = true;
                    } else if (row.NeighbourIndex > -1 && !roster[row.NeighbourIndex].Matched) {
                        match = row.NeighbourIndex;
                    } else {
                        continue;
                    }
                    const PlayerRecord &known = roster[match];
                    PlayerRecord m = row;
                    if (m.IP == PlayerRecord::Unknown) {
                        m.IP = known.IP;
                        m.PlayerPort = known.PlayerPort;
                    }
                    fillUnknown(m.ClientNum, known.ClientNum);
                    fillUnknown(m.LastMsg, known.LastMsg);
                    fillUnknown(m.PlayerRate, known.PlayerRate);
                    fillUnknown(m.PlayerQPort, known.PlayerQPort);
                    fillUnknown(m.Score, known.Score);
                    carryHistory(m, known);
                    m.NameTime = known.NameTime;
                    // A light row of a kicked player: the player is back, the kick is over.
                    if (unique && row.ClientNum == PlayerRecord::Unknown && known.Status != strOk)
                        resetKickState(m);
                    merged.push_back(std::move(m));
                    break;
                }
            }

            if (match >= 0) {
                merged.back().ScanIndex = i;
                row.Matched = true;
                roster[match].Matched = true;
            }
        }

        // New players: everything still unplaced arrives with its parse-time values.
        for (int i = 1; i <= scanCount; ++i) {
            if (scan[i].Matched)
                continue;
            merged.push_back(scan[i]);
            merged.back().ScanIndex = i;
            stats.totalplayers += 1;
        }

        // The roster follows the order of the reply.
        for (PlayerRecord &m : merged) {
            const int at = m.ScanIndex;
            roster[at] = std::move(m);
        }
        server.PlayerCount = int(merged.size());
        stats.players = server.PlayerCount;
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("CopyPlayers")), true, QStringLiteral("CopyPlayers"));
    }
}
