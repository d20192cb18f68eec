#pragma once

#include "core/Task.h"

#include <QString>

class BanAction;
class CommandQueue;
class Dialogs;
class ErrorLog;
class KickAction;
class StatusCycle;
class StatusParser;
class ViewSlot;
struct ServerState;
struct Settings;

// What the admin does by hand: kick, or kick and ban, the player selected in the grid, and
// send a console command of his own (offered a ban after a clientkick). The window only asks
// for these; the answers and the messages go through the dialogs.
class AdminActions
{
public:
    AdminActions(const Settings &settings, const ServerState &server, const StatusParser &parser, KickAction &kicks,
                 BanAction &bans, StatusCycle &status, CommandQueue &queue, ErrorLog &errors, Dialogs &dialogs,
                 const ViewSlot &view);

    // Kick, then the grid shown again once the kick has gone out.
    void kickSelected();
    // Kick, ban the one kicked once the kick has gone out, then the grid shown again.
    void kickAndBanSelected();
    // Sends command now (blanks around it dropped; nothing for an empty one). After a clientkick
    // of a known client, with banning on, the admin is asked whether to ban him too.
    void sendCommand(const QString &command);
    // The same, for a caller that waits until it is over (the question answered).
    Task<> send(QString typed);

private:
    // The three, for the waits between their steps.
    Task<> kickSelectedTask();
    Task<> kickAndBanTask();
    // The kick of the grid's selected row; tells the admin when no player row is selected.
    Task<> kickGridPlayer();
    // The roster index of the selected row, or -1 when no player row is selected.
    int selectedPlayer() const;

    const Settings &m_settings;
    const ServerState &m_server;
    const StatusParser &m_parser;
    KickAction &m_kicks;
    BanAction &m_bans;
    StatusCycle &m_status;
    CommandQueue &m_queue;
    ErrorLog &m_errors;
    Dialogs &m_dialogs;
    const ViewSlot &m_view;
    TaskScope m_jobs; // last, so the work ends first
};
