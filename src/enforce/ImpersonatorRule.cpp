#include "enforce/ImpersonatorRule.h"

#include "core/Latin1.h"
#include "state/ServerState.h"

#include <algorithm>

namespace {

// He gets 0.00072 of a day (62.208 s) after joining; the warning tells him 60 seconds.
constexpr qint64 GraceMSecs = 62208;

} // namespace

Findings ImpersonatorRule::impersonators(const RuleInput &in)
{
    const std::vector<PlayerRecord> &players = in.server.Players;
    // Each name in upper case once, and the rows grouped by it: only rows sharing a name make
    // pairs, found without comparing every row with every other, already in the order a walk
    // over every pair in the roster would meet them.
    const int rows = std::max(in.server.PlayerCount, 0);
    m_upperNames.cover(rows); // two names are compared by reference below
    const auto upperOf = [&](int i) -> const UpperName & {
        return m_upperNames.get(i, players[size_t(i)].Name, [](const QString &name) {
            const QString upper = Latin1::upper(name);
            return UpperName{upper, size_t(qHash(upper))};
        });
    };
    m_byName.build(
        rows, [&](int i) { return upperOf(i).hash; }, [&](int a, int b) { return upperOf(a).text == upperOf(b).text; });
    Findings found;
    for (int i = 1; i <= rows; ++i) {
        for (int j = m_byName.next(i); j != 0; j = m_byName.next(j)) {
            const PlayerRecord &a = players[size_t(i)];
            const PlayerRecord &b = players[size_t(j)];
            // Zombies, blank names, one machine and the game's default names are no impersonation.
            if (a.Ping == QStringLiteral("ZMBI") || Latin1::trimBlanks(a.Name).isEmpty() || a.IP == b.IP
                || a.Name == QStringLiteral("UnnamedSoldier") || a.Name == QStringLiteral("Unnamed Soldier"))
                continue;
            const int k = a.NameTime < b.NameTime ? j : i;
            const PlayerRecord &suspect = players[size_t(k)];
            Verdict verdict = PlayerRules::kick(suspect, k, KickReason::StolenName);
            verdict.pairedWith = k == i ? j : i;
            // No slot to kick yet (the next full status brings one), or still in his grace.
            if (suspect.ClientNum == PlayerRecord::Unknown
                || (suspect.NameTime == suspect.JoinTime && suspect.JoinTime.msecsTo(in.now) <= GraceMSecs))
                verdict.what = Verdict::Action::Warn;
            found.verdicts.push_back(verdict);
        }
    }
    return found;
}
