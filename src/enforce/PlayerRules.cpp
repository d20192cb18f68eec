// Placeholder until the rules land.
#include "enforce/PlayerRules.h"

void PlayerRules::kickTkPlayers() {}
void PlayerRules::kickBannedPlayers() {}
void PlayerRules::kickTeleFragPlayers() {}
void PlayerRules::kickSlowPlayers() {}
void PlayerRules::kickQPortPlayers() {}
void PlayerRules::kickRatePlayers() {}
void PlayerRules::kickBadNamePlayers() {}
void PlayerRules::warnPlayers() {}
