#pragma once

#include "core/Task.h"

#include <functional>

class FirstRun;
class SettingsLife;
class ViewSlot;
class Waits;
class WindowLoad;

// The start-up: splash, first run, settings, the window's load, the main window shown.
class StartUp
{
public:
    StartUp(const ViewSlot &view, FirstRun &firstRun, SettingsLife &settingsLife, Waits &waits, WindowLoad &load);

    // Started here; it goes on from the event loop where it waits (a question, the splash's
    // time).
    void Main();
    Task<> startUp();
    // Called when the start-up ends without a window because a stop or the close came: whoever
    // runs the event loop ends it (before the loop runs, main sees closing() itself).
    std::function<void()> startupAbandoned;
    // Called when the start-up has shown the window (or, without one, is over): what waited for
    // the end of start-up (a hangup that came meanwhile) runs now.
    std::function<void()> startupDone;

private:
    const ViewSlot &m_view;
    FirstRun &m_firstRun;
    SettingsLife &m_settingsLife;
    Waits &m_waits;
    WindowLoad &m_load;
    TaskScope m_jobs; // the start-up; last, so it ends first
};
