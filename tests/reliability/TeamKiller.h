#pragma once

#include "TestEngine.h"

// Cheater, alone on the server on client slot 4 with a team killer's score, joined now: the
// player the file tests kick and ban.
inline void seatTeamKiller(TestEngine &t)
{
    ServerState &server = t->server();
    server.PlayerCount = 1;
    PlayerRecord &p = server.Players[1];
    p.ClientNum = QStringLiteral("4");
    p.Name = QStringLiteral("Cheater");
    p.IP = QStringLiteral("10.6.6.6");
    p.Score = QStringLiteral("-20");
    p.JoinTime = p.NameTime = t.clock.now();
}
