#pragma once

#include <QObject>

class Clock;

// How the waits let their time pass when not on the monotonic timer: tests put in one whose
// clock advances at once.
class WaitTimer
{
public:
    virtual ~WaitTimer() = default;
    // dblSecs (> 0) pass. With eventsRun the events that come due meanwhile run (arrivals,
    // timers); otherwise none runs until a later wait or the event loop.
    virtual void pass(double dblSecs, bool eventsRun) = 0;
};

// The two ways the logic waits, and what ends every wait: the window's close, and a stop asked
// for from outside. One thread: other handlers run only inside WaitSecs.
class Waits : public QObject
{
    Q_OBJECT
public:
    // timer: how the time passes; the monotonic timer when none is given.
    explicit Waits(const Clock &clock, WaitTimer *timer = nullptr) : m_clock(clock), m_timer(timer) {}

    // Waits while pending events run inside a nested event loop; never spins.
    void WaitSecs(double dblSecs);
    // Waits without letting any event run; sleeps, never spins.
    void SpinWaitSecs(double dblSecs);

    // Set once the window has closed: waits return at once from then on and nothing is sent.
    void setClosing() { m_closing = true; }
    bool closing() const { return m_closing; }

    // A stop asked for from outside (SIGTERM): every wait ends at once from then on and nothing
    // more is sent, so the close that follows is not held off by a check in progress.
    void requestStop();
    bool stopPending() const;
    // A descriptor that becomes readable when a stop is asked for (the signal handler writes to
    // it). SpinWaitSecs lets no event run, so it watches this to wake for the stop.
    void setStopWakeFd(int fd) { m_stopWakeFd = fd; }

signals:
    void stopRequested();

private:
    const Clock &m_clock;
    WaitTimer *m_timer = nullptr;
    bool m_closing = false;
    mutable bool m_stopPending = false;
    int m_stopWakeFd = -1;
};
