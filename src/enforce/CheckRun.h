#pragma once

#include "core/Task.h"

class CommandQueue;
class ForceKick;
class ListUpkeep;
class RuleTable;
class ServerLog;
class StatusRequest;
struct Settings;
struct Stats;

// One whole check: ended bans lifted, force kick, the status request, every enabled rule, and
// the drain that carries their kicks.
class CheckRun
{
public:
    // What the check's health report reads of it.
    struct Outcome
    {
        bool counted = false;   // it ran (not skipped while a command awaits its reply)
        bool scanAsked = false; // it asked for the player list
        bool goodScan = false;  // and the list was read
    };

    CheckRun(const Settings &settings, Stats &stats, ListUpkeep &lists, ForceKick &forceKick, StatusRequest &status,
             RuleTable &rules, CommandQueue &queue, ServerLog &log)
        : m_settings(settings), m_stats(stats), m_lists(lists), m_forceKick(forceKick), m_status(status),
          m_rules(rules), m_queue(queue), m_log(log)
    {
    }

    // inCheck is set for exactly as long as the check runs once admitted, whichever way it ends.
    Task<Outcome> run(bool &inCheck);
    // The enabled rules on the roster, in their fixed order; they only queue.
    void runRules();

private:
    const Settings &m_settings;
    Stats &m_stats;
    ListUpkeep &m_lists;
    ForceKick &m_forceKick;
    StatusRequest &m_status;
    RuleTable &m_rules;
    CommandQueue &m_queue;
    ServerLog &m_log;
};
