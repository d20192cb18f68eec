#pragma once

#include "state/PlayerRecord.h"

#include <vector>

// The roster and the last parsed scan, both 1-based with room for 256 rows.
struct ServerState
{
    static constexpr int MaxPlayers = 256;

    std::vector<PlayerRecord> Players = std::vector<PlayerRecord>(MaxPlayers + 1);
    int PlayerCount = 0;
    std::vector<PlayerRecord> ScanPlayers = std::vector<PlayerRecord>(MaxPlayers + 1);
    int ScanCount = 0;
    QString prevmap; // the map before the last map read
};
