#pragma once

#include "core/KeyGroups.h"
#include "core/SlotCache.h"

#include <QString>

class Clock;
class CommandQueue;
class History;
class KickAction;
class ServerLog;
struct ServerState;
struct Settings;

// Two players with one name: the later one is warned, then kicked.
class ImpersonatorRule
{
public:
    ImpersonatorRule(const Settings &settings, ServerState &server, CommandQueue &queue, KickAction &kicks,
                     History &history, ServerLog &log, const Clock &clock)
        : m_settings(settings), m_server(server), m_queue(queue), m_kicks(kicks), m_history(history), m_log(log),
          m_clock(clock)
    {
    }
    void kickImpersonators();

private:
    const Settings &m_settings;
    ServerState &m_server;
    CommandQueue &m_queue;
    KickAction &m_kicks;
    History &m_history;
    ServerLog &m_log;
    const Clock &m_clock;
    struct UpperName
    {
        QString text;
        size_t hash = 0;
    };
    SlotCache<UpperName> m_upperNames; // each name in upper case, kept while it is unchanged
    KeyGroups m_byName;
};
