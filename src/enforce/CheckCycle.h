#pragma once

class Engine;

// One check per tick of the check timer: force kick, status request, the rules.
class CheckCycle
{
public:
    explicit CheckCycle(Engine &engine) : m_engine(engine) {}

    void timKickcheck_Timer();
    void timProgress_Timer();
    void TkCheck();
    void enableControls(int on);
    // The enabled rules on the roster, in their fixed order; they only queue.
    void runRules();

    bool bInCheck = false;

private:
    Engine &m_engine;
};
