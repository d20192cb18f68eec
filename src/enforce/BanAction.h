#pragma once

#include <QString>

class Engine;

// Puts a kicked player's name, address or both on the ban lists.
class BanAction
{
public:
    explicit BanAction(Engine &engine) : m_engine(engine) {}
    void Ban(int intPlayerNumber, const QString &KickReason, bool bForceBan = false);

private:
    Engine &m_engine;
};
