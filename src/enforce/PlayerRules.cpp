#include "enforce/PlayerRules.h"

#include "core/ActivityOutput.h"
#include "core/Latin1.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "enforce/KickAction.h"
#include "lists/ListFiles.h"
#include "log/ServerLog.h"
#include "state/ServerState.h"


PlayerRules::NameForm &PlayerRules::nameForm(int slot)
{
    return m_nameForms.get(slot, m_server.Players[size_t(slot)].Name, [](const QString &name) {
        NameForm form;
        form.upper = Latin1::upper(Latin1::trimBlanks(name));
        form.chars = CharSet(form.upper);
        return form;
    });
}

void PlayerRules::report(const QString &label, int kicked)
{
    m_log.detail(label + QString::number(kicked) + QStringLiteral(" players kicked."));
}

bool PlayerRules::kick(int slot, const QString &reason)
{
    // A player kicked earlier in this check has been dealt with: no second rule acts on him.
    return !m_kicks.kickedThisCheck(slot) && m_kicks.kickPlayer(slot, reason);
}

void PlayerRules::newCheck() { m_kicks.newCheck(); }

bool PlayerRules::kickWaitsForSlot() const { return m_kicks.kickWaitsForSlot(); }

void PlayerRules::forceKicksSent(const QStringList &commands) { m_kicks.forceKicksSent(commands); }

void PlayerRules::kicksSettled() { m_kicks.kicksSettled(); }

void PlayerRules::kickTkPlayers()
{
    int kicked = 0;
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        int score = 0;
        if (Numbers::toInt32(m_server.Players[i].Score, &score) && score < m_settings.TKLimit)
            kicked += kick(i, QStringLiteral("for TKing"));
    }
    report(QStringLiteral("kickTKPlayers: "), kicked);
}

void PlayerRules::kickBannedPlayers()
{
    int kicked = 0;
    const ListFiles &lists = m_lists;
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        // A ban made by a kick reloads the lists while they are walked: each player is judged
        // on the lists as they stand when his turn comes.
        m_bannedIPs.follow(lists.BannedIPs);
        m_bannedNames.follow(lists.BannedNames);
        // A count stays right while the text and the list it was made with are unchanged.
        Counted &ip = m_ipCounts.get(i, m_server.Players[size_t(i)].IP, [](const QString &) { return Counted{}; });
        if (ip.load != m_bannedIPs.load())
            ip = {m_bannedIPs.load(), m_bannedIPs.count(Latin1::trimBlanks(m_server.Players[size_t(i)].IP))};
        NameForm &name = nameForm(i);
        if (name.banned.load != m_bannedNames.load())
            name.banned = {m_bannedNames.load(), m_bannedNames.count(name.upper)};
        // One kick however often the entry stands in the list; the address is the surer reason.
        if (ip.count > 0)
            kicked += kick(i, QStringLiteral("banned IP"));
        else if (name.banned.count > 0)
            kicked += kick(i, QStringLiteral("banned name"));
    }
    report(QStringLiteral("kickBannedPlayers: "), kicked);
}

void PlayerRules::kickSlowPlayers()
{
    const Settings &s = m_settings;
    const QString &prevmap = m_server.prevmap;
    const QString &map = m_stats.map;
    if (!prevmap.isEmpty() && prevmap != map && s.SkipMap) {
        // Everyone's ping jumps while the new map loads.
        const QString text = QStringLiteral("Changed from [") + prevmap + QStringLiteral("] to [") + map
                             + QStringLiteral("] - skipping ping check");
        m_output.append(text + QStringLiteral("\r\n"));
        m_log.detail(text);
        report(QStringLiteral("kickSlowPlayers: "), 0);
        return;
    }
    int kicked = 0;
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        PlayerRecord &p = m_server.Players[i];
        int ping = 0;
        if (!Numbers::toInt32(p.Ping, &ping))
            continue;
        int strikes = p.PingStrikes;
        if (ping > s.MaxPing) {
            ++strikes;
            if (strikes >= s.PingPasses)
                kicked += kick(i, QStringLiteral("high ping"));
        } else {
            strikes = 0;
        }
        p.PingStrikes = strikes;
    }
    report(QStringLiteral("kickSlowPlayers: "), kicked);
}

void PlayerRules::kickOutsideRange(const QString PlayerRecord::*field, int min, int max, const QString &reason,
                                   const QString &label)
{
    int kicked = 0;
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        int value = 0;
        if (Numbers::toInt32(m_server.Players[i].*field, &value) && (value < min || value > max))
            kicked += kick(i, reason);
    }
    report(label, kicked);
}

void PlayerRules::kickQPortPlayers()
{
    kickOutsideRange(&PlayerRecord::PlayerQPort, m_settings.QPortMin, m_settings.QPortMax, QStringLiteral("QPort"),
                     QStringLiteral("kickQPortPlayers: "));
}

void PlayerRules::kickRatePlayers()
{
    kickOutsideRange(&PlayerRecord::PlayerRate, m_settings.RateMin, m_settings.RateMax, QStringLiteral("Rate"),
                     QStringLiteral("kickRatePlayers: "));
}

void PlayerRules::kickBadNamePlayers()
{
    int kicked = 0;
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        // The words trimmed once, again only if the list was reloaded meanwhile.
        m_badWords.follow(m_lists.BadNames);
        NameForm &name = nameForm(i);
        if (name.badWords.load != m_badWords.load())
            name.badWords = {m_badWords.load(), m_badWords.occurrences(name.upper, name.chars)};
        if (name.badWords.count > 0)
            kicked += kick(i, QStringLiteral("bad word in name"));
    }
    report(QStringLiteral("kickBadNamePlayers: "), kicked);
}
