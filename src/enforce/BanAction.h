#pragma once

#include <QString>

class BanExpiry;
class Clock;
class History;
class ListFiles;
class ServerLog;
struct ServerState;
struct Settings;
struct Stats;

// Puts a kicked player's name, address or both on the ban lists.
class BanAction
{
public:
    BanAction(const Settings &settings, const ServerState &server, Stats &stats, ListFiles &lists, BanExpiry &banExpiry,
              History &history, ServerLog &log, const Clock &clock)
        : m_settings(settings), m_server(server), m_stats(stats), m_lists(lists), m_banExpiry(banExpiry),
          m_history(history), m_log(log), m_clock(clock)
    {
    }
    void Ban(int intPlayerNumber, const QString &KickReason, bool bForceBan = false);

    // One name (byAddress false) or one address that need not be on the server now: the
    // Players window, and a banned player back under another name. The other field only
    // names him in the history and the reason file. Lasts BanDuration days, as any other ban.
    void banEntry(bool byAddress, const QString &name, const QString &address, const QString &reason);

private:
    const Settings &m_settings;
    const ServerState &m_server;
    Stats &m_stats;
    ListFiles &m_lists;
    BanExpiry &m_banExpiry;
    History &m_history;
    ServerLog &m_log;
    const Clock &m_clock;
};
