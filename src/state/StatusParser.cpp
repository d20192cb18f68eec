#include "state/StatusParser.h"

#include "core/ActivityOutput.h"
#include "core/Clock.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/Numbers.h"
#include "core/SharedText.h"
#include "core/Stats.h"
#include "link/Framing.h"
#include "state/RosterMerge.h"
#include "state/ServerState.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

using SharedText::give;

const QString strStatus = QStringLiteral("status");
const QString crlf = QStringLiteral("\r\n");

// The fields of a full status row. The server prints every number with a least width and no
// greatest ("%3i %5i %4i ", the name padded to 16, "%7i ", the address padded to 22, "%5i %5i"),
// so a wide value pushes into the blanks beside it and no column is fixed: the row is read as
// the blank-separated fields it holds, three from the left and four from the right, and the
// name is whatever lies between them (a name may hold blanks and digits of its own).
struct FullRow
{
    QStringView num, score, ping, name, lastmsg, address, qport, rate;
};

// The field that starts at the first non-blank at or after `at`; `at` moves past it.
QStringView fieldFromLeft(const char16_t *row, qsizetype n, qsizetype &at)
{
    while (at < n && row[at] == u' ')
        ++at;
    const qsizetype from = at;
    while (at < n && row[at] != u' ')
        ++at;
    return QStringView(row + from, at - from);
}

// The field that ends at the last non-blank before `end`; `end` moves to its first character.
QStringView fieldFromRight(const char16_t *row, qsizetype &end)
{
    while (end > 0 && row[end - 1] == u' ')
        --end;
    const qsizetype to = end;
    while (end > 0 && row[end - 1] != u' ')
        --end;
    return QStringView(row + end, to - end);
}

// False when the row lacks a field (a line of another kind, a cut row): it is then no player.
bool readFullRow(QStringView text, FullRow &f)
{
    const char16_t *row = text.utf16();
    const qsizetype n = text.size();
    qsizetype left = 0;
    f.num = fieldFromLeft(row, n, left);
    f.score = fieldFromLeft(row, n, left);
    f.ping = fieldFromLeft(row, n, left);
    qsizetype right = n;
    f.rate = fieldFromRight(row, right);
    f.qport = fieldFromRight(row, right);
    f.address = fieldFromRight(row, right);
    f.lastmsg = fieldFromRight(row, right);
    // Seven fields, none read twice: a blank must part the ping from the lastmsg.
    if (f.ping.isEmpty() || f.lastmsg.isEmpty() || right <= left)
        return false;
    qsizetype from = left;
    qsizetype to = right;
    while (from < to && row[from] == u' ')
        ++from;
    while (to > from && row[to - 1] == u' ')
        --to;
    f.name = QStringView(row + from, to - from);
    return true;
}

// The numbers a row mostly holds (pings, scores, slots), each made once for the whole run.
const QString *smallNumber(QStringView text)
{
    constexpr int Lowest = -100;
    constexpr int Highest = 999;
    static const std::vector<QString> numbers = [] {
        std::vector<QString> all;
        for (int n = Lowest; n <= Highest; ++n)
            all.push_back(QString::number(n));
        return all;
    }();
    if (text.isEmpty() || text.size() > 4)
        return nullptr;
    int value = 0;
    qsizetype i = text.at(0) == u'-' ? 1 : 0;
    if (i == text.size())
        return nullptr;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return nullptr;
        value = value * 10 + (c - u'0');
    }
    if (text.at(0) == u'-')
        value = -value;
    if (value < Lowest || value > Highest)
        return nullptr;
    // "007" or "-0" read as a number but are other text.
    const QString &number = numbers[size_t(value - Lowest)];
    return number == text ? &number : nullptr;
}

// The text as stored: the same string as `known` when it reads the same (a field that did not
// change since the last scan shares the roster's copy), a number made once, or a new string.
// Most rows of a scan then allocate nothing.
QString stored(QStringView text, const QString &known)
{
    // An empty cell stays an empty string, never the null one a default field may hold.
    if (text.isEmpty())
        return text.toString();
    if (known == text)
        return known;
    if (const QString *number = smallNumber(text))
        return *number;
    return text.toString();
}

// The field set to the text as stored; a field still holding the known string that the text
// reads as is left alone.
void store(QString &field, QStringView text, const QString &known)
{
    if (!text.isEmpty() && known == text)
        give(field, known);
    else
        field = stored(text, known);
}

