#pragma once

#include <QString>

class Engine;

// Asks for the player list and shows the roster and the statistics.
class StatusCycle
{
public:
    explicit StatusCycle(Engine &engine) : m_engine(engine) {}

    bool sendStatus(const QString &cmd);
    void updatePlayerGrid();
    void ResetStats();

private:
    Engine &m_engine;
};
