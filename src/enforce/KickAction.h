#pragma once

#include "core/Task.h"
#include "enforce/KickOutcome.h"
#include "enforce/Verdict.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class Clock;
class CommandQueue;
class ListFiles;
class MessageVariables;
class ServerLog;
struct ServerState;
struct Settings;

// The one kick routine every rule and the grid go through.
class KickAction
{
public:
    // lists: the immune addresses and the high-ping messages; outcomes records what the server
    // made of each kick.
    KickAction(const Settings &settings, ServerState &server, ListFiles &lists, const MessageVariables &variables,
               CommandQueue &queue, KickOutcome &outcomes, ServerLog &log, const Clock &clock)
        : m_settings(settings), m_server(server), m_lists(lists), m_variables(variables), m_queue(queue),
          m_outcomes(outcomes), m_log(log), m_clock(clock)
    {
    }

    // Queues the kick (and the players' notice); bDoNow sends the queue too. What follows the
    // kick (history, counters, ban, log) comes once the server accepted it: its reply came and
    // was not "Bad rconpassword."; otherwise it is a "kick-refused". kicking() is the same for a
    // caller that waits for the drain; without bDoNow it has ended by the return.
    // True when a kick went out (was queued); false when the player was spared, kicked moments
    // ago, kicked earlier in this check, or waits for his slot.
    bool kickPlayer(int intPlayerNumToKick, KickReason why, bool bDoNow = false);
    Task<bool> kicking(int intPlayerNumToKick, KickReason why, bool bDoNow);
    // One verdict of a rule carried out: the kick, or the warning to change his name. A verdict
    // on a player kicked earlier in this check (or paired with one) has lapsed. True when a kick
    // went out.
    bool carryOut(const Verdict &verdict);
    bool isImmune(int player) const;

    // The rules of a new check begin: no row counts as kicked in it yet.
    // Bans a full disk refused earlier are written first.
    void newCheck();
    // Row was kicked earlier in the current check: no rule acts on it again.
    bool kickedThisCheck(int row) const;
    // Some player's kick waits for the slot a full status gives.
    bool kickWaitsForSlot() const;

    // The force kick's commands of this check, about to go out.
    void forceKicksSent(const QStringList &commands);
    // A reply to cmd came with the text since its echo: a queued kick the server accepted is
    // recorded, one it refused is a "kick-refused"; a force kick the server carried out is
    // counted and recorded (action "force-kick"), once per command sent.
    void replyTaken(const QString &cmd, QStringView reply);
    // The drain that carried the queued kicks has ended: a kick still without a reply is refused.
    void kicksSettled();

private:
    // Why a kick by the player's name could reach someone else or no one; empty when it is safe.
    QString nameKickRefusal(int row) const;

    const Settings &m_settings;
    ServerState &m_server;
    ListFiles &m_lists;
    const MessageVariables &m_variables;
    CommandQueue &m_queue;
    KickOutcome &m_outcomes;
    ServerLog &m_log;
    const Clock &m_clock;
    int m_check = 0;
    QHash<QString, QList<SentKick>> m_sentKicks; // per kick command, in the order sent
    QHash<QString, int> m_forceKicks; // per force-kick command, how many await their reply
    std::vector<int> m_kickedInCheck; // per row, the check it was last kicked in
    TaskScope m_jobs; // last, so the work ends first
};
