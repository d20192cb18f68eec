#pragma once

#include "core/KeyGroups.h"
#include "core/SlotCache.h"
#include "state/PlayerRecord.h"

#include <vector>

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
    void mergeScan();

private:
    // Which rule recognised a scan row's known player.
    enum class Rule { Address, UniqueName, Neighbour };
    struct Match
    {
        int row = -1; // the roster row, -1 for a new player
        Rule rule = Rule::Address;
        bool unique = false;
    };
    static void takeScan(PlayerRecord &row, const PlayerRecord &scan, Rule rule, bool unique);

    ServerState &m_server;
    Stats &m_stats;
    ErrorLog &m_errors;
    // Kept from one merge to the next so a merge allocates nothing once warm.
    KeyGroups m_rosterNames, m_scanNames, m_rosterAddresses;
    std::vector<int> m_nameCursor, m_addressCursor; // per group: the first row not yet placed
    std::vector<Match> m_match;
    std::vector<PlayerRecord> m_spare;
    SlotCache<size_t> m_rosterNameHash, m_scanNameHash, m_rosterIpHash, m_rosterPortHash, m_scanIpHash, m_scanPortHash;
};
