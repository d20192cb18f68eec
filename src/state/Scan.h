#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <vector>

// Which status request a reply answers: the full table ("status", by rcon) or the light
// connectionless one ("getStatus"), which lists only a ping and a name per player.
enum class ScanKind { Full, Light };

// One player row of a status reply. The texts are views into the reply text, valid while it
// is, exactly as the server sent them; a null view is a field the row does not carry (a light
// row holds only the ping and the name; an address without a colon has no port). The numbers
// are those texts read as the rules read a field, a whole number that fits 32 bits
// (Numbers::toInt32): empty where the field is absent or no such number ("CNCT", "x9").
// lastMsg is wider: the server prints it unsigned, ten digits just after a client connects.
struct ScanRow
{
    QStringView slotText, scoreText, pingText, name, lastMsgText, ip, portText, qportText, rateText;
    std::optional<int> slot, score, ping, port, qport, rate;
    std::optional<qint64> lastMsg;
};

// What one status reply says, read without touching anything else.
struct StatusScan
{
    static constexpr int MaxRows = 256;

    enum class Outcome {
        NoReply,         // no reply to the request: not its command, no table, too short
        NoPlayers,       // the table is followed at once by an empty line
        NoRows,          // where rows belong, none could be read (cut short, lines of another kind)
        NeedsFullStatus, // a light reply naming two players alike: only the full table tells them apart
        Rows,            // rows to merge
    };

    ScanKind kind = ScanKind::Full;
    Outcome outcome = Outcome::NoReply;
    // The map's name as the reply gives it (maybe empty); none when the reply names no map.
    std::optional<QStringView> map;
    std::vector<ScanRow> rows; // in the order of the reply, at most MaxRows

    // Whether the reply had a place for rows, so that a roster may be made of them.
    bool hasRowsPart() const { return outcome >= Outcome::NoRows; }
};

// Pure functions from a status reply's text to what it says. The text starts at the command
// word of the request's echo: the echo's line and underline, then the reply's text, CR LF line
// ends, as the activity box shows the exchange.
namespace StatusReply {

// The command word a request of this kind sends.
QStringView command(ScanKind kind);

StatusScan read(ScanKind kind, QStringView text);
// The same into a scan whose row buffer is reused, so that a warm reader allocates nothing.
void read(ScanKind kind, QStringView text, StatusScan &into);

// Where the rows begin in text (1-based, at the CR LF before them), 0 when the table is
// followed at once by an empty line, -1 when text is no reply to a request of this kind.
int rowsStart(ScanKind kind, QStringView text);

// The map named in source: the whole full reply, or the light reply's info string.
std::optional<QStringView> mapName(ScanKind kind, QStringView source);

// The line starting at index (0-based) without its CR LF; empty when it has none.
QStringView lineAt(QStringView text, qsizetype index);

} // namespace StatusReply
