#pragma once

#include <QString>

class ActivityOutput;
class ListFiles;
class Operation;
class ServerLog;
class SettingsInForce;
class SettingsLife;
class SettingsStore;
struct Settings;

// A hangup (SIGHUP, as log rotators and service managers send it): the logs are reopened, a
// moved one started anew in place, the six list files are read again, and the settings store
// when its file changed on disk since Brimvale read or wrote it.
class HangupReload
{
public:
    HangupReload(Settings &settings, const SettingsStore &store, SettingsLife &settingsLife, SettingsInForce &inForce,
                 Operation &operation, ListFiles &lists, ActivityOutput &output, ServerLog &log);

    void reopenLogsAndReloadLists();
    // The store read again when it changed on disk: operation stopped, the settings taken, and
    // started again, with one line naming the keys that changed. FileLoc, LocalPort and the
    // window's size and state wait for the next start.
    void reloadSettings();

private:
    // One line in the activity box and the server log.
    void tell(const QString &line);

    Settings &m_settings;
    const SettingsStore &m_store;
    SettingsLife &m_settingsLife;
    SettingsInForce &m_inForce;
    Operation &m_operation;
    ListFiles &m_lists;
    ActivityOutput &m_output;
    ServerLog &m_log;
};
