// Placeholder until the announcements land.
#include "lists/Announcer.h"

#include "core/Engine.h"

void Announcer::Announce_Timer_Control(const QString &strMode)
{
    AnnounceMinutes = 0;
    if (strMode == "ON") {
        m_engine.app.timAnnounce.setInterval(60000);
        m_engine.app.timAnnounce.start();
    } else {
        m_engine.app.timAnnounce.stop();
    }
}
void Announcer::timAnnounce_Timer() {}
