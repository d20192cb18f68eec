#pragma once

class Engine;

// Merges ScanPlayers into the roster Players, carrying each known player's history.
class RosterMerge
{
public:
    explicit RosterMerge(Engine &engine) : m_engine(engine) {}
    void CopyPlayers();

private:
    Engine &m_engine;
};
