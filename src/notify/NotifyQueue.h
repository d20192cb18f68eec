#pragma once

#include "notify/NotifyEvent.h"

#include <QDateTime>
#include <QList>
#include <functional>
#include <optional>

class Clock;

// The events waiting for one receiver: at most PerMinute taken in within any 60 s of the clock
// and at most Capacity waiting. What is over is counted, and goes out as one "and N more"
// event once there is room again.
class NotifyQueue
{
public:
    static constexpr int PerMinute = 20;
    static constexpr int Capacity = 20;
    static constexpr int WindowSecs = 60;

    // more: the event that stands for count events left out.
    NotifyQueue(const Clock &clock, std::function<NotifyEvent(int count)> more)
        : m_clock(clock), m_more(std::move(more))
    {
    }

    // Taken in to go out in turn; false when it was counted among those left out.
    bool offer(const NotifyEvent &event);
    // The next to go out: the "and N more" event first once the count has room.
    std::optional<NotifyEvent> take();
    // Events left out that are still to be told.
    int leftOut() const { return m_leftOut; }
    qsizetype waiting() const { return m_waiting.size(); }
    bool isEmpty() const { return m_waiting.isEmpty() && m_leftOut == 0; }
    void clear();

private:
    bool hasRoom();

    const Clock &m_clock;
    std::function<NotifyEvent(int)> m_more;
    QList<QDateTime> m_takenIn; // within the last minute, oldest first
    QList<NotifyEvent> m_waiting;
    int m_leftOut = 0;
};
