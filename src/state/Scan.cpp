#include "state/Scan.h"

#include "core/Numbers.h"
#include "link/Framing.h"
#include "state/PlayerRecord.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

const QString crlf = QStringLiteral("\r\n");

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

// A field as toInt32 reads it; the fields hold no blanks, so this reads them in one pass.
inline std::optional<int> wholeNumber(QStringView text)
{
    const qsizetype n = text.size();
    const char16_t *c = text.utf16();
    const qsizetype i0 = n > 0 && (c[0] == u'-' || c[0] == u'+') ? 1 : 0;
    if (i0 == n)
        return std::nullopt;
    // Bounded as the value grows, not by the count of digits: leading zeros are no overflow.
    qint64 value = 0;
    for (qsizetype i = i0; i < n; ++i) {
        const unsigned digit = unsigned(c[i]) - u'0';
        if (digit > 9)
            return std::nullopt;
        value = value * 10 + digit;
        if (value > qint64(Numbers::Int32Max) + 1)
            return std::nullopt;
    }
    if (c[0] == u'-')
        value = -value;
    if (value < Numbers::Int32Min || value > Numbers::Int32Max)
        return std::nullopt;
    return int(value);
}

// A sign and digits, read as toInt32 reads them but wider: the server prints lastmsg unsigned.
std::optional<qint64> wideNumber(QStringView text)
{
    const bool negative = !text.isEmpty() && text.front() == u'-';
    qsizetype i = negative || (!text.isEmpty() && text.front() == u'+') ? 1 : 0;
    if (i == text.size() || text.size() - i > 18)
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

// The server prints every number with a least width and no greatest ("%3i %5i %4i ", the name
// padded to 16, "%7i ", the address padded to 22, "%5i %5i"), so a wide value pushes into the
// blanks beside it and no column is fixed: the row is read as the blank-separated fields it
// holds, three from the left and four from the right, and the name is whatever lies between
// them (a name may hold blanks and digits of its own). False when the row lacks a field (a
// line of another kind, a cut row): it is then no player.
bool readFullRow(QStringView text, ScanRow &r)
{
    const char16_t *row = text.utf16();
    const qsizetype n = text.size();
    qsizetype left = 0;
    r.slotText = fieldFromLeft(row, n, left);
    r.scoreText = fieldFromLeft(row, n, left);
    r.pingText = fieldFromLeft(row, n, left);
    qsizetype right = n;
    r.rateText = fieldFromRight(row, right);
    r.qportText = fieldFromRight(row, right);
    const QStringView address = fieldFromRight(row, right);
    r.lastMsgText = fieldFromRight(row, right);
    // Seven fields, none read twice: a blank must part the ping from the lastmsg.
    if (r.pingText.isEmpty() || r.lastMsgText.isEmpty() || right <= left)
        return false;
    qsizetype from = left;
    qsizetype to = right;
    while (from < to && row[from] == u' ')
        ++from;
    while (to > from && row[to - 1] == u' ')
        --to;
    r.name = QStringView(row + from, to - from);
    // No colon: the whole address is the IP and there is no port.
    const qsizetype colon = address.lastIndexOf(u':');
    r.ip = colon < 0 ? address : address.first(colon);
    r.portText = colon < 0 ? QStringView() : address.sliced(colon + 1);

    r.slot = wholeNumber(r.slotText);
    r.score = wholeNumber(r.scoreText);
    r.ping = wholeNumber(r.pingText);
    r.port = wholeNumber(r.portText);
    r.qport = wholeNumber(r.qportText);
    r.rate = wholeNumber(r.rateText);
    r.lastMsg = wideNumber(r.lastMsgText);
    return true;
}

// A light line: the ping, a blank, the name between double quotes (the last character is taken
// for the closing quote whatever it is). Without a blank the line carries neither.
void readLightRow(QStringView row, ScanRow &r)
{
    const qsizetype blank = row.indexOf(u' ');
    if (blank < 0)
        return;
    r.pingText = row.first(blank);
    r.ping = wholeNumber(r.pingText);
    const qsizetype length = row.size() - blank - 3;
    r.name = row.sliced(blank + 1, 0);
    if (length > 0)
        r.name = row.sliced(blank + 2, length);
}

// The name as the roster will know it: a row without one is the unknown name.
QStringView shownName(const ScanRow &r) { return r.name.isNull() ? QStringView(PlayerRecord::Unknown) : r.name; }

// A hash that only groups names (equal names are then compared): a short name is hashed in a
// few instructions a character, inline.
inline size_t groupHash(QStringView name)
{
    quint64 h = 14695981039346656037ULL;
    for (const QChar c : name)
        h = (h ^ c.unicode()) * 1099511628211ULL;
    return size_t(h);
}

// Whether two rows show one name; names are grouped by their hash, not compared pair by pair.
bool hasNamesakes(const std::vector<ScanRow> &rows)
{
    std::vector<std::pair<size_t, int>> byHash;
    byHash.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        byHash.emplace_back(groupHash(shownName(rows[i])), int(i));
    std::sort(byHash.begin(), byHash.end());
    for (size_t i = 0; i < byHash.size(); ++i)
        for (size_t j = i + 1; j < byHash.size() && byHash[j].first == byHash[i].first; ++j)
            if (shownName(rows[size_t(byHash[i].second)]) == shownName(rows[size_t(byHash[j].second)]))
                return true;
    return false;
}

bool isDashLine(QStringView line)
{
    if (!line.contains(u'-'))
        return false;
    for (const QChar c : line)
        if (c != u'-' && c != u' ')
            return false;
    return true;
}

bool isStatusResponse(QStringView line)
{
    // The reply starts with the four FF of a connectionless packet and one more byte; the
    // transport removes only the "print" prefix, so they are still there.
    if (line.startsWith(QString(4, QChar(0xFF))))
        line = line.sliced(std::min<qsizetype>(5, line.size()));
    return line == u"statusResponse";
}

// Bounds-safe slice: whatever of [from, from + n) lies inside text.
QStringView slice(QStringView text, qsizetype from, qsizetype n)
{
    if (from < 0 || from >= text.size() || n <= 0)
        return {};
    return text.sliced(from, std::min(n, text.size() - from));
}

// The text the map is read from: the whole full reply, or the light reply's info string, the
// fourth line from the command word on.
QStringView mapSource(ScanKind kind, QStringView text)
{
    if (kind == ScanKind::Full)
        return text;
    qsizetype index = 0;
    QStringView line;
    for (int n = 1; n <= 4; ++n) {
        line = StatusReply::lineAt(text, index);
        index += line.size() + 2;
    }
    return line;
}

} // namespace

