#pragma once

#include <QString>
#include <QStringView>

class ActivityOutput;
class Clock;
class ErrorLog;
class RosterMerge;
struct ServerState;
struct Stats;

// What takeStatusReply made of the latest reply to a status request.
enum class ScanResult {
    Unusable = -1,       // no reply to the request, or no rows in it: roster and map untouched
    NeedsFullStatus = 0, // a light status with namesakes: roster untouched, only the full table tells them apart
    Merged = 1,          // the scan went into the roster and the map was read
};

// Reads the latest status reply out of the activity output text into ScanPlayers and the map.
// Positions are 1-based, counted from the start of a row. The routines take views, so the
// activity text is never copied while it is read.
class StatusParser
{
public:
    // Reads the replies out of output; a usable one goes through merge into the roster.
    StatusParser(const ActivityOutput &output, ServerState &server, Stats &stats, RosterMerge &merge,
                 const Clock &clock, ErrorLog &errors)
        : m_output(output), m_server(server), m_stats(stats), m_merge(merge), m_clock(clock), m_errors(errors)
    {
    }

    // Reads the reply to cmd: text is the request's exchange as the activity box would show it,
    // from the command in its echo on (the echo's line and underline, then the reply's text).
    ScanResult takeStatusReply(const QString &cmd, QStringView text);
    // The same, read out of the activity box from the latest echo of cmd on: for the harnesses
    // that fill the box as the transport does. The checks hand over their request's own reply.
    ScanResult takeStatusReply(const QString &cmd);
    // Where the rows begin in reply (which starts at the command word), 0 when the table is
    // followed at once by an empty line, -1 when reply is no reply to cmd. The map is not read
    // here: only a reply that takeStatusReply takes changes it.
    int rowsStart(QStringView reply, const QString &cmd);
    bool ParseScores(QStringView rows, const QString &cmd);
    void GetMapName(QStringView reply, const QString &cmd);
    static int FindSpace(QStringView text);
    bool HasDuplicateNames() const;
    // True when a name in the scan is borne by two or more players of the roster.
    bool HasRosterNamesakes() const;
    int FindPlayer(int num) const;

    // The line starting at index (0-based) without its CR LF; empty when it has none.
    static QStringView rowAt(QStringView text, qsizetype index);

private:
    static bool isDashLine(QStringView line);
    static bool isStatusResponse(QStringView line);
    // The text GetMapName reads: the whole full reply, or the light reply's info string.
    static QStringView mapText(QStringView reply, const QString &cmd);

    const ActivityOutput &m_output;
    ServerState &m_server;
    Stats &m_stats;
    RosterMerge &m_merge;
    const Clock &m_clock;
    ErrorLog &m_errors;
};
