#include "enforce/ImpersonatorRule.h"

#include "core/Clock.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "enforce/KickAction.h"
#include "link/CommandQueue.h"
#include "link/ConsoleText.h"
#include "log/History.h"
#include "log/ServerLog.h"
#include "state/ServerState.h"

#include <algorithm>

namespace {

// The player is told 60 seconds; he gets 0.00072 of a day (62.208 s) after joining.
constexpr int WarningSecs = 60;
constexpr qint64 GraceMSecs = 62208;

} // namespace

void ImpersonatorRule::kickImpersonators()
{
    const Settings &s = m_settings;
    std::vector<PlayerRecord> &players = m_server.Players;
    const int count = m_server.PlayerCount;
    // Each name in upper case once, not once per pair: the pairs grow with the square of the
    // roster. Nothing below waits, so no name changes while they are compared.
    QStringList upperNames(std::max(count, 0) + 1);
    for (int i = 1; i <= count; ++i)
        upperNames[i] = Latin1::upper(players[i].Name);
    int kicked = 0;
    for (int i = 1; i < count; ++i) {
        for (int j = i + 1; j <= count; ++j) {
            const PlayerRecord &a = players[i];
            const PlayerRecord &b = players[j];
            if (upperNames.at(i) != upperNames.at(j))
                continue;
            // Zombies, blank names, one machine and the game's default names are no impersonation.
            if (a.Ping == QStringLiteral("ZMBI") || Latin1::trimBlanks(a.Name).isEmpty() || a.IP == b.IP
                || a.Name == QStringLiteral("UnnamedSoldier") || a.Name == QStringLiteral("Unnamed Soldier"))
                continue;
            const int k = a.NameTime < b.NameTime ? j : i;
            const PlayerRecord &suspect = players[k];
            const QString warning = QStringLiteral("say WARNING: ") + ConsoleText::clean(suspect.Name)
                                    + QStringLiteral(" - there is another player already playing with that name. You have ")
                                    + QString::number(WarningSecs) + QStringLiteral(" sec to change your name.");
            const auto warn = [&] {
                if (m_queue.AddSrvCmd(warning, true, false, true, 0))
                    m_history.record(History::Warning, Latin1::trimBlanks(suspect.ClientNum), suspect.Name,
                                            suspect.IP,
                                            QStringLiteral("there is another player already playing with that name"));
            };
            if (suspect.ClientNum == PlayerRecord::Unknown) {
                // No slot to kick yet: the next full status brings one.
                warn();
            } else if (suspect.NameTime != suspect.JoinTime
                       || suspect.JoinTime.msecsTo(m_clock.now()) > GraceMSecs) {
                ++kicked;
                m_kicks.kickPlayer(k, QStringLiteral("stealing names"));
            } else {
                warn();
            }
        }
    }
    if (s.SaveLog && !s.LogBrief)
        m_log.WriteServerLog(QStringLiteral("kickImpersonators: ") + QString::number(kicked)
                                              + QStringLiteral(" players kicked."),
                                          false);
}
