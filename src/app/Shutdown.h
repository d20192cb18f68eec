#pragma once

#include "core/Task.h"

class Operation;
class ServerLog;
class SettingsLife;
class Transport;
class ViewSlot;
class Waits;
struct Settings;

// The close: operation stopped (and a second for replies on their way), the socket closed, the
// settings stored, the log closed.
class Shutdown
{
public:
    Shutdown(Settings &settings, SettingsLife &settingsLife, Operation &operation, Transport &transport, Waits &waits,
             ServerLog &log, const ViewSlot &view);

    // unload() is the same for a caller that waits for it.
    void Form_Unload();
    Task<> unload();

private:
    Settings &m_settings;
    SettingsLife &m_settingsLife;
    Operation &m_operation;
    Transport &m_transport;
    Waits &m_waits;
    ServerLog &m_log;
    const ViewSlot &m_view;
    TaskScope m_jobs; // the close; last, so it ends first
};
