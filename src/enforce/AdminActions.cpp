#include "enforce/AdminActions.h"

#include "core/Dialogs.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/MainView.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "enforce/BanAction.h"
#include "enforce/KickAction.h"
#include "link/CommandQueue.h"
#include "state/ServerState.h"
#include "state/StatusCycle.h"
#include "state/StatusParser.h"


AdminActions::AdminActions(const Settings &settings, const ServerState &server, const StatusParser &parser,
                           KickAction &kicks, BanAction &bans, StatusCycle &status, CommandQueue &queue,
                           ErrorLog &errors, Dialogs &dialogs, const ViewSlot &view)
    : m_settings(settings), m_server(server), m_parser(parser), m_kicks(kicks), m_bans(bans), m_status(status),
      m_queue(queue), m_errors(errors), m_dialogs(dialogs), m_view(view)
{
}

int AdminActions::selectedPlayer() const
{
    const int player = m_view->selectedPlayer();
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
    if (player < 0) {
        m_dialogs.message(QStringLiteral("Please specify a player to kick & ban"));
        co_return;
    }
    co_await kickGridPlayer();
    m_bans.Ban(player, KickReason::AdminBan, true);
    m_status.refreshRoster();
}

void AdminActions::sendCommand(const QString &command) { m_jobs.start(send(command)); }

Task<> AdminActions::send(QString typed)
{
    const QString command = Latin1::trimBlanks(typed);
    if (command.isEmpty())
        co_return;
    if (!m_queue.AddSrvCmd(command, true, false, true, 0)) {
        m_dialogs.message(QStringLiteral("Unable to send command: Server Queue"));
        co_return;
    }
    co_await m_queue.drain();
    if (!command.startsWith(QStringLiteral("clientkick")) || !m_settings.Ban)
        co_return;
    double number = 0;
    int client = 0;
    // A number that does not fit a client number matches no client.
    if (!Numbers::numeric(command.mid(10), &number)
        || !Numbers::roundedWhole(number, Numbers::Int16Min, Numbers::Int16Max, &client))
        co_return;
    const int row = m_parser.FindPlayer(client);
    if (row < 1 || row > m_server.PlayerCount)
        co_return;
    const QString name = m_server.Players.at(row).Name;
    const bool ban = co_await asked(m_dialogs, QStringLiteral("Do you want to ban ") + name + u'?');
    // The roster may have moved on while the question was open: the ban goes to the one asked
    // about, or to no one.
    const int now = m_parser.FindPlayer(client);
    if (ban && now >= 1 && now <= m_server.PlayerCount && m_server.Players.at(now).Name == name)
        m_bans.Ban(now, KickReason::AdminBan, false);
}
