#pragma once

#include "core/Task.h"

#include <QString>

class BanAction;
class CommandQueue;
class Dialogs;
struct ServerState;
struct Settings;

// A console command of the admin's own, sent at once. After a clientkick of a known client,
// with banning on, he is asked whether to ban him too.
class ConsoleCommand
{
public:
    ConsoleCommand(const Settings &settings, const ServerState &server, BanAction &bans, CommandQueue &queue,
                   Dialogs &dialogs)
        : m_settings(settings), m_server(server), m_bans(bans), m_queue(queue), m_dialogs(dialogs)
    {
    }

    // Sends command now (blanks around it dropped; nothing for an empty one).
    void sendCommand(const QString &command);
    // The same, for a caller that waits until it is over (the question answered).
    Task<> send(QString typed);

private:
    // The roster row of the client number, or -1.
    int rowOf(int client) const;

    const Settings &m_settings;
    const ServerState &m_server;
    BanAction &m_bans;
    CommandQueue &m_queue;
    Dialogs &m_dialogs;
    TaskScope m_jobs; // last, so the work ends first
};
