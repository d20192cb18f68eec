#include "core/Waits.h"

#include "core/Clock.h"

#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <poll.h>

namespace {

constexpr double SecondsPerDay = 86400.0;

} // namespace

Waits::~Waits()
{
    // The work still suspended belongs to others, who end it later: its awaiters must not
    // come back here.
    for (Pending &pending : m_pending) {
        if (pending.timerId)
            killTimer(pending.timerId);
        if (pending.awaiter)
            pending.awaiter->m_waits = nullptr;
    }
}

// --- the awaiter

bool Waits::Wait::await_ready()
{
    if (!m_waits || !(m_secs > 0) || m_waits->closing() || m_waits->stopPending())
        return true;
    if (m_waits->m_timer) {
        // A test's timer lets the time pass inside this call: the wait is over when it returns.
        m_waits->m_timer->pass(m_secs, m_eventsRun);
        return true;
    }
    return false;
}

bool Waits::Wait::await_suspend(std::coroutine_handle<> waiting)
{
    m_id = m_waits->startPending(
        m_secs,
        [this, waiting] {
            m_id = 0;
            waiting.resume();
        },
        this);
    return m_id != 0;
}

Waits::Wait::~Wait()
{
    // The coroutine was ended where it waited: its timer goes with it.
    if (m_waits && m_id)
        m_waits->cancelWait(m_id);
}

// --- the program's timed waits

int Waits::startTimedWait(double dblSecs, std::function<void()> done)
{
    const int id = startPending(dblSecs, done, nullptr);
    if (id == 0 && done)
        done();
    return id;
}

int Waits::startPending(double dblSecs, std::function<void()> done, Wait *awaiter)
{
    if (!(dblSecs > 0) || m_closing || stopPending())
        return 0;
    Pending pending{m_nextId++, 0, dblSecs, m_clock.secondsSinceMidnight(), {}, std::move(done), awaiter};
    if (m_nextId <= 0)
        m_nextId = 1;
    pending.elapsed.start();
    if (!armNext(pending))
        return 0;
    m_pending.push_back(std::move(pending));
    return m_pending.back().id;
}

// The wait's length is measured on a monotonic timer, and the clock is followed only for the
// midnight rule: when the clock's seconds since midnight fall below the start, the wait starts
// over from the roll-over. A slice never reaches past midnight, so the restart happens there.
bool Waits::armNext(Pending &pending)
{
    const double now = m_clock.secondsSinceMidnight();
    if (now < pending.start) {
        pending.start = now;
        pending.elapsed.restart();
    }
    const double remaining = pending.secs - pending.elapsed.nsecsElapsed() / 1e9;
    if (remaining < 0)
        return false;
    const double slice = std::min(remaining, SecondsPerDay - now);
    const int ms = std::max(1, static_cast<int>(std::ceil(slice * 1000.0)));
    pending.timerId = startTimer(ms, Qt::PreciseTimer);
    return pending.timerId != 0;
}

void Waits::cancelWait(int id)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [id](const Pending &p) { return p.id == id; });
    if (it == m_pending.end())
        return;
    if (it->timerId)
        killTimer(it->timerId);
    m_pending.erase(it);
}

void Waits::timerEvent(QTimerEvent *event)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [event](const Pending &p) { return p.timerId == event->timerId(); });
    if (it == m_pending.end()) {
        killTimer(event->timerId());
        return;
    }
    killTimer(it->timerId);
    it->timerId = 0;
    if (!m_closing && !stopPending() && armNext(*it))
        return;
    finish(std::size_t(it - m_pending.begin()));
}

void Waits::finish(std::size_t index)
{
    // Out of the list first: what runs next may start waits of its own.
    Pending pending = std::move(m_pending[index]);
    m_pending.erase(m_pending.begin() + std::ptrdiff_t(index));
    if (pending.timerId)
        killTimer(pending.timerId);
    if (pending.done)
        pending.done();
}

void Waits::postEndAll()
{
    if (m_pending.empty() || m_endPosted)
        return;
    // Not inside the call that asked: the handler that stops or closes finishes first (it
    // may still set what the resumed work looks at), as a nested loop's quit used to let it.
    m_endPosted = true;
    for (Pending &pending : m_pending) {
        if (pending.timerId)
            killTimer(pending.timerId);
        pending.timerId = 0;
    }
    QMetaObject::invokeMethod(this, [this] { endAll(); }, Qt::QueuedConnection);
}

void Waits::endAll()
{
    m_endPosted = false;
    // Those suspended now, in the order they began; a wait begun meanwhile ends at once anyway.
    std::vector<int> ids;
    for (const Pending &pending : m_pending)
        ids.push_back(pending.id);
    for (const int id : ids) {
        const auto it = std::find_if(m_pending.begin(), m_pending.end(), [id](const Pending &p) { return p.id == id; });
        if (it != m_pending.end())
            finish(std::size_t(it - m_pending.begin()));
    }
}

// --- what ends every wait

void Waits::setClosing()
{
    m_closing = true;
    postEndAll();
}

void Waits::requestStop()
{
    m_stopPending = true;
    postEndAll();
    if (m_stopSignalled)
        return;
    m_stopSignalled = true;
    emit stopRequested();
}

bool Waits::stopPending() const
{
    if (m_stopPending)
        return true;
    // The signal may have come while its handler has not run yet: its byte is still unread.
    if (m_stopRaised) {
        if (*m_stopRaised)
            m_stopPending = true;
    } else if (m_stopWakeFd >= 0) {
        pollfd wake{m_stopWakeFd, POLLIN, 0};
        if (::poll(&wake, 1, 0) > 0)
            m_stopPending = true;
    }
    return m_stopPending;
}
