#include "enforce/KickAction.h"

#include "core/Clock.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "link/CommandQueue.h"
#include "link/ConsoleText.h"
#include "link/ServerHealth.h"
#include "lists/ListFiles.h"
#include "lists/MessageVariables.h"
#include "log/ServerLog.h"
#include "state/ServerState.h"

#include <cmath>
#include <utility>

namespace {

// The re-kick guard counts in units of 1/100000 of a day (0.864 s); up to 5 whole units the
// kick is still on its way and a second one would only flood the server.
constexpr double MSecsPerGuardUnit = 864.0;
constexpr int GuardUnits = 5;
// What the warning to an impersonator tells him.
constexpr int NameChangeSecs = 60;

} // namespace

bool KickAction::isImmune(int player) const
{
    const QString &ip = m_server.Players[player].IP;
    for (const QString &entry : m_lists.ImmuneIPs) {
        if (entry == ip)
            return true;
    }
    return false;
}

void KickAction::newCheck()
{
    ++m_check;
    // The force kick is over by the time the rules run: a reply from now on is a rule's.
    m_forceKicks.clear();
    m_outcomes.newCheck();
}

void KickAction::forceKicksSent(const QStringList &commands)
{
    m_forceKicks.clear();
    for (const QString &command : commands)
        ++m_forceKicks[command];
}

void KickAction::replyTaken(const QString &cmd, QStringView reply)
{
    if (const auto sent = m_sentKicks.find(cmd); sent != m_sentKicks.end()) {
        // The one-byte "(no connection)" notice is no answer: the wait goes on.
        if (Latin1::trimBlanks(reply.toString()) == QStringLiteral("(no connection)"))
            return;
        const SentKick kick = sent->takeFirst();
        if (sent->isEmpty())
            m_sentKicks.erase(sent);
        if (reply.contains(ServerHealth::BadPassword))
            m_outcomes.refused(kick, QStringLiteral("the server answered \"") + ServerHealth::BadPassword + u'"');
        else
            m_outcomes.accepted(kick);
        return;
    }
    const auto it = m_forceKicks.find(cmd);
    if (it == m_forceKicks.end())
        return;
    if (--*it <= 0)
        m_forceKicks.erase(it);
    // "Player NAME is not on the server" when no one bears the name: only a kick counts.
    if (!reply.contains(u" was kicked"))
        return;
    // kick "NAME": the name as the force kick sent it.
    m_outcomes.forceKicked(cmd.mid(6, cmd.size() - 7));
}

void KickAction::kicksSettled()
{
    const QHash<QString, QList<SentKick>> unanswered = std::exchange(m_sentKicks, {});
    for (const QList<SentKick> &kicks : unanswered) {
        for (const SentKick &kick : kicks)
            m_outcomes.refused(kick, QStringLiteral("no reply came"));
    }
}

bool KickAction::kickedThisCheck(int row) const
{
    return m_check > 0 && row >= 0 && size_t(row) < m_kickedInCheck.size() && m_kickedInCheck[size_t(row)] == m_check;
}

bool KickAction::kickWaitsForSlot() const
{
    for (int i = 1; i <= m_server.PlayerCount && size_t(i) < m_server.Players.size(); ++i) {
        const PlayerRecord &p = m_server.Players[size_t(i)];
        if (p.KickWaitsForSlot && Latin1::trimBlanks(p.ClientNum) == PlayerRecord::Unknown)
            return true;
    }
    return false;
}

QString KickAction::nameKickRefusal(int row) const
{
    const PlayerRecord &p = m_server.Players[size_t(row)];
    if (ConsoleText::kickNameMisread(p.Name))
        return QStringLiteral("the server would read the name as a client slot or as all players");
    // The server looks for the argument as a whole name: a name the cleaning changed is not
    // found under it, and may be someone else's.
    const QString arg = Latin1::trimBlanks(ConsoleText::clean(p.Name));
    if (arg != p.Name)
        return QStringLiteral("the name holds characters a kick by name cannot carry");
    const QString upper = Latin1::upper(arg);
    for (int i = 1; i <= m_server.PlayerCount && size_t(i) < m_server.Players.size(); ++i) {
        if (i == row)
            continue;
        const QString &other = m_server.Players[size_t(i)].Name;
        if (Latin1::upper(other) == upper || Latin1::upper(Latin1::trimBlanks(other)) == upper)
            return QStringLiteral("another player bears the name");
    }
    return {};
}

