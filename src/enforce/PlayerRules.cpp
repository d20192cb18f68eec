/*
 * Judges the roster one player at a time: each rule walks rows 1 to PlayerCount and returns its
 * verdicts in row order, leaving the kicking to others. Work is spared between checks by per-slot
 * caches keyed on the cell's text, and by list counts stamped with the load they were made from,
 * so a rule follows its list before it compares loads. The ping rule alone writes to the roster,
 * where its strikes build up from check to check.
 */
#include "enforce/PlayerRules.h"

#include "core/Latin1.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "state/ServerState.h"

// The 0 for pairedWith names no one, since roster rows start at 1, so this verdict stands on its
// own.
Verdict PlayerRules::kick(const PlayerRecord &p, int row, KickReason why)
{
    return Verdict{row, p.ClientNum, p.Name, p.IP, why, Verdict::Action::Kick, 0};
}

// Inline: called for every player by most rules, and the cache is most often right.
inline PlayerRules::NameForm &PlayerRules::nameForm(const ServerState &server, int slot)
{
    // A changed name replaces the whole form, and with it both counts: they restart at load -1, so
    // each rule counts again on its next visit.
    return m_nameForms.get(slot, server.Players[size_t(slot)].Name, [](const QString &name) {
        NameForm form;
        form.upper = Latin1::upper(Latin1::trimBlanks(name));
        form.chars = CharSet(form.upper);
        return form;
    });
}

Findings PlayerRules::teamKillers(const RuleInput &in)
{
    Findings found;
    for (int i = 1; i <= in.server.PlayerCount; ++i) {
        const PlayerRecord &p = in.server.Players[size_t(i)];
        const std::optional<int> score = number(m_scores, i, p.Score);
        // Strictly below the limit: with TKLimit -3 a score of -3 stays and -4 is kicked.
        if (score && *score < in.settings.TKLimit)
            found.verdicts.push_back(kick(p, i, KickReason::TeamKills));
    }
    return found;
}

Findings PlayerRules::bannedPlayers(const RuleInput &in)
{
    Findings found;
    m_bannedIPs.follow(in.bannedIPs);
    m_bannedNames.follow(in.bannedNames);
    for (int i = 1; i <= in.server.PlayerCount; ++i) {
        const PlayerRecord &p = in.server.Players[size_t(i)];
        // A count stays right while the text and the list it was made with are unchanged.
        Counted &ip = m_ipCounts.get(i, p.IP, [](const QString &) { return Counted{}; });
        if (ip.load != m_bannedIPs.load())
            ip = {m_bannedIPs.load(), m_bannedIPs.count(Latin1::trimBlanks(p.IP))};
        NameForm &name = nameForm(in.server, i);
        if (name.banned.load != m_bannedNames.load())
            name.banned = {m_bannedNames.load(), m_bannedNames.count(name.upper)};
        // One verdict however often the entry stands in the list.
        if (ip.count > 0)
            found.verdicts.push_back(kick(p, i, KickReason::BannedAddress));
        else if (name.banned.count > 0)
            found.verdicts.push_back(kick(p, i, KickReason::BannedName));
    }
    return found;
}

Findings PlayerRules::slowPlayers(const RuleInput &in)
{
    const Settings &s = in.settings;
    const QString &prevmap = in.server.prevmap;
    // Returns before any ping is read, so strikes already counted carry over the map change
    // unchanged.
    if (!prevmap.isEmpty() && prevmap != in.map && s.SkipMap)
        return {{}, QStringLiteral("Changed from [") + prevmap + QStringLiteral("] to [") + in.map
                        + QStringLiteral("] - skipping ping check")};
    Findings found;
    for (int i = 1; i <= in.server.PlayerCount; ++i) {
        PlayerRecord &p = in.server.Players[size_t(i)];
        int ping = 0;
        // An unreadable ping neither adds a strike nor clears the earlier ones.
        if (!Numbers::toInt32(p.Ping, &ping))
            continue;
        // With MaxPing 200 and PingPasses 3, pings of 250, 260 and 240 give a verdict at the
        // third; a 200 in between starts the count again. The verdict does not clear the strikes,
        // so a player whose ping stays high is judged again at the next check.
        if (ping > s.MaxPing) {
            ++p.PingStrikes;
            if (p.PingStrikes >= s.PingPasses)
                found.verdicts.push_back(kick(p, i, KickReason::HighPing));
        } else {
            p.PingStrikes = 0;
        }
    }
    return found;
}

inline std::optional<int> PlayerRules::number(NumberCache &numbers, int slot, const QString &text)
{
    return numbers.get(slot, text, [](const QString &t) {
        int value = 0;
        return Numbers::toInt32(t, &value) ? std::optional<int>(value) : std::nullopt;
    });
}

Findings PlayerRules::outsideRange(const RuleInput &in, const QString PlayerRecord::*field, NumberCache &numbers, int min,
                                   int max, KickReason why)
{
    Findings found;
    for (int i = 1; i <= in.server.PlayerCount; ++i) {
        const PlayerRecord &p = in.server.Players[size_t(i)];
        const std::optional<int> value = number(numbers, i, p.*field);
        // Both limits are allowed: for 1000 to 5000, 1000 and 5000 pass while 999 and 5001 give a
        // verdict.
        if (value && (*value < min || *value > max))
            found.verdicts.push_back(kick(p, i, why));
    }
    return found;
}

Findings PlayerRules::qportPlayers(const RuleInput &in)
{
    return outsideRange(in, &PlayerRecord::PlayerQPort, m_qports, in.settings.QPortMin, in.settings.QPortMax,
                        KickReason::QPort);
}

Findings PlayerRules::ratePlayers(const RuleInput &in)
{
    return outsideRange(in, &PlayerRecord::PlayerRate, m_rates, in.settings.RateMin, in.settings.RateMax,
                        KickReason::Rate);
}

Findings PlayerRules::badNamePlayers(const RuleInput &in)
{
    Findings found;
    // The words trimmed once, again only if the list was reloaded meanwhile.
    m_badWords.follow(in.badNames);
    for (int i = 1; i <= in.server.PlayerCount; ++i) {
        NameForm &name = nameForm(in.server, i);
        if (name.badWords.load != m_badWords.load())
            name.badWords = {m_badWords.load(), m_badWords.occurrences(name.upper, name.chars)};
        if (name.badWords.count > 0)
            found.verdicts.push_back(kick(in.server.Players[size_t(i)], i, KickReason::BadWordInName));
    }
    return found;
}
