#pragma once

#include "core/KeyGroups.h"
#include "core/SlotCache.h"
#include "state/PlayerRecord.h"

#include <QDateTime>
#include <QtGlobal>

#include <vector>

class ErrorLog;
struct ServerState;
struct Stats;
struct StatusScan;

// What a merge did to the roster.
struct RosterChange
{
    // The cells of a roster row that a merge can change.
    enum Cell : quint16 {
        Slot = 1,
        Name = 2,
        Ping = 4,
        Score = 8,
        Address = 16, // the IP or the port
        QPort = 32,
        Rate = 64,
        LastMsg = 128,
    };
    struct Row
    {
        int was = 0;        // the roster row the player held before the merge, 0 for one who joined
        quint16 cells = 0;  // the Cells that differ from that row's
    };

    bool merged = false;          // false: the roster was left as it was
    bool needsFullStatus = false; // refused: a light scan cannot tell namesakes apart
    int joined = 0;
    int left = 0;
    int renamed = 0;     // known players under another name
    int reconnected = 0; // known addresses on another slot
    std::vector<Row> rows; // one per roster row after the merge: rows[i - 1] for Players[i]
};

// Merges a status scan into the roster Players, carrying each known player's history.
class RosterMerge
{
public:
    RosterMerge(ServerState &server, Stats &stats, ErrorLog &errors) : m_server(server), m_stats(stats), m_errors(errors)
    {
    }
    // Takes the scan's rows as records into ServerState::ScanPlayers, each joining at now, and,
    // unless the scan cannot be told apart, merges them into the roster. The change stays valid
    // until the next merge.
    const RosterChange &mergeScan(const StatusScan &scan, const QDateTime &now);
    const RosterChange &lastChange() const { return m_change; }

private:
    // The scan's rows as records, sharing the strings the roster's row at the same place holds.
    void takeRows(const StatusScan &scan, const QDateTime &now);
    // True when a name in the scan is borne by two or more players of the roster.
    bool hasRosterNamesakes() const;
    // True when roster row i is scan row i's player by the first rule the merge tries, for every
    // row, as in most scans: each scan row bears the address of the roster row at its place,
    // or, where no row carries an address (a light scan), its name.
    bool inRosterOrder() const;
    // inOrder (inRosterOrder): the rows keep their places when the scan's names are unique;
    // distinctNames: they are known to be.
    void merge(bool inOrder, bool distinctNames);
    // Which rule recognised a scan row's known player.
    enum class Rule { Address, UniqueName, Neighbour };
    struct Match
    {
        int row = -1; // the roster row, -1 for a new player
        Rule rule = Rule::Address;
        bool unique = false;
    };
    // Returns the Cells it changed.
    static quint16 takeScan(PlayerRecord &row, const PlayerRecord &scan, Rule rule, bool unique);

    ServerState &m_server;
    Stats &m_stats;
    ErrorLog &m_errors;
    RosterChange m_change;
    // Kept from one merge to the next so a merge allocates nothing once warm.
    KeyGroups m_rosterNames, m_scanNames, m_rosterAddresses;
    std::vector<int> m_nameCursor, m_addressCursor; // per group: the first row not yet placed
    std::vector<Match> m_match;
    std::vector<PlayerRecord> m_spare;
    SlotCache<size_t> m_rosterNameHash, m_scanNameHash, m_rosterIpHash, m_rosterPortHash, m_scanIpHash, m_scanPortHash;
};
