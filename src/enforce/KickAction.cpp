#include "enforce/KickAction.h"

#include "core/Clock.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "enforce/BanAction.h"
#include "link/CommandQueue.h"
#include "link/ConsoleText.h"
#include "lists/ListFiles.h"
#include "lists/MessageVariables.h"
#include "log/History.h"
#include "log/ServerLog.h"
#include "state/ServerState.h"

#include <cmath>

namespace {

// The re-kick guard counts in units of 1/100000 of a day (0.864 s); up to 5 whole units the
// kick is still on its way and a second one would only flood the server.
constexpr double MSecsPerGuardUnit = 864.0;
constexpr int GuardUnits = 5;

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

void KickAction::kickPlayer(int intPlayerNumToKick, const QString &strReason, bool bDoNow)
{
    m_jobs.start(kicking(intPlayerNumToKick, strReason, bDoNow));
}

Task<> KickAction::kicking(int intPlayerNumToKick, QString strReason, bool bDoNow)
{
    const Settings &s = m_settings;
    ServerLog &log = m_log;
    CommandQueue &queue = m_queue;
    PlayerRecord &p = m_server.Players[intPlayerNumToKick];
    const QString name = ConsoleText::clean(p.Name);

    if (isImmune(intPlayerNumToKick)) {
        queue.AddSrvCmd(QStringLiteral("say ") + s.Voice + QStringLiteral(": Immune (") + name + QStringLiteral(" / ")
                            + strReason + QStringLiteral(")."),
                        false, false, true, 0);
        m_history.record(History::Immune, Latin1::trimBlanks(p.ClientNum), p.Name, p.IP, strReason);
        if (s.SaveLog)
            log.WriteServerLog(QStringLiteral("Skipping kick of ") + p.Name + QStringLiteral(" for ") + strReason
                                   + QStringLiteral(" due to immunity"),
                               false);
        co_return;
    }

    if (p.Status != QStringLiteral("Ok")) {
        // An unknown kick time counts as long ago: the player is kicked again.
        if (p.KickTime.isValid()) {
            const qint64 ms = p.KickTime.msecsTo(m_clock.now());
            if (std::floor(static_cast<double>(ms) / MSecsPerGuardUnit) <= GuardUnits)
                co_return;
        }
        if (s.SaveLog)
            log.WriteServerLog(QStringLiteral("Forcing re-kick on client# ") + p.ClientNum + QStringLiteral(" (") + p.Name
                                   + u')',
                               false);
    }

    const QString clientNum = Latin1::trimBlanks(p.ClientNum);
    const QString kick = clientNum == PlayerRecord::Unknown ? ConsoleText::kickByName(Latin1::trimBlanks(name))
                                                            : QStringLiteral("clientkick ") + clientNum;
    if (kick.isEmpty()) {
        // By this name the server would kick a client slot or everyone: nothing is sent until a
        // full status gives the player's own slot. Said once, not at every check.
        if (!p.KickWaitsForSlot && s.SaveLog)
            log.WriteServerLog(QStringLiteral("Kick of ") + p.Name + QStringLiteral(" for ") + strReason
                                   + QStringLiteral(" waits for a full status: the server would read the name as a "
                                                    "client slot or as all players"),
                               false);
        p.KickWaitsForSlot = true;
        co_return;
    }

    Stats &st = m_stats;
    if (strReason == QStringLiteral("high ping"))
        ++st.pingkicks;
    else if (strReason == QStringLiteral("for TKing"))
        ++st.tkkicks;
    else
        ++st.bankicks;

    ListFiles &lists = m_lists;
    QString notice;
    if (strReason == QStringLiteral("high ping") && !lists.HighPingMessages.isEmpty()) {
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
        if (s.SaveLog)
            log.WriteServerLog(QStringLiteral("Error: KickPlayer could't add kick to queue"), false);
        co_return;
    }
    if (bDoNow)
        co_await queue.drain();

    p.KickTime = m_clock.now();
    p.Status = QStringLiteral("Kicked (") + strReason + u')';
    m_history.record(History::Kick, clientNum, p.Name, p.IP, strReason);
    if (s.Ban)
        m_bans.Ban(intPlayerNumToKick, strReason, false);
    if (s.SaveLog)
        log.WriteServerLog(QStringLiteral("Kicked ") + p.Name + QStringLiteral(" [") + p.IP
                               + QStringLiteral("] for ") + strReason + u'.',
                           false);
}
