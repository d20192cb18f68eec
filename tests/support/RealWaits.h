#pragma once

#include "core/Clock.h"
#include "core/Waits.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <poll.h>
#include <thread>

// Real waits that a test can call and assert after: the time passes inside the call. A wait
// that lets events run is the program's own timed wait (its monotonic timer, its midnight rule,
// its stop), with a loop of the test's own running until it is over; one that lets none run
// sleeps, and wakes for a stop through the descriptor the signal handler writes to. The
// program itself never waits inside a call: it suspends the work (see core/Waits.h).
class RealWaits : public WaitTimer
{
public:
    Waits *waits = nullptr;
    const Clock *clock = nullptr;

    void pass(double dblSecs, bool eventsRun) override
    {
        if (eventsRun) {
            QEventLoop loop;
            bool over = false;
            waits->startTimedWait(dblSecs, [&] {
                over = true;
                loop.quit();
            });
            if (!over)
                loop.exec();
            return;
        }
        // Lets no event run; the clock is followed for the midnight rule as in the timed wait.
        double start = clock->secondsSinceMidnight();
        QElapsedTimer elapsed;
        elapsed.start();
        while (!waits->closing() && !waits->stopPending()) {
            const double now = clock->secondsSinceMidnight();
            if (now < start) {
                start = now;
                elapsed.restart();
            }
            const double remaining = dblSecs - elapsed.nsecsElapsed() / 1e9;
            if (remaining < 0)
                break;
            const double slice = std::min(remaining, 86400.0 - now);
            const int ms = std::max(1, static_cast<int>(std::ceil(slice * 1000.0)));
            const int stopWakeFd = waits->stopWakeFd();
            if (stopWakeFd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                continue;
            }
            pollfd wake{stopWakeFd, POLLIN, 0};
            if (::poll(&wake, 1, ms) > 0)
                break;
        }
    }
};
