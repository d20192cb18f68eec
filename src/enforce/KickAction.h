#pragma once

#include <QString>

class BanAction;
class Clock;
class CommandQueue;
class History;
class ListFiles;
class MessageVariables;
class ServerLog;
struct ServerState;
struct Settings;
struct Stats;

// The one kick routine every rule and the grid go through.
class KickAction
{
public:
    KickAction(const Settings &settings, ServerState &server, Stats &stats, ListFiles &lists,
               const MessageVariables &variables, CommandQueue &queue, BanAction &bans, History &history,
               ServerLog &log, const Clock &clock)
        : m_settings(settings), m_server(server), m_stats(stats), m_lists(lists), m_variables(variables), m_queue(queue),
          m_bans(bans), m_history(history), m_log(log), m_clock(clock)
    {
    }

    void kickPlayer(int intPlayerNumToKick, const QString &strReason, bool bDoNow = false);
    bool isImmune(int player) const;

private:
    const Settings &m_settings;
    ServerState &m_server;
    Stats &m_stats;
    ListFiles &m_lists;
    const MessageVariables &m_variables;
    CommandQueue &m_queue;
    BanAction &m_bans;
    History &m_history;
    ServerLog &m_log;
    const Clock &m_clock;
};
