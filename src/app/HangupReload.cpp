/*
 * Acts on a hangup: the log is reopened and the lists are read on each call, while the settings
 * are replaced only when their file changed on disk. A settings reload stops the checks if they
 * run, overwrites the shared Settings, has SettingsInForce apply them, reports the changed keys
 * and starts the checks again.
 */
#include "app/HangupReload.h"

#include "app/Operation.h"
#include "app/SettingsInForce.h"
#include "app/SettingsLife.h"
#include "core/ActivityOutput.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "lists/ListFiles.h"
#include "log/ServerLog.h"

#include <QStringList>

HangupReload::HangupReload(Settings &settings, const SettingsStore &store, SettingsLife &settingsLife,
                           SettingsInForce &inForce, Operation &operation, ListFiles &lists, ActivityOutput &output,
                           ServerLog &log)
    : m_settings(settings), m_store(store), m_settingsLife(settingsLife), m_inForce(inForce), m_operation(operation),
      m_lists(lists), m_output(output), m_log(log)
{
}

void HangupReload::reopenLogsAndReloadLists()
{
    m_log.reopen();
    m_lists.loadAll();
    const QString line = QStringLiteral("Hangup: logs reopened, list files reloaded.");
    m_output.append(line + QStringLiteral("\r\n"));
    m_log.note(line, true);
    reloadSettings();
}

void HangupReload::tell(const QString &line)
{
    m_output.append(line + QStringLiteral("\r\n"));
    if (m_log.bLogOpen)
        m_log.WriteServerLog(line, true);
}

void HangupReload::reloadSettings()
{
    if (!m_store.changedOnDisk())
        return;
    // The Options dialog's rule: stop, change, start.
    const bool wasRunning = m_operation.running();
    // cmdStart_Click() toggles, so the state is remembered: without it, a reload while stopped
    // would start the checks.
    if (wasRunning)
        m_operation.cmdStart_Click();
    // The stored form keeps a default folder blank, so a FileLoc blank in the file too is not
    // reported as changed.
    const Settings before = m_settingsLife.storedForm();
    Settings next = m_store.read(QString::fromLatin1(SettingsStore::CurrentApp));
    // Compared before the five fields below are put back, so an edited LocalPort is still named:
    // "changed: LocalPort. At the next start: LocalPort."
    const QStringList changed = SettingsStore::changedKeys(before, next);
    Settings &s = m_settings;
    // The working folder and the local port belong to the running process; the window's size
    // to the window: they take effect at the next start.
    const QStringList atStart{QStringLiteral("FileLoc"), QStringLiteral("LocalPort"), QStringLiteral("WinWidth"),
                              QStringLiteral("WinHeight"), QStringLiteral("WinState")};
    next.FileLoc = s.FileLoc;
    next.LocalPort = s.LocalPort;
    next.WinWidth = s.WinWidth;
    next.WinHeight = s.WinHeight;
    next.WinState = s.WinState;
    s = next;
    m_inForce.setCheckInterval();
    m_inForce.connectionChanged();
    m_inForce.showBoxes();
    m_inForce.restartAnnouncing();
    m_log.followSwitch();
    QStringList later;
    for (const QString &key : changed)
        if (atStart.contains(key))
            later << key;
    QString line = changed.isEmpty() ? QStringLiteral("Hangup: settings file reloaded, no setting changed.")
                                     : QStringLiteral("Hangup: settings reloaded, changed: ") + changed.join(QStringLiteral(", "))
                                           + u'.';
    if (!later.isEmpty())
        line += QStringLiteral(" At the next start: ") + later.join(QStringLiteral(", ")) + u'.';
    tell(line);
    // Last, because a start stores the settings according to chkSettings, which showBoxes() has
    // just taken from the new SaveSettings.
    if (wasRunning)
        m_operation.cmdStart_Click();
}
