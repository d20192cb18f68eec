#pragma once

#include <QString>

class Engine;

// Timed announcements from servmsg.txt.
class Announcer
{
public:
    explicit Announcer(Engine &engine) : m_engine(engine) {}

    void Announce_Timer_Control(const QString &strMode);
    void timAnnounce_Timer();

    int AnnounceMinutes = 0;

private:
    // Index into ServerMessages, or -1 when there are none.
    int pickMessage();
    void say(const QString &cmd);
    void reportRefused();

    Engine &m_engine;
};
