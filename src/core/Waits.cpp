#include "core/Waits.h"

#include "core/Clock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <poll.h>
#include <thread>

namespace {

constexpr double SecondsPerDay = 86400.0;

// Both waits measure their length on a monotonic timer and follow the clock only for the
// midnight rule: when the clock's seconds since midnight fall below the start, the wait starts
// over from the roll-over. A slice never reaches past midnight, so the restart happens there.
template <typename Sleep, typename Over>
void waitFor(const Clock &clock, double dblSecs, Sleep sleep, Over over)
{
    if (!(dblSecs > 0))
        return;
    double start = clock.secondsSinceMidnight();
    QElapsedTimer elapsed;
    elapsed.start();
    while (!over()) {
        const double now = clock.secondsSinceMidnight();
        if (now < start) {
            start = now;
            elapsed.restart();
        }
        const double remaining = dblSecs - elapsed.nsecsElapsed() / 1e9;
        if (remaining < 0)
            break;
        const double slice = std::min(remaining, SecondsPerDay - now);
        const int ms = std::max(1, static_cast<int>(std::ceil(slice * 1000.0)));
        if (!sleep(ms))
            break;
    }
}

} // namespace

void Waits::requestStop()
{
    if (m_stopPending)
        return;
    m_stopPending = true;
    emit stopRequested();
}

bool Waits::stopPending() const
{
    if (!m_stopPending && m_stopWakeFd >= 0) {
        // The signal may have come while no event could run: its byte is still unread.
        pollfd wake{m_stopWakeFd, POLLIN, 0};
        if (::poll(&wake, 1, 0) > 0)
            m_stopPending = true;
    }
    return m_stopPending;
}

void Waits::WaitSecs(double dblSecs)
{
    if (m_timer) {
        if (dblSecs > 0 && !m_closing && !stopPending())
            m_timer->pass(dblSecs, true);
        return;
    }
    waitFor(
        m_clock, dblSecs,
        [this](int ms) {
            QEventLoop loop;
            bool fired = false;
            QTimer::singleShot(ms, Qt::PreciseTimer, &loop, [&] {
                fired = true;
                loop.quit();
            });
            // A stop that comes while waiting ends this wait and every one it is nested in.
            connect(this, &Waits::stopRequested, &loop, &QEventLoop::quit);
            loop.exec();
            // After the application's exit every nested loop returns at once: stop waiting.
            return fired;
        },
        [this] { return m_closing || stopPending(); });
}

void Waits::SpinWaitSecs(double dblSecs)
{
    if (m_timer) {
        if (dblSecs > 0 && !m_closing && !stopPending())
            m_timer->pass(dblSecs, false);
        return;
    }
    waitFor(
        m_clock, dblSecs,
        [this](int ms) {
            if (m_stopWakeFd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                return true;
            }
            // Sleeps as long, but wakes as soon as a stop is asked for.
            // An interrupted sleep goes round again; the loop sees a stop itself.
            pollfd wake{m_stopWakeFd, POLLIN, 0};
            return ::poll(&wake, 1, ms) <= 0;
        },
        [this] { return m_closing || stopPending(); });
}
