#pragma once

#include "enforce/ImpersonatorRule.h"
#include "enforce/PlayerRules.h"

#include <QString>
#include <QStringList>

class ActivityOutput;
class Clock;
class KickAction;
class ListFiles;
class ServerLog;
struct ServerState;
struct Settings;
struct Stats;

// The rules of a check: each one switched on judges the roster, its verdicts go to the kick
// routine in order, and the server log counts the players it kicked.
class RuleTable
{
public:
    enum class Rule { TeamKills, Banned, HighPing, QPort, Rate, BadWords, Impersonators };

    RuleTable(const Settings &settings, ServerState &server, const Stats &stats, const ListFiles &lists,
              KickAction &kicks, ActivityOutput &output, ServerLog &log, const Clock &clock)
        : m_settings(settings), m_server(server), m_stats(stats), m_lists(lists), m_kicks(kicks), m_output(output),
          m_log(log), m_clock(clock)
    {
    }

    // A new check, then every rule switched on, in the table's order; they only queue.
    void runAll();
    // One rule, switched on or not, in the check under way.
    void run(Rule rule);
    // The rules of a new check begin (see KickAction::newCheck).
    void newCheck();

    // Some kick waits for the slot only a full status gives.
    bool kickWaitsForSlot() const;
    // The force kick's commands of this check, about to go out (see KickAction).
    void forceKicksSent(const QStringList &commands);
    // The drain carrying the rules' kicks has ended (see KickAction::kicksSettled).
    void kicksSettled();

private:
    RuleInput input() const;
    void run(Rule rule, const RuleInput &in);

    const Settings &m_settings;
    ServerState &m_server;
    const Stats &m_stats;
    const ListFiles &m_lists;
    KickAction &m_kicks;
    ActivityOutput &m_output;
    ServerLog &m_log;
    const Clock &m_clock;
    PlayerRules m_players;
    ImpersonatorRule m_impersonators;
};
