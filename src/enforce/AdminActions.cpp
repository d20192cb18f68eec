/*
 * Runs the admin's kick and ban as coroutines started in m_jobs, so that they can wait between
 * steps. Both paths share kickGridPlayer, which reads the selection itself and turns an exception
 * into a logged error, and both ask for a fresh roster once their work is done.
 */
#include "enforce/AdminActions.h"

#include "core/Dialogs.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/MainView.h"
#include "enforce/BanAction.h"
#include "enforce/KickAction.h"
#include "state/ServerState.h"
#include "state/StatusRequest.h"


AdminActions::AdminActions(const ServerState &server, KickAction &kicks, BanAction &bans, StatusRequest &status,
                           ErrorLog &errors, Dialogs &dialogs, const ViewSlot &view)
    : m_server(server), m_kicks(kicks), m_bans(bans), m_status(status), m_errors(errors), m_dialogs(dialogs),
      m_view(view)
{
}

int AdminActions::selectedPlayer() const
{
    const int player = m_view->selectedPlayer();
    // Player rows count from 1: with a PlayerCount of 3, rows 1 to 3 pass, while 0 and 4 give -1.
    return player >= 1 && player <= m_server.PlayerCount ? player : -1;
}

Task<> AdminActions::kickGridPlayer()
{
    try {
        const int player = selectedPlayer();
        if (player >= 0)
            co_await m_kicks.kicking(player, KickReason::Admin, true);
        else
            m_dialogs.message(QStringLiteral("Please specify a player to kick"));
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("kickGridPlayer")), true,
                          QStringLiteral("Error kicking player (kickGridPlayer)"));
    }
}

void AdminActions::kickSelected() { m_jobs.start(kickSelectedTask()); }

Task<> AdminActions::kickSelectedTask()
{
    co_await kickGridPlayer();
    m_status.refreshRoster();
}

void AdminActions::kickAndBanSelected() { m_jobs.start(kickAndBanTask()); }

Task<> AdminActions::kickAndBanTask()
{
    // Taken before the kick: the kick waits with events running, and a grid refreshed meanwhile
    // loses its selection. The ban must hit the player the kick hit.
    const int player = selectedPlayer();
    // Leaving here also keeps kickGridPlayer from showing its own message for the same missing
    // selection.
    if (player < 0) {
        m_dialogs.message(QStringLiteral("Please specify a player to kick & ban"));
        co_return;
    }
    co_await kickGridPlayer();
    // Reached even when the kick threw, since kickGridPlayer catches that. The true skips the
    // BanFor test, but BanType still decides what is listed.
    m_bans.Ban(player, KickReason::AdminBan, true);
    m_status.refreshRoster();
}
