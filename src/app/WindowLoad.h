#pragma once

#include "core/Task.h"

#include <QString>
#include <QStringList>

class ActivityOutput;
class BanExpiry;
class Clock;
class ErrorLog;
class LoadPreparation;
class Operation;
class ServerLog;
class Waits;

// The window's load: the settings shown and put in force, the socket bound, the log opened, the
// bans that ended while Brimvale was away lifted; with "-a" operation starts and its first
// status is read. It knows the command line and whether the load has got that far.
class WindowLoad
{
public:
    WindowLoad(LoadPreparation &preparation, BanExpiry &banExpiry, const Clock &clock, Waits &waits, ServerLog &log,
               ActivityOutput &output, Operation &operation, ErrorLog &errors);

    // The arguments after the program name; kept trimmed and in lower case.
    void setCommandLine(const QStringList &arguments);
    const QString &commandLine() const { return m_commandLine; }
    bool automaticStart() const;

    // load() is the same for a caller that waits for it.
    void Form_Load();
    Task<> load();
    // The load has got as far as the automatic start: from here a close runs Form_Unload, and a
    // hangup finds the logs and the lists ready.
    bool loaded() const { return m_loaded; }

private:
    LoadPreparation &m_preparation;
    BanExpiry &m_banExpiry;
    const Clock &m_clock;
    Waits &m_waits;
    ServerLog &m_log;
    ActivityOutput &m_output;
    Operation &m_operation;
    ErrorLog &m_errors;
    QString m_commandLine;
    bool m_loaded = false;
    TaskScope m_jobs; // the load; last, so it ends first
};
