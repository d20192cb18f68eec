// Placeholder until the status cycle lands.
#include "state/StatusCycle.h"

#include "core/Clock.h"
#include "core/Engine.h"

bool StatusCycle::sendStatus(const QString &) { return false; }
void StatusCycle::updatePlayerGrid() {}
void StatusCycle::ResetStats()
{
    Stats &s = m_engine.stats;
    s.banadds = s.bankicks = s.players = s.pingkicks = s.tkkicks = s.totalmaps = s.totalplayers = s.avgping = 0;
    s.map.clear();
    s.starttime = m_engine.clock().timeOfDay();
    s.startdate = m_engine.clock().today();
}
