#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>

class Clock;
class Dialogs;
class Fault;
struct Settings;

// ErrLog.txt in the working directory, and the end of the process after a fault.
class ErrorLog
{
public:
    // endProcess closes what must be closed and ends the process (a test records it instead).
    ErrorLog(const Settings &settings, const Clock &clock, Dialogs &dialogs, std::function<void(int)> endProcess)
        : m_settings(settings), m_clock(clock), m_dialogs(dialogs), m_endProcess(std::move(endProcess))
    {
    }

    // Appends one record for the fault; with bShutDown, tells the administrator and ends the
    // process once the message is closed (through endProcess, so a test can watch it happen).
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
    Dialogs &m_dialogs;
    std::function<void(int)> m_endProcess;
    QHash<QString, Recurring> m_recurring; // by description
};
