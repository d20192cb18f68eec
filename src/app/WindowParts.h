#pragma once

class ActivityOutput;
class ConsoleCommand;
class Announcer;
class BanAction;
class BanExpiry;
class CheckCycle;
class Clock;
class Dialogs;
class History;
class ListEditing;
class Operation;
class PlayerStore;
class ServerLog;
class Shutdown;
class ViewSlot;
class WindowPresenter;
struct Settings;

// What the main window is handed: the presenter, for what its controls do, and the few parts
// it and the windows it opens show.
struct WindowParts
{
    WindowPresenter &presenter;
    ViewSlot &view;         // where the window attaches itself as the logic's view
    ActivityOutput &output; // the activity box
    Dialogs &dialogs;       // the message boxes
    History &history;       // the History window
    PlayerStore &players;   // the Players window and the chart of the server's day
    BanAction &bans;        // the Players window's ban
    const Clock &clock;     // the chart's day
    // What the dialogs the window opens use: Announcement, Tolerances, Settings, Other, the
    // file editor.
    Settings &settings;
    Announcer &announcer;
    ListEditing &listEditing;
    ConsoleCommand &console;
    Operation &operation; // whether the checks run, and Start/Stop
    ServerLog &serverLog;
    CheckCycle &check;
    BanExpiry &banExpiry;
    Shutdown &shutdown; // the window's close
};
