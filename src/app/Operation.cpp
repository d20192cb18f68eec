/*
 * Switches the checks on or off with a single toggle, bRunning deciding which way it goes. A stop
 * ends the checks, writes the status file and returns without waiting; a start stores the settings
 * and then waits for a status request.
 */
#include "app/Operation.h"

#include "app/SettingsLife.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/MainView.h"
#include "enforce/CheckCycle.h"
#include "log/ServerLog.h"
#include "state/StatusFile.h"
#include "state/StatusRequest.h"

Operation::Operation(CheckCycle &check, StatusRequest &status, StatusFile &statusFile, SettingsLife &settingsLife,
                     ServerLog &log, ErrorLog &errors, const ViewSlot &view)
    : m_check(check), m_status(status), m_statusFile(statusFile), m_settingsLife(settingsLife), m_log(log),
      m_errors(errors), m_view(view)
{
}

void Operation::cmdStart_Click() { m_jobs.start(startOrStop()); }

Task<> Operation::startOrStop()
{
    MainView &view = *m_view;
    if (bRunning) {
        m_check.stop();
        view.showOperationRunning(false);
        bRunning = false;
        m_log.note(QStringLiteral("Brimvale stopped"), true);
        // A monitoring script tells a stopped Brimvale from a live one by the file alone.
        m_statusFile.stopped();
        QString error;
        // A failed write is only logged: the checks have stopped by now, and the options must
        // still be allowed below.
        if (!m_statusFile.write(&error))
            m_errors.LogRecurring(Fault(Fault::DeviceIoError, error + QStringLiteral(": ") + m_statusFile.filePath(),
                                        QStringLiteral("StatusFile")),
                                  QStringLiteral("Error writing the status file (StatusFile)"));
        view.allowOptions(true);
        co_return;
    }
    m_check.start();
    view.showOperationRunning(true);
    bRunning = true;
    m_log.note(QStringLiteral("Brimvale started"), true);
    view.allowOptions(false);
    m_settingsLife.StoreSettings(m_settingsLife.chkSettings);
    // The only wait, placed last: bRunning and the view already say running, so a second click
    // meanwhile stops the checks instead of starting them twice.
    co_await m_status.request(QStringLiteral("status"));
}
