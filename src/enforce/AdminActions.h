#pragma once

#include "core/Task.h"

#include <QString>

class BanAction;
class Dialogs;
class ErrorLog;
class KickAction;
class StatusRequest;
class ViewSlot;
struct ServerState;

// What the admin does by hand to the player selected in the grid: kick him, or kick and ban
// him. The window only asks for these; the messages go through the dialogs. (A console command
// of his own is ConsoleCommand's.)
class AdminActions
{
public:
    AdminActions(const ServerState &server, KickAction &kicks, BanAction &bans, StatusRequest &status, ErrorLog &errors,
                 Dialogs &dialogs, const ViewSlot &view);

    // Kick, then the grid shown again once the kick has gone out.
    void kickSelected();
    // Kick, ban the one kicked once the kick has gone out, then the grid shown again.
    void kickAndBanSelected();

private:
    // The two, for the waits between their steps.
    Task<> kickSelectedTask();
    Task<> kickAndBanTask();
    // The kick of the grid's selected row; tells the admin when no player row is selected.
    Task<> kickGridPlayer();
    // The roster index of the selected row, or -1 when no player row is selected.
    int selectedPlayer() const;

    const ServerState &m_server;
    KickAction &m_kicks;
    BanAction &m_bans;
    StatusRequest &m_status;
    ErrorLog &m_errors;
    Dialogs &m_dialogs;
    const ViewSlot &m_view;
    TaskScope m_jobs; // last, so the work ends first
};