namespace StatusReply {

QStringView command(ScanKind kind) { return kind == ScanKind::Full ? u"status" : u"getStatus"; }

QStringView lineAt(QStringView text, qsizetype index)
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

int rowsStart(ScanKind kind, QStringView reply)
{
    const bool full = kind == ScanKind::Full;
    const QStringView cmd = command(kind);
    const qsizetype minimum = full ? 143 : 0;
    if (!reply.startsWith(cmd) || reply.size() <= minimum)
        return -1;

    qsizetype pos = 0; // 1-based
    if (full) {
        const qsizetype marker = reply.indexOf(u"num score ping", cmd.size());
        // Without its header this is no status table (the word was found somewhere else,
        // a player's name say).
        if (marker < 0)
            return -1;
        // The rows follow the line of dashes under the header, whatever blanks pad the two.
        const qsizetype headerEnd = reply.indexOf(crlf, marker);
        if (headerEnd < 0)
            return -1;
        const QStringView dashes = lineAt(reply, headerEnd + 2);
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
            line = lineAt(reply, index);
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
}

std::optional<QStringView> mapName(ScanKind kind, QStringView source)
{
    const bool full = kind == ScanKind::Full;
    const QStringView key = full ? QStringView(u"map:") : QStringView(u"\\mapname\\");
    // The full reply starts with the command word, which the key search steps over; the info
    // string is a line of its own and may start with the key.
    const qsizetype at = source.indexOf(key, full ? 6 : 0);
    if (at < 0)
        return std::nullopt;
    qsizetype begin = 0;
    qsizetype end = 0;
    if (full) {
        // "map: " and the name, up to the line's CR.
        begin = at + 5;
        end = source.indexOf(u'\r', at + 2);
        if (end < 0)
            return std::nullopt;
    } else {
        // The info string is one line of its own: the last value runs to its end.
        begin = at + key.size();
        end = source.indexOf(u'\\', begin);
        if (end < 0)
            end = source.size();
    }
    return end > begin ? source.sliced(begin, end - begin) : source.sliced(end, 0);
}

void read(ScanKind kind, QStringView text, StatusScan &into)
{
    using Outcome = StatusScan::Outcome;
    into.kind = kind;
    into.rows.clear();
    into.map.reset();
    const int pos = rowsStart(kind, text);
    if (pos < 0) {
        into.outcome = Outcome::NoReply;
        return;
    }
    into.map = mapName(kind, mapSource(kind, text));
    if (pos == 0) {
        into.outcome = Outcome::NoPlayers;
        return;
    }

    const bool full = kind == ScanKind::Full;
    const QStringView rows = slice(text, pos - 1, text.size());
    // The rows part starts at the CR LF that ends the dash line in a full reply.
    qsizetype index = full ? 2 : 0;
    QStringView line = lineAt(rows, index);
    index += line.size() + 2;
    while (!line.isEmpty() && into.rows.size() < size_t(StatusScan::MaxRows)) {
        // Read in place: a row that is no player is taken back.
        ScanRow &r = into.rows.emplace_back();
        if (!full)
            readLightRow(line, r);
        else if (!readFullRow(line, r))
            into.rows.pop_back();
        line = lineAt(rows, index);
        index += line.size() + 2;
    }
    if (into.rows.empty())
        into.outcome = Outcome::NoRows;
    // A light status cannot tell apart players of one name: the full status decides by address.
    else if (!full && hasNamesakes(into.rows))
        into.outcome = Outcome::NeedsFullStatus;
    else
        into.outcome = Outcome::Rows;
}

StatusScan read(ScanKind kind, QStringView text)
{
    StatusScan scan;
    read(kind, text, scan);
    return scan;
}

} // namespace StatusReply
