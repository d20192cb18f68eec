#include "state/RosterMerge.h"

#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/SharedText.h"
#include "core/Stats.h"
#include "state/Scan.h"
#include "state/ServerState.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

static_assert(StatusScan::MaxRows == ServerState::MaxPlayers, "a scan fills at most the roster's rows");

namespace {

const QString strOk = QStringLiteral("Ok");

using SharedText::equal;
using SharedText::give;

// Whether the kept string reads as text, compared in place: the fields are a few characters,
// and most are the ones the roster already holds.
inline bool sameText(const QString &kept, QStringView text)
{
    const qsizetype n = text.size();
    if (kept.size() != n)
        return false;
    const QChar *a = kept.constData();
    const QChar *b = text.data();
    if (n > 4)
        return std::memcmp(a, b, size_t(n) * sizeof(QChar)) == 0;
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The numbers a row mostly holds (pings, scores, slots), each made once for the whole run.
const QString *smallNumber(QStringView text, std::optional<int> value)
{
    constexpr int Lowest = -100;
    constexpr int Highest = 999;
    static const std::vector<QString> numbers = [] {
        std::vector<QString> all;
        for (int n = Lowest; n <= Highest; ++n)
            all.push_back(QString::number(n));
        return all;
    }();
    if (!value || *value < Lowest || *value > Highest)
        return nullptr;
    // "007", "+7" or "-0" read as a number but are other text.
    const QString &number = numbers[size_t(*value - Lowest)];
    return sameText(number, text) ? &number : nullptr;
}

// A text that the roster's row does not hold: a number made once, or a new string. An empty
// cell stays an empty string, never the null one a default field may hold.
Q_NEVER_INLINE void storeOther(QString &field, QStringView text, std::optional<int> value)
{
    if (const QString *number = text.isEmpty() ? nullptr : smallNumber(text, value))
        give(field, *number);
    else
        field = text.toString();
}

// The field set to the text as stored: the same string as `known` when it reads the same (a
// field that did not change since the last scan shares the roster's copy and is left alone if
// it already does), a number made once, or a new string. Most rows of a scan then allocate
// nothing. A field the scan does not carry gets the "not carried" mark.
inline void store(QString &field, QStringView text, const QString &known, std::optional<int> value = std::nullopt)
{
    if (text.isNull())
        give(field, PlayerRecord::Unknown);
    else if (!text.isEmpty() && sameText(known, text))
        give(field, known);
    else
        storeOther(field, text, value);
}

// A scan row as a fresh record starts, written over the row the slot held last scan; its
// text fields are each stored afterwards.
void startRow(PlayerRecord &r, const QDateTime &now)
{
    static const PlayerRecord fresh;
    give(r.Status, fresh.Status);
    r.PingStrikes = fresh.PingStrikes;
    r.JoinTime = now;
    r.NameTime = now;
    r.KickTime = fresh.KickTime;
    r.KickWaitsForSlot = fresh.KickWaitsForSlot;
    r.NameUnique = fresh.NameUnique;
    r.Matched = fresh.Matched;
    r.NeighbourIndex = fresh.NeighbourIndex;
    r.ScanIndex = fresh.ScanIndex;
}

bool sameAddress(const PlayerRecord &a, const PlayerRecord &b) { return equal(a.IP, b.IP) && equal(a.PlayerPort, b.PlayerPort); }

// Rows sharing a name are not unique, computed afresh each time: a name that another player
// no longer bears is unique again. Names are grouped, not compared pair by pair.
template <typename NameHash>
void prepare(std::vector<PlayerRecord> &rows, int count, KeyGroups &names, NameHash nameHash)
{
    names.build(
        count, nameHash,
        [&](int a, int b) { return rows[size_t(a)].Name == rows[size_t(b)].Name; });
    for (int i = 1; i <= count; ++i) {
        PlayerRecord &row = rows[size_t(i)];
        row.NeighbourIndex = -1;
        row.ScanIndex = -1;
        row.Matched = false;
        row.NameUnique = names.size(i) == 1;
    }
}

const QString &nameAt(const std::vector<PlayerRecord> &rows, int count, int i)
{
    static const QString none;
    return i >= 1 && i <= count ? rows[size_t(i)].Name : none;
}

// give, and the cell's bit when the text is another.
quint16 giveCell(QString &field, const QString &value, quint16 cell)
{
    if (SharedText::same(field, value))
        return 0;
    const quint16 changed = field == value ? 0 : cell;
    field = value;
    return changed;
}

void resetKickState(PlayerRecord &row)
{
    row.PingStrikes = 0;
    row.Status = strOk;
    row.KickTime = QDateTime();
}

// The field from the scan, or the known player's where the scan did not carry it.
const QString &known(const QString &scanned, const QString &known)
{
    return equal(scanned, PlayerRecord::Unknown) ? known : scanned;
}

} // namespace

// A known player's row made the merged row in place: everything the scan says, with what a
// known player keeps from scan to scan (PingStrikes, JoinTime, Status, KickTime,
// KickWaitsForSlot) left as it was.
quint16 RosterMerge::takeScan(PlayerRecord &row, const PlayerRecord &scan, Rule rule, bool unique)
{
    using Cell = RosterChange::Cell;
    quint16 cells = 0;
    const bool byName = rule != Rule::Address;
    if (byName) {
        if (equal(scan.IP, PlayerRecord::Unknown)) {
            // The address (and its port with it) stays the known one.
        } else {
            cells |= giveCell(row.IP, scan.IP, Cell::Address);
            cells |= giveCell(row.PlayerPort, scan.PlayerPort, Cell::Address);
        }
        cells |= giveCell(row.ClientNum, known(scan.ClientNum, row.ClientNum), Cell::Slot);
        cells |= giveCell(row.LastMsg, known(scan.LastMsg, row.LastMsg), Cell::LastMsg);
        cells |= giveCell(row.PlayerRate, known(scan.PlayerRate, row.PlayerRate), Cell::Rate);
        cells |= giveCell(row.PlayerQPort, known(scan.PlayerQPort, row.PlayerQPort), Cell::QPort);
        cells |= giveCell(row.Score, known(scan.Score, row.Score), Cell::Score);
    } else {
        // Another slot on the same address is a reconnect: the old kick is done with.
        const bool reconnect = !equal(row.ClientNum, scan.ClientNum);
        // A player who changed name gets the time of this scan.
        if (!equal(row.Name, scan.Name))
            row.NameTime = scan.NameTime;
        cells |= giveCell(row.ClientNum, scan.ClientNum, Cell::Slot);
        cells |= giveCell(row.IP, scan.IP, Cell::Address);
        cells |= giveCell(row.PlayerPort, scan.PlayerPort, Cell::Address);
        cells |= giveCell(row.LastMsg, scan.LastMsg, Cell::LastMsg);
        cells |= giveCell(row.PlayerRate, scan.PlayerRate, Cell::Rate);
        cells |= giveCell(row.PlayerQPort, scan.PlayerQPort, Cell::QPort);
        cells |= giveCell(row.Score, scan.Score, Cell::Score);
        if (reconnect)
            resetKickState(row);
    }
    cells |= giveCell(row.Ping, scan.Ping, Cell::Ping);
    cells |= giveCell(row.Name, scan.Name, Cell::Name);
    // A light row of a kicked player: the player is back, the kick is over.
    if (byName && unique && equal(scan.ClientNum, PlayerRecord::Unknown) && !equal(row.Status, strOk))
        resetKickState(row);
    row.NameUnique = scan.NameUnique;
    row.Matched = false;
    row.NeighbourIndex = scan.NeighbourIndex;
    return cells;
}

const RosterChange &RosterMerge::mergeScan(const StatusScan &scan, const QDateTime &now)
{
    RosterChange &change = m_change;
    change.merged = change.needsFullStatus = false;
    change.joined = change.left = change.renamed = change.reconnected = 0;
    change.rows.clear();
    if (!scan.hasRowsPart())
        return change;
    try {
        takeRows(scan, now);
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("ParseScores")), true, QStringLiteral("ParseScores"));
        return change;
    }
    if (scan.outcome == StatusScan::Outcome::NoRows)
        return change;
    // A light status cannot tell which of two namesakes the roster knows is the one still
    // there: the full status decides by address.
    // A light scan of unique names (no namesakes, or it would need the full status) that the
    // roster lists name for name in the same places has no roster namesakes either.
    const bool inOrder = inRosterOrder();
    if (scan.outcome == StatusScan::Outcome::NeedsFullStatus
        || (scan.kind == ScanKind::Light && !inOrder && hasRosterNamesakes())) {
        change.needsFullStatus = true;
        return change;
    }
    // A light scan that needs no full status names no one twice.
    merge(inOrder, scan.kind == ScanKind::Light);
    change.merged = true;
    return change;
}

