#pragma once

#include <QElapsedTimer>
#include <QObject>
#ifndef Q_MOC_RUN
#include <coroutine>
#include <csignal>
#endif
#include <functional>
#include <vector>

class Clock;

// How the waits let their time pass when a test decides it: the program's own waits suspend
// the work and resume it from a timer, while a test's timer may let the time pass inside the
// call (SimulatedWaits moves its clock on at once), and the wait then ends at once.
class WaitTimer
{
public:
    virtual ~WaitTimer() = default;
    // dblSecs (> 0) pass. With eventsRun the events that come due meanwhile run (arrivals,
    // timers); otherwise none needs to run until a later wait or the event loop.
    virtual void pass(double dblSecs, bool eventsRun) = 0;
};

// The two ways the logic waits, and what ends every wait: the window's close, and a stop asked
// for from outside. A wait is a point where the work is suspended (co_await) and the event loop
// goes on; nothing waits inside another wait's stack, so a window opened meanwhile holds up
// nothing.
class Waits : public QObject
{
    Q_OBJECT
public:
    // timer: how the time passes; the program's own (a precise timer on the event loop) when
    // none is given.
    explicit Waits(const Clock &clock, WaitTimer *timer = nullptr) : m_clock(clock), m_timer(timer) {}
    ~Waits() override;

    // What co_await takes: suspends the coroutine until the time has passed, or a stop or the
    // close comes. Ends at once (no suspension) when there is nothing to wait: no time, or
    // closing or a stop already, or a test's timer that let the time pass inside the call.
    class Wait
    {
    public:
        Wait(const Wait &) = delete;
        Wait &operator=(const Wait &) = delete;
        ~Wait();

        bool await_ready();
        bool await_suspend(std::coroutine_handle<> waiting);
        void await_resume() const noexcept {}

    private:
        friend class Waits;
        Wait(Waits &waits, double secs, bool eventsRun) : m_waits(&waits), m_secs(secs), m_eventsRun(eventsRun) {}

        Waits *m_waits; // null once the waits are gone
        double m_secs;
        bool m_eventsRun;
        int m_id = 0; // the program's timed wait while suspended
    };

    // A wait during which replies are taken in as they come and other work goes on.
    Wait WaitSecs(double dblSecs) { return Wait(*this, dblSecs, true); }
    // The force kick's wait between two commands: under the program's own timer the same as
    // WaitSecs (the event loop goes on); the name tells a test's timer that nothing the wait
    // is for arrives inside it, so it may hold its scheduled events back (SimulatedWaits does).
    Wait PaceSecs(double dblSecs) { return Wait(*this, dblSecs, false); }

    // The program's own timed wait, without a test's timer: done runs, from the event loop,
    // once dblSecs have passed on the monotonic timer (begun again from midnight when the clock
    // passes it meanwhile), or as soon as a stop or the close comes. Returns an id for
    // cancelWait; 0 when there is nothing to wait and done has already run.
    int startTimedWait(double dblSecs, std::function<void()> done);
    // The wait ends without done running.
    void cancelWait(int id);

    // Set once the window has closed: waits end at once from then on and nothing is sent.
    void setClosing();
    bool closing() const { return m_closing; }

    // A stop asked for from outside (SIGTERM): every wait ends at once from then on and nothing
    // more is sent, so the close that follows is not held off by a check in progress.
    void requestStop();
    bool stopPending() const;
    // A descriptor that becomes readable when a stop is asked for (the signal handler writes to
    // it): a stop is seen even before the event loop has run its handler.
    void setStopWakeFd(int fd) { m_stopWakeFd = fd; }
    int stopWakeFd() const { return m_stopWakeFd; }
    // Raised by the same handler beside its byte: when given, a stop is read from it, which
    // costs no system call, in place of a look at the descriptor.
    void setStopRaised(const volatile std::sig_atomic_t *raised) { m_stopRaised = raised; }

    // Waits suspended now.
    int suspended() const { return int(m_pending.size()); }

signals:
    void stopRequested();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Pending
    {
        int id;
        int timerId;
        double secs;
        double start; // the clock's seconds since midnight when the wait (re)started
        QElapsedTimer elapsed;
        std::function<void()> done;
        Wait *awaiter = nullptr; // the co_await suspended on it, if any
    };

    // A timed wait that never calls done before it returns: 0 when there is nothing to wait.
    int startPending(double dblSecs, std::function<void()> done, Wait *awaiter);
    // Arms the next slice of the wait; false when its time is over.
    bool armNext(Pending &pending);
    // Ends every wait still suspended, from the event loop (after the handler that asked).
    void postEndAll();
    void endAll();
    void finish(std::size_t index);

    const Clock &m_clock;
    WaitTimer *m_timer = nullptr;
    bool m_closing = false;
    mutable bool m_stopPending = false;
    int m_stopWakeFd = -1;
    const volatile std::sig_atomic_t *m_stopRaised = nullptr;
    bool m_stopSignalled = false;
    std::vector<Pending> m_pending;
    int m_nextId = 1;
    bool m_endPosted = false;
};
