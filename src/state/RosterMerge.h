#pragma once

class ErrorLog;
struct ServerState;
struct Stats;

// Merges ScanPlayers into the roster Players, carrying each known player's history.
class RosterMerge
{
public:
    RosterMerge(ServerState &server, Stats &stats, ErrorLog &errors) : m_server(server), m_stats(stats), m_errors(errors)
    {
    }
    void CopyPlayers();

private:
    ServerState &m_server;
    Stats &m_stats;
    ErrorLog &m_errors;
};
