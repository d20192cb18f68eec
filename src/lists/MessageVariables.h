#pragma once

#include <QString>

class Clock;
class ListFiles;
struct ServerState;
struct Settings;
struct Stats;

// The %variables% of messages.
class MessageVariables
{
public:
    MessageVariables(const Settings &settings, const Stats &stats, const ServerState &server, const ListFiles &lists,
                     const Clock &clock)
        : m_settings(settings), m_stats(stats), m_server(server), m_lists(lists), m_clock(clock)
    {
    }

    // player: 1-based roster index, or -1 for none (the player variables then stay).
    QString expandVariables(const QString &text, int player) const;
    static QString replaceText(const QString &text, const QString &name, const QString &value);

private:
    const Settings &m_settings;
    const Stats &m_stats;
    const ServerState &m_server;
    const ListFiles &m_lists;
    const Clock &m_clock;
};
