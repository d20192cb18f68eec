#pragma once

#include <QString>

class Engine;
class Fault;

// ErrLog.txt in the working directory, and the end of the process after a fault.
class ErrorLog
{
public:
    explicit ErrorLog(Engine &engine) : m_engine(engine) {}

    // Appends one record for the fault; with bShutDown, tells the administrator and ends the
    // process (through the engine, so a test can watch it happen). Returns otherwise.
    void LogError(const Fault &fault, bool bShutDown, const QString &strAppMsg);

    // The record as it is written, CR LF included.
    static QString record(const Fault &fault, const QString &stamp, const QString &strAppMsg);

private:
    Engine &m_engine;
};
