#include "app/StartUp.h"

#include "app/FirstRun.h"
#include "app/SettingsLife.h"
#include "app/WindowLoad.h"
#include "core/MainView.h"
#include "core/SettingsStore.h"
#include "core/Waits.h"

StartUp::StartUp(const ViewSlot &view, FirstRun &firstRun, SettingsLife &settingsLife, Waits &waits, WindowLoad &load)
    : m_view(view), m_firstRun(firstRun), m_settingsLife(settingsLife), m_waits(waits), m_load(load)
{
}

void StartUp::Main() { m_jobs.start(startUp()); }

Task<> StartUp::startUp()
{
    m_view->showSplash();
    const bool tookOver = co_await m_firstRun.takeOver();
    // A refused folder: the process ends once its message is closed.
    if (!tookOver || !m_settingsLife.LoadSettings(QString::fromLatin1(SettingsStore::CurrentApp))) {
        m_view->closeSplash();
        co_return;
    }
    co_await m_waits.WaitSecs(1.5);
    m_view->closeSplash();
    // A stop asked for during start-up (SIGTERM while it waited) ends it here.
    if (m_waits.closing()) {
        if (startupAbandoned)
            startupAbandoned();
        co_return;
    }
    co_await m_load.load();
    if (m_waits.stopPending() || m_waits.closing()) {
        if (startupAbandoned)
            startupAbandoned();
        co_return;
    }
    m_view->showMainWindow();
    if (startupDone)
        startupDone();
}
