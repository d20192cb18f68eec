#include "app/Shutdown.h"

#include "app/Operation.h"
#include "app/SettingsLife.h"
#include "core/MainView.h"
#include "core/Settings.h"
#include "core/Waits.h"
#include "link/Transport.h"
#include "log/ServerLog.h"

Shutdown::Shutdown(Settings &settings, SettingsLife &settingsLife, Operation &operation, Transport &transport,
                   Waits &waits, ServerLog &log, const ViewSlot &view)
    : m_settings(settings), m_settingsLife(settingsLife), m_operation(operation), m_transport(transport),
      m_waits(waits), m_log(log), m_view(view)
{
}

void Shutdown::Form_Unload() { m_jobs.start(unload()); }

Task<> Shutdown::unload()
{
    if (m_operation.running()) {
        co_await m_operation.startOrStop();
        co_await m_waits.WaitSecs(1.0);
    }
    // From here on waits return at once and nothing is sent, also by a check that is still
    // running further up inside a wait.
    m_waits.setClosing();
    if (!m_transport.isClosed())
        m_transport.close();
    m_settings.WinState = m_view->windowState();
    m_settingsLife.StoreSettings(m_settingsLife.chkSettings);
    if (m_log.bLogOpen) {
        m_log.WriteServerLog(QStringLiteral("Shutting down and closing log."), false);
        m_log.CloseServerLog();
    }
}