void RosterMerge::takeRows(const StatusScan &scan, const QDateTime &now)
{
    ServerState &server = m_server;
    server.ScanCount = 0;
    static const PlayerRecord none;
    for (const ScanRow &row : scan.rows) {
        // The roster row at this place is most often the same player a scan ago.
        const int at = server.ScanCount + 1;
        const PlayerRecord &known = at <= server.PlayerCount ? server.Players[size_t(at)] : none;
        PlayerRecord &r = server.ScanPlayers[size_t(at)];
        startRow(r, now);
        store(r.ClientNum, row.slotText, known.ClientNum, row.slot);
        store(r.Score, row.scoreText, known.Score, row.score);
        store(r.Ping, row.pingText, known.Ping, row.ping);
        if (row.name.isNull())
            give(r.Name, PlayerRecord::Unknown);
        else
            store(r.Name, row.name, known.Name);
        store(r.LastMsg, row.lastMsgText, known.LastMsg);
        store(r.IP, row.ip, known.IP);
        store(r.PlayerPort, row.portText, known.PlayerPort);
        store(r.PlayerQPort, row.qportText, known.PlayerQPort, row.qport);
        store(r.PlayerRate, row.rateText, known.PlayerRate, row.rate);
        ++server.ScanCount;
    }
}

bool RosterMerge::inRosterOrder() const
{
    const ServerState &server = m_server;
    const int count = server.ScanCount;
    if (count <= 0 || count != server.PlayerCount || count > ServerState::MaxPlayers)
        return false;
    const bool byName = equal(server.ScanPlayers[1].IP, PlayerRecord::Unknown);
    for (int i = 1; i <= count; ++i) {
        const PlayerRecord &scanned = server.ScanPlayers[size_t(i)];
        const PlayerRecord &known = server.Players[size_t(i)];
        const bool noAddress = equal(scanned.IP, PlayerRecord::Unknown);
        if (noAddress != byName || !(byName ? equal(scanned.Name, known.Name) : sameAddress(scanned, known)))
            return false;
    }
    return true;
}

