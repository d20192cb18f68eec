#pragma once

#include "state/Scan.h"

#include <QString>
#include <QStringView>

#include <optional>

class Clock;
class ErrorLog;
class RosterMerge;
struct RosterChange;
struct ServerState;
struct Stats;

// What takeStatusReply made of the latest reply to a status request.
enum class ScanResult {
    Unusable = -1,       // no reply to the request, or no rows in it: roster and map untouched
    NeedsFullStatus = 0, // a light status with namesakes: roster untouched, only the full table tells them apart
    Merged = 1,          // the scan went into the roster and the map was read
};

// Takes in a status reply: StatusReply::read makes the scan of it, the merge takes the scan
// into the roster, and the map of a merged scan becomes the current one.
class StatusParser
{
public:
    StatusParser(ServerState &server, Stats &stats, RosterMerge &merge, const Clock &clock, ErrorLog &errors)
        : m_server(server), m_stats(stats), m_merge(merge), m_clock(clock), m_errors(errors)
    {
    }

    // Reads the reply to cmd ("status" or "getStatus"; any other is no status request): text is
    // the request's exchange as the activity box would show it, from the command in its echo on
    // (the echo's line and underline, then the reply's text).
    ScanResult takeStatusReply(const QString &cmd, QStringView text);
    // What the latest merge did to the roster.
    const RosterChange &lastChange() const;

    // The map a merged scan names becomes the current one; none clears it.
    void takeMap(std::optional<QStringView> map);
    // The roster row of client slot num, -1 when none holds it.
    int FindPlayer(int num) const;

private:
    ServerState &m_server;
    Stats &m_stats;
    RosterMerge &m_merge;
    const Clock &m_clock;
    ErrorLog &m_errors;
    // Reused from reply to reply; its views are into the reply being taken and only read then.
    StatusScan m_scan;
};
