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
#include <utility>
#include <vector>

namespace {

// The player is told 60 seconds; he gets 0.00072 of a day (62.208 s) after joining.
constexpr int WarningSecs = 60;
constexpr qint64 GraceMSecs = 62208;

} // namespace

void ImpersonatorRule::kickImpersonators()
{
    std::vector<PlayerRecord> &players = m_server.Players;
    const int count = m_server.PlayerCount;
    // Each name in upper case once, and the rows grouped by it: only rows sharing a name make
    // pairs, found without comparing every row with every other, already in the order a walk
    // over every pair in the roster would meet them. Nothing below waits, so no name changes
    // while they are compared.
    const int rows = std::max(count, 0);
    m_upperNames.cover(rows); // two names are compared by reference below
    const auto upperOf = [&](int i) -> const UpperName & {
        return m_upperNames.get(i, players[size_t(i)].Name, [](const QString &name) {
            const QString upper = Latin1::upper(name);
            return UpperName{upper, size_t(qHash(upper))};
        });
    };
    m_byName.build(
        rows, [&](int i) { return upperOf(i).hash; }, [&](int a, int b) { return upperOf(a).text == upperOf(b).text; });
    std::vector<std::pair<int, int>> pairs;
    for (int i = 1; i <= rows; ++i)
        for (int j = m_byName.next(i); j != 0; j = m_byName.next(j))
            pairs.emplace_back(i, j);
    int kicked = 0;
    for (const auto &[i, j] : pairs) {
        const PlayerRecord &a = players[i];
        const PlayerRecord &b = players[j];
        // A player kicked earlier in this check is gone, and so is the pair.
        if (m_kicks.kickedThisCheck(i) || m_kicks.kickedThisCheck(j))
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
            kicked += m_kicks.kickPlayer(k, QStringLiteral("stealing names"));
        } else {
            warn();
        }
    }
    m_log.detail(QStringLiteral("kickImpersonators: ") + QString::number(kicked) + QStringLiteral(" players kicked."));
}
