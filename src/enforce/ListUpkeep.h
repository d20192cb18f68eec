#pragma once

class ActivityOutput;
class BanExpiry;
class Clock;
class ListFiles;
class ServerLog;
struct Settings;

// The lists kept current from check to check: the timed bans that have ended are lifted, and a
// list file edited by hand is read again once it has held still across the status request's wait.
class ListUpkeep
{
public:
    ListUpkeep(const Settings &settings, ListFiles &lists, BanExpiry &banExpiry, ActivityOutput &output,
               ServerLog &log, const Clock &clock)
        : m_settings(settings), m_lists(lists), m_banExpiry(banExpiry), m_output(output), m_log(log), m_clock(clock)
    {
    }

    // Before the force kick and the rules, so a ban that has ended kicks no one; the files are
    // looked at for changes.
    void beforeCheck();
    // The files changed since then and holding still read again, each one said in the box and the log.
    void reloadEdited();

private:
    const Settings &m_settings;
    ListFiles &m_lists;
    BanExpiry &m_banExpiry;
    ActivityOutput &m_output;
    ServerLog &m_log;
    const Clock &m_clock;
};
