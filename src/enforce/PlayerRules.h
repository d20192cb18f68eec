#pragma once

class Engine;

// The rules that look at one player at a time.
class PlayerRules
{
public:
    explicit PlayerRules(Engine &engine) : m_engine(engine) {}

    void kickTkPlayers();
    void kickBannedPlayers();
    void kickTeleFragPlayers();
    void kickSlowPlayers();
    void kickQPortPlayers();
    void kickRatePlayers();
    void kickBadNamePlayers();
    void warnPlayers();

private:
    Engine &m_engine;
};
