#pragma once

#include "core/Task.h"

class CheckCycle;
class ErrorLog;
class ServerLog;
class SettingsLife;
class StatusFile;
class StatusRequest;
class ViewSlot;

// Whether the checks run: Start and Stop with the check timer, the caption, the options menu,
// the status file's stopped state and the first status request after a start.
class Operation
{
public:
    Operation(CheckCycle &check, StatusRequest &status, StatusFile &statusFile, SettingsLife &settingsLife,
              ServerLog &log, ErrorLog &errors, const ViewSlot &view);

    bool running() const { return bRunning; }
    // The flag alone, nothing started or stopped: the load begins stopped, and a test that
    // drives the checks itself says they run.
    void setRunning(bool running) { bRunning = running; }
    // Start when stopped, stop when running. startOrStop() is the same for a caller that waits for
    // the status a start asks for.
    void cmdStart_Click();
    Task<> startOrStop();

    // The checks' timing: the interval and how far it has got.
    const CheckCycle &checks() const { return m_check; }

private:
    CheckCycle &m_check;
    StatusRequest &m_status;
    StatusFile &m_statusFile;
    SettingsLife &m_settingsLife;
    ServerLog &m_log;
    ErrorLog &m_errors;
    const ViewSlot &m_view;
    bool bRunning = false;
    TaskScope m_jobs; // the status request a start asks for; last, so it ends first
};
