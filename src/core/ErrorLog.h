#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

class Clock;
class Fault;
struct Settings;

// Whoever owns the process: told of a fault the program cannot go on after, with the text the
// administrator is to read; it decides how and when the process ends.
class FatalFaults
{
public:
    virtual ~FatalFaults() = default;
    virtual void fatal(const QString &message) = 0;
};

// ErrLog.txt in the working directory.
class ErrorLog
{
public:
    ErrorLog(const Settings &settings, const Clock &clock, FatalFaults &owner)
        : m_settings(settings), m_clock(clock), m_owner(owner)
    {
    }

    // Appends one record for the fault; with bShutDown, hands the administrator's message to
    // the process's owner, which ends the process.
    void LogError(const Fault &fault, bool bShutDown, const QString &strAppMsg);

    // A fault that may come back at every check (a send to a host that cannot be found): the
    // first is recorded, then at most one an hour, saying how often it came in between.
    void LogRecurring(const Fault &fault, const QString &strAppMsg);
    static constexpr int RecurringSecs = 3600;

    // The record as it is written, CR LF included.
    static QString record(const Fault &fault, const QString &stamp, const QString &strAppMsg);

private:
    struct Recurring
    {
        QDateTime written;
        int since = 0; // left out since then
    };

    const Settings &m_settings;
    const Clock &m_clock;
    FatalFaults &m_owner;
    QHash<QString, Recurring> m_recurring; // by description
};
