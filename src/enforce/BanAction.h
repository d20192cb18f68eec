#pragma once

#include "enforce/BanWriter.h"
#include "enforce/Verdict.h"

#include <QString>

class Clock;
class History;
class ServerLog;
struct ServerState;
struct Settings;
struct Stats;

// Puts a kicked player's name, address or both on the ban lists.
class BanAction
{
public:
    BanAction(const Settings &settings, const ServerState &server, Stats &stats, BanWriter &writer, History &history,
              ServerLog &log, const Clock &clock)
        : m_settings(settings), m_server(server), m_stats(stats), m_writer(writer), m_history(history), m_log(log),
          m_clock(clock)
    {
    }
    void Ban(int intPlayerNumber, KickReason why, bool bForceBan = false);
    // Writes the entries a full disk refused earlier, in their order; what fails again waits
    // for the next call. Called at every check.
    void retryPending() { m_writer.retryPending(); }
    bool hasPending() const { return m_writer.hasPending(); }

    // One name (byAddress false) or one address that need not be on the server now: the
    // Players window, and a banned player back under another name. The other field only
    // names him in the history and the reason file. Lasts BanDuration days, as any other ban.
    void banEntry(bool byAddress, const QString &name, const QString &address, const QString &reason);

private:
    const Settings &m_settings;
    const ServerState &m_server;
    Stats &m_stats;
    BanWriter &m_writer;
    History &m_history;
    ServerLog &m_log;
    const Clock &m_clock;
};
