#pragma once

#include "core/Clock.h"

// The local zone's offset from UTC, asked of the zone once a minute of UTC: each local date and
// time costs the C library a look at the zone file. Zones change their offset only on a whole
// minute, so a change to or from summer time is seen at once; a new zone file within a minute.
class LocalOffset
{
public:
    int secondsAt(qint64 utcMSecs)
    {
        if (utcMSecs < m_from || utcMSecs >= m_until) {
            constexpr qint64 Minute = 60 * 1000;
            m_from = utcMSecs - ((utcMSecs % Minute) + Minute) % Minute;
            m_until = m_from + Minute;
            m_seconds = QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::LocalTime).offsetFromUtc();
        }
        return m_seconds;
    }

    // That instant as a local date and time: the same date, time of day, offset and instant as
    // the zone's own local time, made without a look at the zone file. Held at the offset, so
    // arithmetic on it keeps that offset: shift a copy in UTC across a change of summer time.
    QDateTime localAt(qint64 utcMSecs) { return QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::OffsetFromUTC, secondsAt(utcMSecs)); }

    // The local time of day at that instant.
    QTime timeOfDayAt(qint64 utcMSecs)
    {
        constexpr qint64 Day = 24 * 60 * 60 * 1000;
        const qint64 local = utcMSecs + qint64(secondsAt(utcMSecs)) * 1000;
        return QTime::fromMSecsSinceStartOfDay(int((local % Day + Day) % Day));
    }

private:
    qint64 m_from = 0;
    qint64 m_until = 0; // empty until first asked
    int m_seconds = 0;
};

class SystemClock : public Clock
{
public:
    // A check asks the time a dozen times; each local time made by Qt costs a look at the zone file.
    QDateTime now() const override { return m_offset.localAt(QDateTime::currentMSecsSinceEpoch()); }
    QTime timeOfDay() const override { return m_offset.timeOfDayAt(QDateTime::currentMSecsSinceEpoch()); }

private:
    mutable LocalOffset m_offset;
};
