#pragma once

#include <QString>

class Engine;

// The one kick routine every rule and the grid go through.
class KickAction
{
public:
    explicit KickAction(Engine &engine) : m_engine(engine) {}

    void kickPlayer(int intPlayerNumToKick, const QString &strReason, bool bDoNow = false);
    bool isImmune(int player) const;

private:
    Engine &m_engine;
};
