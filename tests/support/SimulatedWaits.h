#pragma once

#include "ManualClock.h"
#include "core/Waits.h"

#include <QCoreApplication>
#include <QList>
#include <functional>
#include <map>

// Waits that take no real time: each moves the test's clock on by its length at once, and
// runs the events that come due inside it: what has already arrived or been posted, and the
// events the test scheduled in simulated time with after(). A wait that lets no event run
// holds the scheduled ones back for the next wait that does. Every wait asked for is kept, so
// a test can compare the pacing exactly.
class SimulatedWaits : public WaitTimer
{
public:
    struct Wait
    {
        double secs;
        bool eventsRun;
        bool operator==(const Wait &) const = default;
    };

    explicit SimulatedWaits(ManualClock &clock) : m_clock(clock) {}

    QList<Wait> requested;

    // event runs secs from now in simulated time, inside the wait that reaches that moment.
    void after(double secs, std::function<void()> event)
    {
        m_events.emplace(m_clock.now().addMSecs(qRound64(secs * 1000)), std::move(event));
    }

    void pass(double dblSecs, bool eventsRun) override
    {
        requested << Wait{dblSecs, eventsRun};
        const QDateTime end = m_clock.now().addMSecs(qRound64(dblSecs * 1000));
        if (eventsRun) {
            runPending();
            while (!m_events.empty() && m_events.begin()->first <= end) {
                const auto first = m_events.begin();
                const QDateTime at = first->first;
                const std::function<void()> event = first->second;
                m_events.erase(first);
                if (at > m_clock.now())
                    m_clock.set(at);
                event();
                runPending();
            }
        }
        m_clock.set(end);
        if (eventsRun)
            runPending();
    }

private:
    // Whatever has already arrived or been posted; twice, so that what the first round posts
    // (a reply read, a queued call) is taken in too.
    static void runPending()
    {
        for (int round = 0; round < 2; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    ManualClock &m_clock;
    std::multimap<QDateTime, std::function<void()>> m_events;
};