bool KickAction::carryOut(const Verdict &verdict)
{
    if (kickedThisCheck(verdict.row) || (verdict.pairedWith != 0 && kickedThisCheck(verdict.pairedWith)))
        return false;
    if (verdict.what == Verdict::Action::Kick)
        return kickPlayer(verdict.row, verdict.why);
    const PlayerRecord &p = m_server.Players[size_t(verdict.row)];
    if (m_queue.AddSrvCmd(QStringLiteral("say WARNING: ") + ConsoleText::clean(p.Name)
                              + QStringLiteral(" - there is another player already playing with that name. You have ")
                              + QString::number(NameChangeSecs) + QStringLiteral(" sec to change your name."),
                          true, false, true, 0))
        m_outcomes.warned(p);
    return false;
}

bool KickAction::kickPlayer(int intPlayerNumToKick, KickReason why, bool bDoNow)
{
    Task<bool> kick = kicking(intPlayerNumToKick, why, bDoNow);
    if (kick.done())
        return kick.result();
    // Waiting for its own drain: the kick is queued and goes out with it.
    m_jobs.start(std::move(kick));
    return true;
}

Task<bool> KickAction::kicking(int intPlayerNumToKick, KickReason why, bool bDoNow)
{
    const Settings &s = m_settings;
    const QString strReason = reasonText(why);
    ServerLog &log = m_log;
    CommandQueue &queue = m_queue;
    PlayerRecord &p = m_server.Players[intPlayerNumToKick];
    const QString name = ConsoleText::clean(p.Name);

    if (isImmune(intPlayerNumToKick)) {
        queue.AddSrvCmd(QStringLiteral("say ") + s.Voice + QStringLiteral(": Immune (") + name + QStringLiteral(" / ")
                            + strReason + QStringLiteral(")."),
                        false, false, true, 0);
        m_outcomes.spared(p, why);
        co_return false;
    }

    if (p.Status != QStringLiteral("Ok")) {
        // An unknown kick time counts as long ago: the player is kicked again.
        if (p.KickTime.isValid()) {
            const qint64 ms = p.KickTime.msecsTo(m_clock.now());
            if (std::floor(static_cast<double>(ms) / MSecsPerGuardUnit) <= GuardUnits)
                co_return false;
        }
        if (s.SaveLog)
            log.WriteServerLog(QStringLiteral("Forcing re-kick on client# ") + p.ClientNum + QStringLiteral(" (") + p.Name
                                   + u')',
                               false);
    }

    const QString clientNum = Latin1::trimBlanks(p.ClientNum);
    QString kick;
    if (clientNum != PlayerRecord::Unknown) {
        kick = QStringLiteral("clientkick ") + clientNum;
    } else if (const QString refusal = nameKickRefusal(intPlayerNumToKick); !refusal.isEmpty()) {
        // By this name the server would kick someone else, or no one: nothing is sent until a
        // full status gives the player's own slot. Said once, not at every check.
        if (!p.KickWaitsForSlot && s.SaveLog)
            log.WriteServerLog(QStringLiteral("Kick of ") + p.Name + QStringLiteral(" for ") + strReason
                                   + QStringLiteral(" waits for a full status: ") + refusal,
                               false);
        p.KickWaitsForSlot = true;
        co_return false;
    } else {
        kick = ConsoleText::kickByName(name);
    }

    ListFiles &lists = m_lists;
    QString notice;
    if (why == KickReason::HighPing && !lists.HighPingMessages.isEmpty()) {
        const int index = ListFiles::takeNext(lists.NextHighPingMessage, int(lists.HighPingMessages.size()));
        // The message file is text for the chat: it must not start a command of its own either.
        notice = s.Voice + QStringLiteral(": ")
                 + ConsoleText::clean(m_variables.expandVariables(lists.HighPingMessages.at(index), intPlayerNumToKick));
    } else {
        notice = s.Voice + QStringLiteral(": Kicked ") + name + QStringLiteral(" for ") + strReason + u'.';
    }

    if (s.TellPlayers) {
        if (!queue.AddSrvCmd(QStringLiteral("say ") + notice, false, false, true, s.TellPause) && s.SaveLog)
            log.WriteServerLog(QStringLiteral("Error: KickPlayer could't add Tell Player"), false);
    }

    if (!queue.AddSrvCmd(kick, true, false, true, 0)) {
        log.note(QStringLiteral("Error: KickPlayer could't add kick to queue"));
        co_return false;
    }
    if (m_kickedInCheck.size() <= size_t(intPlayerNumToKick))
        m_kickedInCheck.resize(size_t(intPlayerNumToKick) + 1, 0);
    m_kickedInCheck[size_t(intPlayerNumToKick)] = m_check;
    p.KickTime = m_clock.now();
    p.Status = QStringLiteral("Kicked (") + strReason + u')';
    // Recorded when its reply comes (replyTaken), refused when none came by the drain's end.
    m_sentKicks[kick].append(SentKick{intPlayerNumToKick, clientNum, p.Name, p.IP, why});
    if (bDoNow) {
        co_await queue.drain();
        kicksSettled();
    }
    co_return true;
}
