#pragma once

#include "core/Task.h"

#include <QStringList>

class CommandQueue;
class ListFiles;
class RuleTable;
class ServerLog;
class Waits;
struct Settings;

// The force kick: a kick by name for every banned name, whoever bears it, before the status
// request. Its replies say which kicks the server carried out (see KickAction).
class ForceKick
{
public:
    // What the check does after it.
    enum class Then { Status, FullStatus, EndCheck };

    ForceKick(const Settings &settings, const ListFiles &lists, CommandQueue &queue, const Waits &waits,
              RuleTable &rules, ServerLog &log)
        : m_settings(settings), m_lists(lists), m_queue(queue), m_waits(waits), m_rules(rules), m_log(log)
    {
    }

    // Nothing when the settings do not ask for it.
    Task<Then> run();

private:
    // The commands, one per banned name the server reads as a name.
    // misread: some banned name the server would misread, which only a kick by slot can reach.
    QStringList commands(bool *misread);

    const Settings &m_settings;
    const ListFiles &m_lists;
    CommandQueue &m_queue;
    const Waits &m_waits;
    RuleTable &m_rules;
    ServerLog &m_log;
    int m_misreadLoggedAt = -1; // the load of BannedNames whose misread entries were logged
};
