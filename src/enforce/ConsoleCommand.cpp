#include "enforce/ConsoleCommand.h"

#include "core/Dialogs.h"
#include "core/Latin1.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "enforce/BanAction.h"
#include "link/CommandQueue.h"
#include "state/ServerState.h"

#include <algorithm>

int ConsoleCommand::rowOf(int client) const
{
    const int count = std::min(m_server.PlayerCount, ServerState::MaxPlayers);
    for (int i = 1; i <= count; ++i) {
        int value = 0;
        if (Numbers::toInt32(m_server.Players[size_t(i)].ClientNum, &value) && value == client)
            return i;
    }
    return -1;
}

void ConsoleCommand::sendCommand(const QString &command) { m_jobs.start(send(command)); }

Task<> ConsoleCommand::send(QString typed)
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
    const int row = rowOf(client);
    if (row < 1 || row > m_server.PlayerCount)
        co_return;
    const QString name = m_server.Players.at(row).Name;
    const bool ban = co_await asked(m_dialogs, QStringLiteral("Do you want to ban ") + name + u'?');
    // The roster may have moved on while the question was open: the ban goes to the one asked
    // about, or to no one.
    const int now = rowOf(client);
    if (ban && now >= 1 && now <= m_server.PlayerCount && m_server.Players.at(now).Name == name)
        m_bans.Ban(now, KickReason::AdminBan, false);
}
