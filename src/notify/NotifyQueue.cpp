#include "notify/NotifyQueue.h"

#include "core/Clock.h"

bool NotifyQueue::hasRoom()
{
    const QDateTime now = m_clock.now();
    // A clock set back counts as the minute being over.
    m_takenIn.removeIf([&](const QDateTime &at) {
        const qint64 secs = at.secsTo(now);
        return secs < 0 || secs >= WindowSecs;
    });
    return m_takenIn.size() < PerMinute && m_waiting.size() < Capacity;
}

bool NotifyQueue::offer(const NotifyEvent &event)
{
    // Once some are left out, the later ones are too until the "and N more" has gone in:
    // what arrives keeps its order.
    if (m_leftOut > 0 || !hasRoom()) {
        ++m_leftOut;
        return false;
    }
    m_takenIn << m_clock.now();
    m_waiting << event;
    return true;
}

std::optional<NotifyEvent> NotifyQueue::take()
{
    if (m_leftOut > 0 && hasRoom()) {
        m_takenIn << m_clock.now();
        m_waiting << m_more(m_leftOut);
        m_leftOut = 0;
    }
    if (m_waiting.isEmpty())
        return std::nullopt;
    return m_waiting.takeFirst();
}

void NotifyQueue::clear()
{
    m_waiting.clear();
    m_leftOut = 0;
}
