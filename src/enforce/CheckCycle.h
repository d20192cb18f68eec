#pragma once

#include <QStringList>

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
    // After a check that ran: the server's health and status.txt.
    void checkEnded();
    // The force kick's commands, one per banned name the server reads as a name.
    QStringList forceKickCommands();

    Engine &m_engine;
    bool m_goodScan = false; // the check's status request was read
    int m_misreadLoggedAt = -1; // the load of BannedNames whose misread entries were logged
    bool m_tickWaiting = false; // a tick waits for another's drain to end
};
