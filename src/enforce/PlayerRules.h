#pragma once

#include <QString>

class ActivityOutput;
class KickAction;
class ListFiles;
class ServerLog;
struct PlayerRecord;
struct ServerState;
struct Settings;
struct Stats;

// The rules that look at one player at a time.
class PlayerRules
{
public:
    PlayerRules(const Settings &settings, ServerState &server, const Stats &stats, const ListFiles &lists,
                KickAction &kicks, ActivityOutput &output, ServerLog &log)
        : m_settings(settings), m_server(server), m_stats(stats), m_lists(lists), m_kicks(kicks), m_output(output),
          m_log(log)
    {
    }

    void kickTkPlayers();
    void kickBannedPlayers();
    void kickTeleFragPlayers();
    void kickSlowPlayers();
    void kickQPortPlayers();
    void kickRatePlayers();
    void kickBadNamePlayers();
    void warnPlayers();

private:
    void report(const QString &label, int kicked);
    // Kicks every player whose field reads as a whole number outside min..max; a field that is
    // no number (a missing column) kicks no one.
    void kickOutsideRange(const QString PlayerRecord::*field, int min, int max, const QString &reason,
                          const QString &label);

    const Settings &m_settings;
    ServerState &m_server;
    const Stats &m_stats;
    const ListFiles &m_lists;
    KickAction &m_kicks;
    ActivityOutput &m_output;
    ServerLog &m_log;
};
