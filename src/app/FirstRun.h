#pragma once

#include "core/Task.h"

class Dialogs;
class ListFiles;
class SettingsLife;
class SettingsStore;
struct Settings;

// The first start: the previous version's settings and lists taken over when the admin says
// so (asked once).
class FirstRun
{
public:
    FirstRun(Settings &settings, const SettingsStore &store, SettingsLife &settingsLife, ListFiles &lists,
             Dialogs &dialogs);

    // Offers the take-over. takeOver() is the same for a caller that waits for the answer; false
    // when the previous version's folder was refused.
    void offerTakeOver();
    Task<bool> takeOver();

private:
    Settings &m_settings;
    const SettingsStore &m_store;
    SettingsLife &m_settingsLife;
    ListFiles &m_lists;
    Dialogs &m_dialogs;
    TaskScope m_jobs; // the question; last, so it ends first
};
