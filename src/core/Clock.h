#pragma once

#include <QDateTime>

// The one source of the time of day: several rules turn on midnight, so tests set it.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The local time of day on its own, asked at every wait and datagram: a clock may answer
    // it without building a whole local date and time.
    virtual QTime timeOfDay() const { return now().time(); }
    QDate today() const { return now().date(); }
    // Seconds since local midnight, with fractions.
    double secondsSinceMidnight() const { return timeOfDay().msecsSinceStartOfDay() / 1000.0; }
};
