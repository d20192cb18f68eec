#include "state/RosterMerge.h"

#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Stats.h"
#include "state/ServerState.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString strOk = QStringLiteral("Ok");

// Rows sharing a name are not unique, computed afresh each time: a name that another player
// no longer bears is unique again. Names are counted, not compared pair by pair.
void prepare(std::vector<PlayerRecord> &rows, int count)
{
    QHash<QString, int> bearers;
    bearers.reserve(count);
    for (int i = 1; i <= count; ++i) {
        rows[i].NeighbourIndex = -1;
        rows[i].ScanIndex = -1;
        rows[i].Matched = false;
        ++bearers[rows[i].Name];
    }
    for (int i = 1; i <= count; ++i)
        rows[i].NameUnique = bearers.value(rows[i].Name) == 1;
}

// The roster rows that bear one key (a name, an address and port), in roster order, and the
// first of them the merge has not yet placed. Rows are only ever placed, never freed, so the
// search for an unplaced one goes forward only.
struct Bearers
{
    std::vector<int> rows;
    size_t next = 0;

    int firstUnmatched(const std::vector<PlayerRecord> &roster)
    {
        while (next < rows.size() && roster[size_t(rows[next])].Matched)
            ++next;
        return next < rows.size() ? rows[next] : -1;
    }
};

const QString &nameAt(const std::vector<PlayerRecord> &rows, int count, int i)
{
    static const QString none;
    return i >= 1 && i <= count ? rows[i].Name : none;
}

// What a known player keeps from scan to scan, whichever rule recognised him.
void carryHistory(PlayerRecord &row, const PlayerRecord &known)
{
    row.PingStrikes = known.PingStrikes;
    row.CarriedCount1 = known.CarriedCount1;
    row.JoinTime = known.JoinTime;
    row.JoinDate = known.JoinDate;
    row.CarriedCount2 = known.CarriedCount2;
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

        QHash<QString, Bearers> byName;
        QHash<std::pair<QString, QString>, Bearers> byAddress;
        byName.reserve(rosterCount);
        byAddress.reserve(rosterCount);
        for (int j = 1; j <= rosterCount; ++j) {
            byName[roster[j].Name].rows.push_back(j);
            byAddress[{roster[j].IP, roster[j].PlayerPort}].rows.push_back(j);
        }

        // Neighbour rule: a name shared in the scan is told apart by the names around it; the
        // last roster row of the name that has such a neighbour is the one.
        for (int i = 1; i <= scanCount; ++i) {
            PlayerRecord &row = scan[i];
            if (row.NameUnique)
                continue;
            const auto bearers = byName.constFind(row.Name);
            if (bearers == byName.constEnd())
                continue;
            const QString &prevName = nameAt(scan, scanCount, i - 1);
            const QString &nextName = nameAt(scan, scanCount, i + 1);
            for (const int j : bearers->rows) {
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
                const auto bearers = byAddress.find({row.IP, row.PlayerPort});
                const int j = bearers == byAddress.end() ? -1 : bearers->firstUnmatched(roster);
                if (j > 0) {
                    const PlayerRecord &known = roster[j];
                    PlayerRecord m = row;
                    carryHistory(m, known);
                    if (known.Name == row.Name)
                        m.NameTime = known.NameTime;
                    // Another slot on the same address is a reconnect: the old kick is done with.
                    if (known.ClientNum != row.ClientNum)
                        resetKickState(m);
                    merged.push_back(std::move(m));
                    match = j;
                }
            }

            // Name rules, for a row the address did not place. Only the first unplaced roster
            // row of the name is looked at: if it does not qualify, no later one does (they
            // share its uniqueness, and the neighbour rule names its row itself).
            if (match < 0) {
                const auto bearers = byName.find(row.Name);
                const int j = bearers == byName.end() ? -1 : bearers->firstUnmatched(roster);
                bool unique = false;
                if (j > 0) {
                    if (row.NameUnique && roster[j].NameUnique) {
                        match = j;
                        unique = true;
                    } else if (row.NeighbourIndex > -1 && !roster[row.NeighbourIndex].Matched) {
                        match = row.NeighbourIndex;
                    }
                }
                if (match >= 0) {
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