bool RosterMerge::hasRosterNamesakes() const
{
    const ServerState &server = m_server;
    const int scanCount = std::min(server.ScanCount, ServerState::MaxPlayers);
    const int rosterCount = std::clamp(server.PlayerCount, 0, ServerState::MaxPlayers);
    // The names the roster holds twice or more, counted once.
    QHash<QString, int> bearers;
    bearers.reserve(rosterCount);
    bool any = false;
    for (int j = 1; j <= rosterCount; ++j)
        any |= ++bearers[server.Players[size_t(j)].Name] == 2;
    if (!any)
        return false;
    for (int i = 1; i <= scanCount; ++i)
        if (bearers.value(server.ScanPlayers[size_t(i)].Name) >= 2)
            return true;
    return false;
}

void RosterMerge::merge(bool inOrder, bool distinctNames)
{
    try {
        ServerState &server = m_server;
        Stats &stats = m_stats;
        std::vector<PlayerRecord> &roster = server.Players;
        std::vector<PlayerRecord> &scan = server.ScanPlayers;
        const int rosterCount = std::clamp(server.PlayerCount, 0, ServerState::MaxPlayers);
        const int scanCount = std::clamp(server.ScanCount, 0, ServerState::MaxPlayers);

        // Hashes kept per slot while the text is unchanged, as most are from scan to scan.
        const auto hashOf = [](SlotCache<size_t> &cache, int slot, const QString &text) {
            return cache.get(slot, text, [](const QString &t) { return size_t(qHash(t)); });
        };
        const auto rosterNameHash = [&](int j) { return hashOf(m_rosterNameHash, j, roster[size_t(j)].Name); };
        const auto scanNameHash = [&](int i) { return hashOf(m_scanNameHash, i, scan[size_t(i)].Name); };
        const auto addressHash = [&](SlotCache<size_t> &ips, SlotCache<size_t> &ports, int slot, const PlayerRecord &row) {
            return hashOf(ips, slot, row.IP) ^ (hashOf(ports, slot, row.PlayerPort) * 0x9E3779B97F4A7C15ULL);
        };
        if (inOrder && distinctNames) {
            for (int i = 1; i <= scanCount; ++i) {
                PlayerRecord &row = scan[size_t(i)];
                row.NeighbourIndex = -1;
                row.ScanIndex = -1;
                row.Matched = false;
                row.NameUnique = true;
            }
        } else {
            prepare(scan, scanCount, m_scanNames, scanNameHash);
        }
        // Every row keeps its place: the address rule (or, without addresses, the unique-name
        // rule) finds roster row i for scan row i, and with unique names the neighbour rule
        // has nothing to tell apart. The rows are merged in place, as the general way would.
        if (inOrder && std::all_of(scan.begin() + 1, scan.begin() + 1 + scanCount, [](const PlayerRecord &r) { return r.NameUnique; })) {
            const Rule rule = equal(scan[1].IP, PlayerRecord::Unknown) ? Rule::UniqueName : Rule::Address;
            stats.players = 0;
            RosterChange &change = m_change;
            change.rows.resize(size_t(scanCount));
            for (int i = 1; i <= scanCount; ++i) {
                PlayerRecord &row = scan[size_t(i)];
                PlayerRecord &to = roster[size_t(i)];
                row.Matched = true;
                const bool reconnect = rule == Rule::Address && !equal(to.ClientNum, row.ClientNum);
                RosterChange::Row &changed = change.rows[size_t(i - 1)];
                changed = {i, takeScan(to, row, rule, rule == Rule::UniqueName)};
                change.renamed += (changed.cells & RosterChange::Name) != 0;
                change.reconnected += reconnect;
                to.ScanIndex = i;
            }
            change.left = 0;
            server.PlayerCount = scanCount;
            stats.players = server.PlayerCount;
            return;
        }
        prepare(roster, rosterCount, m_rosterNames, rosterNameHash);
        m_rosterAddresses.build(
            rosterCount, [&](int j) { return addressHash(m_rosterIpHash, m_rosterPortHash, j, roster[size_t(j)]); },
            [&](int a, int b) { return sameAddress(roster[size_t(a)], roster[size_t(b)]); });

        // The roster rows of one key are placed in roster order, and once placed a row stays so:
        // the search for the first unplaced one of a group goes forward only.
        m_nameCursor.assign(size_t(rosterCount) + 1, 0);
        m_addressCursor.assign(size_t(rosterCount) + 1, 0);
        const auto firstUnmatched = [&](const KeyGroups &groups, std::vector<int> &cursors, int first) {
            if (first == 0)
                return -1;
            // 0: not looked at yet, -1: every row of the group is placed.
            int &at = cursors[size_t(first)];
            if (at == 0)
                at = first;
            while (at > 0 && roster[size_t(at)].Matched)
                at = groups.next(at) == 0 ? -1 : groups.next(at);
            return at;
        };
        // The roster's first row bearing scan row i's name.
        const auto rosterName = [&](int i) {
            const QString &name = scan[size_t(i)].Name;
            return m_rosterNames.find(scanNameHash(i), [&](int j) { return roster[size_t(j)].Name == name; });
        };

        // Neighbour rule: a name shared in the scan is told apart by the names around it; the
        // last roster row of the name that has such a neighbour is the one.
        for (int i = 1; i <= scanCount; ++i) {
            PlayerRecord &row = scan[size_t(i)];
            if (row.NameUnique)
                continue;
            const QString &prevName = nameAt(scan, scanCount, i - 1);
            const QString &nextName = nameAt(scan, scanCount, i + 1);
            for (int j = rosterName(i); j != 0; j = m_rosterNames.next(j)) {
                if (!prevName.isEmpty() && prevName == nameAt(roster, rosterCount, j - 1))
                    row.NeighbourIndex = j;
                if (!nextName.isEmpty() && nextName == nameAt(roster, rosterCount, j + 1))
                    row.NeighbourIndex = j;
            }
        }

        // Every scan row's known player, if any, decided in scan order before any row is made.
        m_match.assign(size_t(scanCount) + 1, Match{});
        for (int i = 1; i <= scanCount; ++i) {
            PlayerRecord &row = scan[size_t(i)];
            Match &match = m_match[size_t(i)];

            // Address rule: the same address and port is the same client, whatever its name.
            if (row.IP != PlayerRecord::Unknown && !row.Matched) {
                const size_t hash = addressHash(m_scanIpHash, m_scanPortHash, i, row);
                const int first = m_rosterAddresses.find(hash, [&](int j) {
                    return sameAddress(roster[size_t(j)], row);
                });
                const int j = firstUnmatched(m_rosterAddresses, m_addressCursor, first);
                if (j > 0)
                    match = {j, Rule::Address, false};
            }

            // Name rules, for a row the address did not place. Only the first unplaced roster
            // row of the name is looked at: if it does not qualify, no later one does (they
            // share its uniqueness, and the neighbour rule names its row itself).
            if (match.row < 0) {
                const int j = firstUnmatched(m_rosterNames, m_nameCursor, rosterName(i));
                if (j > 0) {
                    if (row.NameUnique && roster[size_t(j)].NameUnique)
                        match = {j, Rule::UniqueName, true};
                    else if (row.NeighbourIndex > -1 && !roster[size_t(row.NeighbourIndex)].Matched)
                        match = {row.NeighbourIndex, Rule::Neighbour, false};
                }
            }

            if (match.row >= 0) {
                row.Matched = true;
                roster[size_t(match.row)].Matched = true;
            }
        }

        // The roster follows the order of the reply: a known player's row moves to its place
        // and takes the scan's fields, a new player arrives with his parse-time values.
        std::vector<PlayerRecord> &merged = m_spare;
        if (merged.size() != roster.size())
            merged.resize(roster.size());
        stats.players = 0;
        RosterChange &change = m_change;
        change.rows.resize(size_t(scanCount));
        for (int i = 1; i <= scanCount; ++i) {
            const Match &match = m_match[size_t(i)];
            PlayerRecord &to = merged[size_t(i)];
            RosterChange::Row &changed = change.rows[size_t(i - 1)];
            if (match.row >= 0) {
                to = std::move(roster[size_t(match.row)]);
                const bool reconnect = match.rule == Rule::Address && !equal(to.ClientNum, scan[size_t(i)].ClientNum);
                changed = {match.row, takeScan(to, scan[size_t(i)], match.rule, match.unique)};
                change.renamed += (changed.cells & RosterChange::Name) != 0;
                change.reconnected += reconnect;
            } else {
                to = scan[size_t(i)];
                changed = {};
                stats.totalplayers += 1;
                change.joined += 1;
            }
            to.ScanIndex = i;
        }
        change.left = rosterCount - (scanCount - change.joined);
        roster.swap(merged);
        server.PlayerCount = scanCount;
        stats.players = server.PlayerCount;
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("CopyPlayers")), true, QStringLiteral("CopyPlayers"));
    }
}