// A scan row as a fresh record starts, written over the row the slot held last scan: the
// strings the slot already holds are kept where they are the same.
void startRow(PlayerRecord &r, const QDateTime &now)
{
    static const PlayerRecord fresh;
    for (QString PlayerRecord::*field : {&PlayerRecord::ClientNum, &PlayerRecord::Ping, &PlayerRecord::Score,
                                         &PlayerRecord::IP, &PlayerRecord::PlayerPort, &PlayerRecord::PlayerQPort,
                                         &PlayerRecord::PlayerRate, &PlayerRecord::LastMsg})
        give(r.*field, PlayerRecord::Unknown);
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

// Bounds-safe slice: whatever of [from, from + n) lies inside text.
QStringView slice(QStringView text, qsizetype from, qsizetype n)
{
    if (from < 0 || from >= text.size() || n <= 0)
        return {};
    return text.sliced(from, std::min(n, text.size() - from));
}

} // namespace

QStringView StatusParser::rowAt(QStringView text, qsizetype index)
{
    if (index < 0 || index >= text.size())
        return {};
    // The next CR that a LF follows; a search for the single character is much the quicker.
    qsizetype end = text.indexOf(u'\r', index);
    while (end >= 0 && (end + 1 >= text.size() || text.at(end + 1) != u'\n'))
        end = text.indexOf(u'\r', end + 1);
    if (end < 0)
        return {}; // a row without its line end is not a row yet
    return text.sliced(index, end - index);
}

ScanResult StatusParser::takeStatusReply(const QString &cmd)
{
    // From the echo of the request on: the word itself can come in any datagram (a name,
    // a forged table), so it is not searched for.
    const qsizetype at = m_output.echoAt(cmd);
    if (at < 0)
        return ScanResult::Unusable;
    return takeStatusReply(cmd, QStringView(m_output.text()).sliced(at));
}

ScanResult StatusParser::takeStatusReply(const QString &cmd, QStringView text)
{
    try {
        const int pos = rowsStart(text, cmd);
        if (pos <= 0)
            return ScanResult::Unusable;
        if (!ParseScores(slice(text, pos - 1, text.size()), cmd))
            return ScanResult::Unusable;
        // A light status cannot tell apart players of one name, nor which of two namesakes the
        // roster knows is the one still there: the full status decides by address.
        if (cmd != strStatus && (HasDuplicateNames() || HasRosterNamesakes()))
            return ScanResult::NeedsFullStatus;
        // Only from a reply that is taken: a refused one must leave the map change to the next.
        GetMapName(mapText(text, cmd), cmd);
        m_merge.mergeScan();
        return ScanResult::Merged;
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("GetScores")), true,
                                 QStringLiteral("Error getting scores"));
        return ScanResult::Unusable;
    }
}

int StatusParser::rowsStart(QStringView reply, const QString &cmd)
{
    try {
        const bool full = cmd == strStatus;
        const qsizetype minimum = full ? 143 : 0;
        if (!reply.startsWith(cmd) || reply.size() <= minimum)
            return -1;

        qsizetype pos = 0; // 1-based
        if (full) {
            const qsizetype marker = reply.indexOf(QStringLiteral("num score ping"), cmd.size());
            // Without its header this is no status table (the word was found somewhere else,
            // a player's name say).
            if (marker < 0)
                return -1;
            // The rows follow the line of dashes under the header, whatever blanks pad the two.
            const qsizetype headerEnd = reply.indexOf(crlf, marker);
            if (headerEnd < 0)
                return -1;
            const QStringView dashes = rowAt(reply, headerEnd + 2);
            if (!isDashLine(dashes))
                return -1;
            pos = headerEnd + 2 + dashes.size() + 1;
        } else {
            // The end of the echo line, its underline, the status-response line, the info string.
            // Anything else after the echo (a late reply to another command, a server message)
            // is no light status, and its lines are no players.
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
            pos = index + 1;
        }

        if (slice(reply, pos - 1, 4) == Framing::strReplyEnd())
            return 0;
        return int(std::min<qsizetype>(pos, INT_MAX));
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("GoodStatus")), true, QStringLiteral("GoodStatus"));
        return -1;
    }
}

bool StatusParser::isDashLine(QStringView line)
{
    if (!line.contains(u'-'))
        return false;
    for (const QChar c : line)
        if (c != u'-' && c != u' ')
            return false;
    return true;
}

bool StatusParser::isStatusResponse(QStringView line)
{
    // The reply starts with the four FF of a connectionless packet and one more byte; the
    // transport removes only the "print" prefix, so they are still there.
    if (line.startsWith(QString(4, QChar(0xFF))))
        line = line.sliced(std::min<qsizetype>(5, line.size()));
    return line == QStringLiteral("statusResponse");
}

QStringView StatusParser::mapText(QStringView reply, const QString &cmd)
{
    if (cmd == strStatus)
        return reply;
    // The info string, the fourth line from the command word on.
    qsizetype index = 0;
    QStringView line;
    for (int n = 1; n <= 4; ++n) {
        line = rowAt(reply, index);
        index += line.size() + 2;
    }
    return line;
}

