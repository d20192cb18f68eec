#include "app/WindowLoad.h"

#include "app/LoadPreparation.h"
#include "app/Operation.h"
#include "core/ActivityOutput.h"
#include "core/Clock.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Waits.h"
#include "enforce/BanExpiry.h"
#include "log/ServerLog.h"

WindowLoad::WindowLoad(LoadPreparation &preparation, BanExpiry &banExpiry, const Clock &clock, Waits &waits,
                       ServerLog &log, ActivityOutput &output, Operation &operation, ErrorLog &errors)
    : m_preparation(preparation), m_banExpiry(banExpiry), m_clock(clock), m_waits(waits), m_log(log), m_output(output),
      m_operation(operation), m_errors(errors)
{
}

void WindowLoad::setCommandLine(const QStringList &arguments)
{
    m_commandLine = arguments.join(u' ').trimmed().toLower();
}

bool WindowLoad::automaticStart() const { return m_commandLine == "-a" || m_commandLine == "/a"; }

void WindowLoad::Form_Load() { m_jobs.start(load()); }

Task<> WindowLoad::load()
{
    try {
        m_preparation.prepare(m_commandLine);
        m_operation.setRunning(false);
        // After the log opens, so that what is skipped in the side file is told there.
        co_await m_banExpiry.startUp(m_clock.now());
        // A stop while the bans that ended were lifted ends the start-up here (the signal may be
        // seen before its handler has run).
        if (m_waits.stopPending() || m_waits.closing()) {
            if (m_log.bLogOpen) {
                m_log.WriteServerLog(QStringLiteral("Shutting down and closing log."), false);
                m_log.CloseServerLog();
            }
            co_return;
        }
        m_loaded = true;
        if (automaticStart()) {
            m_output.append(QStringLiteral("Automatic Startup\r\n"));
            co_await m_operation.startOrStop();
            m_log.note(QStringLiteral("Automatically starting TK check"));
        }
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("Form_Load")), true,
                          QStringLiteral("Error initializing application"));
    }
}
