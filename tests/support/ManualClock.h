#pragma once

#include "core/Clock.h"

#include <QElapsedTimer>

// A clock the test sets. It runs on from the set moment with real time unless frozen,
// so waits that look at it behave as on a real machine.
class ManualClock : public Clock
{
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0)), bool running = false)
    {
        set(start, running);
    }

    QDateTime now() const override { return m_running ? m_base.addMSecs(m_elapsed.elapsed()) : m_base; }

    void set(const QDateTime &when, bool running = false)
    {
        m_base = when;
        m_running = running;
        m_elapsed.start();
    }
    void setTime(const QTime &time, bool running = false) { set(QDateTime(now().date(), time), running); }
    void advanceSecs(double secs) { set(now().addMSecs(qRound64(secs * 1000)), m_running); }

private:
    QDateTime m_base;
    bool m_running = false;
    QElapsedTimer m_elapsed;
};