bool StatusParser::ParseScores(QStringView rows, const QString &cmd)
{
    try {
        ServerState &server = m_server;
        server.ScanCount = 0;
        const bool full = cmd == strStatus;
        // One moment for the whole scan: every row joins at the same time.
        const QDateTime now = m_clock.now();

        qsizetype index = full ? 2 : 0;
        QStringView row = rowAt(rows, index);
        index += row.size() + 2;
        while (!row.isEmpty() && server.ScanCount < ServerState::MaxPlayers) {
            const qsizetype L = row.size();
            FullRow f;
            if (!full || readFullRow(row, f)) {
                // The roster row at this place is most often the same player a scan ago.
                const int at = server.ScanCount + 1;
                static const PlayerRecord none;
                const PlayerRecord &known = at <= server.PlayerCount ? server.Players[at] : none;
                PlayerRecord &r = server.ScanPlayers[at];
                startRow(r, now);
                if (full) {
                    store(r.ClientNum, f.num, known.ClientNum);
                    store(r.Score, f.score, known.Score);
                    store(r.Ping, f.ping, known.Ping);
                    store(r.Name, f.name, known.Name);
                    store(r.LastMsg, f.lastmsg, known.LastMsg);
                    const qsizetype colon = f.address.lastIndexOf(u':');
                    if (colon < 0) {
                        store(r.IP, f.address, known.IP);
                    } else {
                        store(r.IP, f.address.first(colon), known.IP);
                        store(r.PlayerPort, f.address.sliced(colon + 1), known.PlayerPort);
                    }
                    store(r.PlayerQPort, f.qport, known.PlayerQPort);
                    store(r.PlayerRate, f.rate, known.PlayerRate);
                } else {
                    const int k = FindSpace(row);
                    if (k > 0) {
                        store(r.Ping, row.first(k - 1), known.Ping);
                        // Between the double quotes: from k + 2 up to the last character.
                        if (L - k - 2 > 0)
                            store(r.Name, row.sliced(k + 1, L - k - 2), known.Name);
                        else
                            r.Name = QString();
                    } else {
                        give(r.Name, PlayerRecord::Unknown);
                    }
                }
                ++server.ScanCount;
            }
            row = rowAt(rows, index);
            index += row.size() + 2;
        }
        return server.ScanCount > 0;
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("ParseScores")), true, QStringLiteral("ParseScores"));
        return false;
    }
}

void StatusParser::GetMapName(QStringView reply, const QString &cmd)
{
    Stats &stats = m_stats;
    ServerState &server = m_server;
    const bool full = cmd == strStatus;
    const QString key = full ? QStringLiteral("map:") : QStringLiteral("\\mapname\\");

    // The full reply starts with the command word, which the key search steps over; the info
    // string is a line of its own and may start with the key.
    const qsizetype at = reply.indexOf(key, full ? 6 : 0);
    qsizetype begin = -1;
    qsizetype end = -1;
    if (at >= 0) {
        if (full) {
            // "map: " and the name, up to the line's CR.
            begin = at + 5;
            end = reply.indexOf(u'\r', at + 2);
        } else {
            // The info string is one line of its own: the last value runs to its end.
            begin = at + key.size();
            end = reply.indexOf(u'\\', begin);
            if (end < 0)
                end = reply.size();
        }
    }

    if (end >= 0) {
        if (stats.map != server.prevmap)
            stats.totalmaps += 1;
        server.prevmap = stats.map;
        stats.map = end > begin ? reply.sliced(begin, end - begin).toString() : QString();
    } else {
        server.prevmap = stats.map;
        stats.map.clear();
    }
}

int StatusParser::FindSpace(QStringView text)
{
    const qsizetype at = text.indexOf(u' ');
    return at < 0 ? -1 : int(at + 1);
}

bool StatusParser::HasDuplicateNames() const
{
    const ServerState &server = m_server;
    const int count = std::min(server.ScanCount, ServerState::MaxPlayers);
    QSet<QString> seen;
    seen.reserve(std::max(count, 0));
    for (int i = 1; i <= count; ++i) {
        const QString &name = server.ScanPlayers[i].Name;
        if (seen.contains(name))
            return true;
        seen.insert(name);
    }
    return false;
}

bool StatusParser::HasRosterNamesakes() const
{
    const ServerState &server = m_server;
    const int scanCount = std::min(server.ScanCount, ServerState::MaxPlayers);
    const int rosterCount = std::clamp(server.PlayerCount, 0, ServerState::MaxPlayers);
    // The names the roster holds twice or more, counted once.
    QHash<QString, int> bearers;
    bearers.reserve(rosterCount);
    bool any = false;
    for (int j = 1; j <= rosterCount; ++j)
        any |= ++bearers[server.Players[j].Name] == 2;
    if (!any)
        return false;
    for (int i = 1; i <= scanCount; ++i)
        if (bearers.value(server.ScanPlayers[i].Name) >= 2)
            return true;
    return false;
}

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
