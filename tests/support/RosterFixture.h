#pragma once

#include "TestEngine.h"

#include <QList>

// A roster built in the test, for the rules, the grid and the dialogs.
namespace RosterFixture {

// A player seen in a full status: slot, name and address known, joined at the clock's now.
inline PlayerRecord player(TestEngine &t, const QString &clientNum, const QString &name, const QString &ip)
{
    PlayerRecord p;
    p.ClientNum = clientNum;
    p.Name = name;
    p.IP = ip;
    p.PlayerPort = QStringLiteral("12203");
    p.Ping = QStringLiteral("50");
    p.Score = QStringLiteral("0");
    p.JoinTime = t.clock.now();
    p.NameTime = p.JoinTime;
    return p;
}

inline void setRoster(TestEngine &t, const QList<PlayerRecord> &players)
{
    for (int i = 0; i < players.size(); ++i)
        t->server().Players[i + 1] = players.at(i);
    t->server().PlayerCount = static_cast<int>(players.size());
}

} // namespace RosterFixture
