/*
 * Turns a server reply found in the activity output into an updated roster, then applies the kick
 * rules to it. GetScores finds the command's echo, checks the reply's layout, parses its rows into
 * ScanPlayers and merges them with Players, so that strikes, times and status survive from one
 * check to the next. runRules works on what that merge left behind, so it belongs after GetScores.
 * Everything passes through World, and both player arrays count from 1. Positions handed between
 * the parsing helpers also count from 1, while slice and rowAt take offsets from 0.
 */
#pragma once

// The status parse, the roster merge and the rules of a check as they stood before they were
// made fast, kept word for word as the yardstick tst_checkreference compares the real ones with.
// Plain loops over every pair, every entry trimmed and upper-cased per player: slow and obvious.
// Change this only together with a change of behaviour, never for speed.

#include "core/ActivityOutput.h"
#include "core/Latin1.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "enforce/KickAction.h"
#include "link/ConsoleText.h"
#include "link/CommandQueue.h"
#include "link/Framing.h"
#include "lists/ListFiles.h"
#include "log/History.h"
#include "state/ServerState.h"
#include "state/StatusParser.h"
#include "core/Stats.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <vector>

namespace ReferenceCheck {

// What the reference reads and changes; the kicks go through the real KickAction.
struct World
{
    // The references are borrowed, so these objects must outlive the World. The time is a copy:
    // every row of a scan gets the same stamp, and the impersonation rule measures ages against
    // that one moment.
    ServerState &server;
    Stats &stats;
    const Settings &settings;
    ListFiles &lists;
    ActivityOutput &output;
    KickAction &kicks;
    CommandQueue &queue;
    History &history;
    QDateTime now;
};

namespace detail {

// Selects the full reply format; any other command is parsed as the short one.
inline const QString strStatus = QStringLiteral("status");
inline const QString strOk = QStringLiteral("Ok");
inline const QString crlf = QStringLiteral("\r\n");

// Trims blanks only, and clamps both ends so that a reversed or overlong range gives an empty or
// shortened text. On "  ab " with 0 and 5 the ends move to 2 and 4, giving "ab".
inline QString cell(QStringView row, qsizetype from, qsizetype to)
{
    from = std::clamp<qsizetype>(from, 0, row.size());
    to = std::clamp<qsizetype>(to, from, row.size());
    while (from < to && row.at(from) == u' ')
        ++from;
    while (to > from && row.at(to - 1) == u' ')
        --to;
    return row.sliced(from, to - from).toString();
}

// Cuts the length to what is left of the text, so callers may pass a length that is too large;
// sliced itself requires a range inside the text.
inline QStringView slice(QStringView text, qsizetype from, qsizetype n)
{
    if (from < 0 || from >= text.size() || n <= 0)
        return {};
    return text.sliced(from, std::min(n, text.size() - from));
}

// A last row without its CR LF counts as empty, just like a blank row or an index past the end, so
// a row cut off in transit is not parsed.
inline QStringView rowAt(QStringView text, qsizetype index)
{
    if (index < 0 || index >= text.size())
        return {};
    const qsizetype end = text.indexOf(crlf, index);
    if (end < 0)
        return {};
    return text.sliced(index, end - index);
}

// Leaves prevmap holding the map of the call before, which the ping rule compares with the new
// one. Without a usable map entry the current map becomes empty.
inline void GetMapName(World &w, QStringView reply, const QString &cmd)
{
    const bool full = cmd == strStatus;
    const QString key = full ? QStringLiteral("map:") : QStringLiteral("\\mapname\\");
    const qsizetype at = reply.indexOf(key, full ? 6 : 0);
    qsizetype begin = -1;
    qsizetype end = -1;
    if (at >= 0) {
        if (full) {
            // Skips the four characters of "map:" and one blank. With the key at 20 in "map:
            // dm/mohdm1", the name runs from 25 up to the CR at 34.
            begin = at + 5;
            end = reply.indexOf(u'\r', at + 2);
        } else {
            begin = at + key.size();
            end = reply.indexOf(u'\\', begin);
            // The map may be the last key in the line, with no backslash after it.
            if (end < 0)
                end = reply.size();
        }
    }
    if (end >= 0) {
        // Compares the two maps before they are shifted, so a change read in one call is counted
        // in the next one that finds a map.
        if (w.stats.map != w.server.prevmap)
            w.stats.totalmaps += 1;
        w.server.prevmap = w.stats.map;
        w.stats.map = end > begin ? reply.sliced(begin, end - begin).toString() : QString();
    } else {
        w.server.prevmap = w.stats.map;
        w.stats.map.clear();
    }
}

inline bool isDashLine(QStringView line)
{
    // Without this an empty or all-blank line would pass the loop below.
    if (!line.contains(u'-'))
        return false;
    for (const QChar c : line)
        if (c != u'-' && c != u' ')
            return false;
    return true;
}

inline bool isStatusResponse(QStringView line)
{
    // Drops the four 0xFF characters and the one after them; min covers a line that is just the
    // four. A line without the prefix is compared as it is.
    if (line.startsWith(QString(4, QChar(0xFF))))
        line = line.sliced(std::min<qsizetype>(5, line.size()));
    return line == QStringLiteral("statusResponse");
}

// The short reply keeps its map in the fourth row, the same row GoodStatus requires to start with
// a backslash. Adding 2 steps over each CR LF.
inline QStringView mapText(QStringView reply, const QString &cmd)
{
    if (cmd == strStatus)
        return reply;
    qsizetype index = 0;
    QStringView line;
    for (int n = 1; n <= 4; ++n) {
        line = rowAt(reply, index);
        index += line.size() + 2;
    }
    return line;
}

// Returns -1 for a reply of the wrong shape, 0 for a good one with no player rows, and otherwise
// the 1-based position where ParseScores starts.
inline int GoodStatus(QStringView reply, const QString &cmd)
{
    const bool full = cmd == strStatus;
    const qsizetype minimum = full ? 143 : 0;
    if (!reply.startsWith(cmd) || reply.size() <= minimum)
        return -1;
    qsizetype pos = 0;
    if (full) {
        const qsizetype marker = reply.indexOf(QStringLiteral("num score ping"), cmd.size());
        if (marker < 0)
            return -1;
        const qsizetype headerEnd = reply.indexOf(crlf, marker);
        if (headerEnd < 0)
            return -1;
        const QStringView dashes = rowAt(reply, headerEnd + 2);
        if (!isDashLine(dashes))
            return -1;
        // This points at the CR that ends the dash line, not at the first row. With headerEnd at
        // 200 and 60 dashes, pos is 263, so offset 262 is that CR and the rows begin at 264;
        // ParseScores skips the two characters.
        pos = headerEnd + 2 + dashes.size() + 1;
    } else {
        qsizetype index = 0;
        QStringView line;
        for (int n = 1; n <= 4; ++n) {
            line = rowAt(reply, index);
            if (n == 3 && !isStatusResponse(line))
                return -1;
            index += line.size() + 2;
        }
        if (!line.startsWith(u'\\'))
            return -1;
        // Here index is already past the fourth row's CR LF, so the position is that of the first
        // player row and nothing needs skipping.
        pos = index + 1;
    }
    // The end mark standing where the rows would begin means nobody is playing. GetScores treats 0
    // like -1, so the roster stays as it was.
    if (slice(reply, pos - 1, 4) == Framing::strReplyEnd())
        return 0;
    return int(std::min<qsizetype>(pos, INT_MAX));
}

inline int FindSpace(QStringView text)
{
    const qsizetype at = text.indexOf(u' ');
    return at < 0 ? -1 : int(at + 1);
}

// Fills ScanPlayers from slot 1 until an empty row or MaxPlayers, and returns false if no row
// could be used. A full row with fewer than seven fields is passed over without ending the scan.
inline bool ParseScores(World &w, QStringView rows, const QString &cmd)
{
    ServerState &server = w.server;
    server.ScanCount = 0;
    const bool full = cmd == strStatus;
    qsizetype index = full ? 2 : 0;
    QStringView row = rowAt(rows, index);
    index += row.size() + 2;
    while (!row.isEmpty() && server.ScanCount < ServerState::MaxPlayers) {
        const qsizetype L = row.size();
        // A full row is its blank-separated fields: three from the left, four from the right,
        // the name what lies between.
        const QStringList fields = row.toString().split(u' ', Qt::SkipEmptyParts);
        if (!full || fields.size() >= 7) {
            PlayerRecord r;
            if (full) {
                r.ClientNum = fields.at(0);
                r.Score = fields.at(1);
                r.Ping = fields.at(2);
                const qsizetype n = fields.size();
                r.LastMsg = fields.at(n - 4);
                const QString address = fields.at(n - 3);
                r.PlayerQPort = fields.at(n - 2);
                r.PlayerRate = fields.at(n - 1);
                // The name: from after the third field to before the fourth from the right.
                qsizetype from = 0;
                for (int i = 0; i < 3; ++i)
                    from = row.indexOf(fields.at(i), from) + fields.at(i).size();
                qsizetype to = row.size();
                for (int i = 1; i <= 4; ++i)
                    to = row.lastIndexOf(fields.at(n - i), to - 1);
                r.Name = cell(row, from, to);
                // Only what follows the last colon is the port; without a colon PlayerPort keeps
                // its default.
                const qsizetype colon = address.lastIndexOf(u':');
                if (colon < 0) {
                    r.IP = address;
                } else {
                    r.IP = address.left(colon);
                    r.PlayerPort = address.mid(colon + 1);
                }
            } else {
                // The name is taken without the character on either side of it. For 45 "Bob" the
                // length is 8 and k is 3, so the ping is the first 2 characters and the name the 3
                // from offset 4.
                const int k = FindSpace(row);
                if (k > 0) {
                    r.Ping = row.first(k - 1).toString();
                    r.Name = (L - k - 2 > 0) ? row.sliced(k + 1, L - k - 2).toString() : QString();
                } else {
                    r.Name = PlayerRecord::Unknown;
                }
            }
            // Both times start equal. The merge replaces them for players it recognises, so a
            // newcomer keeps this moment as its time of joining and of taking the name.
            r.JoinTime = w.now;
            r.NameTime = w.now;
            // Raising the count first leaves slot 0 unused; the last slot used can be MaxPlayers
            // itself, so the array needs one element more than that.
            server.ScanPlayers[++server.ScanCount] = std::move(r);
        }
        row = rowAt(rows, index);
        index += row.size() + 2;
    }
    return server.ScanCount > 0;
}

inline bool HasDuplicateNames(const World &w)
{
    const int count = std::min(w.server.ScanCount, ServerState::MaxPlayers);
    for (int i = 1; i < count; ++i)
        for (int j = i + 1; j <= count; ++j)
            if (w.server.ScanPlayers[i].Name == w.server.ScanPlayers[j].Name)
                return true;
    return false;
}

// Catches a case HasDuplicateNames misses: two known players share a name and the scan lists only
// one of them, so the name cannot say which one is left. Counting stops at two, as more would not
// change the answer.
inline bool HasRosterNamesakes(const World &w)
{
    const ServerState &server = w.server;
    const int scanCount = std::min(server.ScanCount, ServerState::MaxPlayers);
    const int rosterCount = std::clamp(server.PlayerCount, 0, ServerState::MaxPlayers);
    for (int i = 1; i <= scanCount; ++i) {
        int bearers = 0;
        for (int j = 1; j <= rosterCount && bearers < 2; ++j)
            if (server.Players[j].Name == server.ScanPlayers[i].Name)
                ++bearers;
        if (bearers >= 2)
            return true;
    }
    return false;
}

// Clears what an earlier merge left in the rows, then marks every bearer of a repeated name. Names
// compare exactly here, so "Al" and "AL" are both unique.
inline void prepare(std::vector<PlayerRecord> &rows, int count)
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

// Returns an empty name outside 1 to count, so the first and last rows can ask for neighbours they
// do not have. The static string keeps the returned reference valid.
inline const QString &nameAt(const std::vector<PlayerRecord> &rows, int count, int i)
{
    static const QString none;
    return i >= 1 && i <= count ? rows[i].Name : none;
}

// NameTime is left out because it depends on how the player was matched: by address it is kept
// only if the name is unchanged, by name it is kept in every case.
inline void carryHistory(PlayerRecord &row, const PlayerRecord &known)
{
    row.PingStrikes = known.PingStrikes;
    row.JoinTime = known.JoinTime;
    row.Status = known.Status;
    row.KickTime = known.KickTime;
    row.KickWaitsForSlot = known.KickWaitsForSlot;
}

// Has to follow carryHistory, which would otherwise bring the old strikes, status and kick time
// back.
inline void resetKickState(PlayerRecord &row)
{
    row.PingStrikes = 0;
    row.Status = strOk;
    row.KickTime = QDateTime();
}

inline void fillUnknown(QString &field, const QString &known)
{
    if (field == PlayerRecord::Unknown)
        field = known;
}

} // namespace detail

// Matches each scanned row to at most one roster entry, by address and port first and by name
// second, and leaves the roster in scan order. Whoever is missing from the scan drops out.
inline void CopyPlayers(World &w)
{
    using namespace detail;
    ServerState &server = w.server;
    Stats &stats = w.stats;
    std::vector<PlayerRecord> &roster = server.Players;
    std::vector<PlayerRecord> &scan = server.ScanPlayers;
    const int rosterCount = std::clamp(server.PlayerCount, 0, ServerState::MaxPlayers);
    const int scanCount = std::clamp(server.ScanCount, 0, ServerState::MaxPlayers);

    prepare(roster, rosterCount);
    prepare(scan, scanCount);

    // Tells namesakes apart by who stands next to them. If scan and roster both read A, X, B, X,
    // the first X finds roster entry 2 through A and B, the second finds entry 4 through B. Should
    // several entries fit, the last one found stays.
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
    // Collected apart from the roster, because writing a result into its slot at once could
    // overwrite an entry that a later row still has to match.
    std::vector<PlayerRecord> merged;
    merged.reserve(scanCount);

    for (int i = 1; i <= scanCount; ++i) {
        PlayerRecord &row = scan[i];
        int match = -1;
        if (row.IP != PlayerRecord::Unknown && !row.Matched) {
            for (int j = 1; j <= rosterCount; ++j) {
                const PlayerRecord &known = roster[j];
                if (known.Matched || known.IP != row.IP || known.PlayerPort != row.PlayerPort)
                    continue;
                PlayerRecord m = row;
                carryHistory(m, known);
                // After a rename the row keeps the scan's time, so NameTime differs from JoinTime
                // and the impersonation rule can see that the name was changed during the stay.
                if (known.Name == row.Name)
                    m.NameTime = known.NameTime;
                // The same address under another client number does not inherit strikes, status or
                // kick time, though JoinTime stays.
                if (known.ClientNum != row.ClientNum)
                    resetKickState(m);
                merged.push_back(std::move(m));
                match = j;
                break;
            }
        }
        if (match < 0) {
            for (int j = 1; j <= rosterCount; ++j) {
                if (roster[j].Matched || roster[j].Name != row.Name)
                    continue;
                bool unique = false;
                // The name decides alone only if it is unique on both sides. Otherwise the
                // neighbour found above is used, provided no earlier row took it; failing both,
                // the row ends up as a new player.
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
                // Address and port are filled in as a pair, so a port never ends up beside an
                // address it was not seen with.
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
                // Tests the scanned row and not m, whose client number may just have been filled
                // in from the roster.
                if (unique && row.ClientNum == PlayerRecord::Unknown && known.Status != strOk)
                    resetKickState(m);
                merged.push_back(std::move(m));
                break;
            }
        }
        if (match >= 0) {
            // The record pushed last belongs to this row. Marking both sides keeps the roster
            // entry from being matched twice and the row from being added again as new.
            merged.back().ScanIndex = i;
            row.Matched = true;
            roster[match].Matched = true;
        }
    }

    for (int i = 1; i <= scanCount; ++i) {
        if (scan[i].Matched)
            continue;
        merged.push_back(scan[i]);
        merged.back().ScanIndex = i;
        stats.totalplayers += 1;
    }
    // Each scanned row gave exactly one record, so the slots from 1 to scanCount are filled
    // without gaps. If row 2 of 3 is new, merged holds rows 1, 3, 2 and ScanIndex puts them back
    // in order.
    for (PlayerRecord &m : merged) {
        const int at = m.ScanIndex;
        roster[at] = std::move(m);
    }
    server.PlayerCount = int(merged.size());
    stats.players = server.PlayerCount;
}

inline ScanResult GetScores(World &w, const QString &cmd)
{
    using namespace detail;
    const QString &all = w.output.text();
    const qsizetype at = w.output.echoAt(cmd);
    if (at < 0)
        return ScanResult::Unusable;
    // A view into the output text, so nothing may be appended to the output while it is in use.
    const QStringView text = QStringView(all).sliced(at);
    const int pos = GoodStatus(text, cmd);
    if (pos <= 0)
        return ScanResult::Unusable;
    if (!ParseScores(w, slice(text, pos - 1, text.size()), cmd))
        return ScanResult::Unusable;
    // Short rows lack the addresses that would separate namesakes. Returning before the map and
    // the merge leaves both as they were, though ScanPlayers already holds the new rows.
    if (cmd != strStatus && (HasDuplicateNames(w) || HasRosterNamesakes(w)))
        return ScanResult::NeedsFullStatus;
    GetMapName(w, mapText(text, cmd), cmd);
    CopyPlayers(w);
    return ScanResult::Merged;
}

// The rules of one check, in the check's order, with no server log (the tests keep it off).
inline void runRules(World &w)
{
    using namespace detail;
    const Settings &s = w.settings;
    ServerState &server = w.server;
    // No rule acts on a player kicked earlier in the check.
    w.kicks.newCheck();
    // The first rule to kick a player sets the reason, so the order of the rules below matters.
    const auto kick = [&](int i, KickReason reason) {
        if (!w.kicks.kickedThisCheck(i))
            w.kicks.kickPlayer(i, reason);
    };

    if (s.KickTK) {
        for (int i = 1; i <= server.PlayerCount; ++i) {
            int score = 0;
            // A score that is no number is passed over, and the limit itself is still allowed:
            // with TKLimit at -3, a score of -3 stays and -4 is kicked.
            if (Numbers::toInt32(server.Players[i].Score, &score) && score < s.TKLimit)
                kick(i, KickReason::TeamKills);
        }
    }

    if (s.KickBanned) {
        for (int i = 1; i <= server.PlayerCount; ++i) {
            const PlayerRecord &p = server.Players[i];
            const QString ip = Latin1::trimBlanks(p.IP);
            const QString name = Latin1::upper(Latin1::trimBlanks(p.Name));
            const QStringList bannedIPs = w.lists.BannedIPs;
            const QStringList bannedNames = w.lists.BannedNames;
            bool ipBanned = false, nameBanned = false;
            // Entries must equal the whole address or name, names regardless of case. When both
            // are banned, the address gives the reason.
            for (const QString &entry : bannedIPs)
                ipBanned |= Latin1::trimBlanks(entry) == ip;
            for (const QString &entry : bannedNames)
                nameBanned |= Latin1::upper(Latin1::trimBlanks(entry)) == name;
            if (ipBanned)
                kick(i, KickReason::BannedAddress);
            else if (nameBanned)
                kick(i, KickReason::BannedName);
        }
    }

    if (s.KickPing) {
        const QString &prevmap = server.prevmap;
        const QString &map = w.stats.map;
        // Skipping leaves the strikes as they are. An empty prevmap, as after a reply without a
        // map, does not count as a change.
        if (!prevmap.isEmpty() && prevmap != map && s.SkipMap) {
            w.output.append(QStringLiteral("Changed from [") + prevmap + QStringLiteral("] to [") + map
                            + QStringLiteral("] - skipping ping check") + crlf);
        } else {
            for (int i = 1; i <= server.PlayerCount; ++i) {
                PlayerRecord &p = server.Players[i];
                int ping = 0;
                // A ping that is no number, such as ZMBI, neither adds a strike nor clears any.
                if (!Numbers::toInt32(p.Ping, &ping))
                    continue;
                int strikes = p.PingStrikes;
                // With MaxPing 200 and PingPasses 3, pings of 250, 250 and 250 lead to a kick on
                // the third check, while a 200 in between sets the count back to 0.
                if (ping > s.MaxPing) {
                    ++strikes;
                    if (strikes >= s.PingPasses)
                        kick(i, KickReason::HighPing);
                } else {
                    strikes = 0;
                }
                p.PingStrikes = strikes;
            }
        }
    }

    if (s.QPort) {
        for (int i = 1; i <= server.PlayerCount; ++i) {
            int qport = 0;
            // Both ends of the range are allowed, as in the rate rule below.
            if (Numbers::toInt32(server.Players[i].PlayerQPort, &qport) && (qport < s.QPortMin || qport > s.QPortMax))
                kick(i, KickReason::QPort);
        }
    }

    if (s.Rate) {
        for (int i = 1; i <= server.PlayerCount; ++i) {
            int rate = 0;
            if (Numbers::toInt32(server.Players[i].PlayerRate, &rate) && (rate < s.RateMin || rate > s.RateMax))
                kick(i, KickReason::Rate);
        }
    }

    if (s.NameCheck) {
        for (int i = 1; i <= server.PlayerCount; ++i) {
            const QString name = Latin1::upper(Latin1::trimBlanks(server.Players[i].Name));
            const QStringList badNames = w.lists.BadNames;
            bool bad = false;
            for (const QString &entry : badNames) {
                const QString word = Latin1::trimBlanks(entry);
                // Every text contains the empty one, so a blank entry would otherwise hit every
                // player. The word may stand anywhere in the name.
                if (!word.isEmpty() && name.contains(word))
                    bad = true;
            }
            if (bad)
                kick(i, KickReason::BadWordInName);
        }
    }

    if (s.KickImpersonators) {
        std::vector<PlayerRecord> &players = server.Players;
        const int count = server.PlayerCount;
        for (int i = 1; i < count; ++i) {
            for (int j = i + 1; j <= count; ++j) {
                const PlayerRecord &a = players[i];
                const PlayerRecord &b = players[j];
                if (Latin1::upper(a.Name) != Latin1::upper(b.Name))
                    continue;
                // Once either of the two is kicked the clash is settled, so a third namesake is
                // compared only with those who remain.
                if (w.kicks.kickedThisCheck(i) || w.kicks.kickedThisCheck(j))
                    continue;
                if (a.Ping == QStringLiteral("ZMBI") || Latin1::trimBlanks(a.Name).isEmpty() || a.IP == b.IP
                    || a.Name == QStringLiteral("UnnamedSoldier") || a.Name == QStringLiteral("Unnamed Soldier"))
                    continue;
                // The suspect is whoever took the name later; with equal times it is the one in
                // the lower slot.
                const int k = a.NameTime < b.NameTime ? j : i;
                const PlayerRecord &suspect = players[k];
                const QString warning = QStringLiteral("say WARNING: ") + ConsoleText::clean(suspect.Name)
                                        + QStringLiteral(" - there is another player already playing with that name. "
                                                         "You have 60 sec to change your name.");
                const auto warn = [&] {
                    // The history gets an entry only when AddSrvCmd returns true.
                    if (w.queue.AddSrvCmd(warning, true, false, true, 0))
                        w.history.record(History::Warning, Latin1::trimBlanks(suspect.ClientNum), suspect.Name,
                                         suspect.IP,
                                         QStringLiteral("there is another player already playing with that name"));
                };
                // Without a client number the suspect is only warned. Otherwise a name changed
                // since joining means a kick at once, while a player who joined under it is warned
                // until 62208 ms have passed: 30 seconds after joining brings a warning, 63
                // seconds a kick.
                if (suspect.ClientNum == PlayerRecord::Unknown)
                    warn();
                else if (suspect.NameTime != suspect.JoinTime || suspect.JoinTime.msecsTo(w.now) > 62208)
                    kick(k, KickReason::StolenName);
                else
                    warn();
            }
        }
    }
}

} // namespace ReferenceCheck
