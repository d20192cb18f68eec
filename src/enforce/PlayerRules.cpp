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

#include <QHash>

#include <array>
#include <utility>
#include <vector>

namespace {

// A list's entries in the form a rule compares, each with how often it occurs; made again
// only when the list itself has changed since.
class Normalised
{
public:
    void follow(const QStringList &list, bool upper)
    {
        if (m_made && list == m_source)
            return;
        m_made = true;
        m_source = list;
        m_counts.clear();
        for (const QString &entry : list) {
            const QString trimmed = Latin1::trimBlanks(entry);
            ++m_counts[upper ? Latin1::upper(trimmed) : trimmed];
        }
    }
    int count(const QString &form) const { return m_counts.value(form, 0); }

private:
    bool m_made = false;
    QStringList m_source;
    QHash<QString, int> m_counts;
};

// Which 8-bit characters a text holds; anything above U+00FF counts as every character.
class CharSet
{
public:
    explicit CharSet(QStringView text)
    {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u > 0xFF) {
                m_bits.fill(~quint64(0));
                return;
            }
            m_bits[u >> 6] |= quint64(1) << (u & 63);
        }
    }
    bool holdsAll(const CharSet &other) const
    {
        for (size_t i = 0; i < m_bits.size(); ++i)
            if ((other.m_bits[i] & ~m_bits[i]) != 0)
                return false;
        return true;
    }

private:
    std::array<quint64, 4> m_bits{};
};

} // namespace

void PlayerRules::report(const QString &label, int kicked)
{
    if (m_settings.SaveLog && !m_settings.LogBrief)
        m_log.WriteServerLog(label + QString::number(kicked) + QStringLiteral(" players kicked."), false);
}

void PlayerRules::kickTkPlayers()
{
    int kicked = 0;
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        int score = 0;
        if (Numbers::toInt32(m_server.Players[i].Score, &score) && score < m_settings.TKLimit) {
            ++kicked;
            m_kicks.kickPlayer(i, QStringLiteral("for TKing"));
        }
    }
    report(QStringLiteral("kickTKPlayers: "), kicked);
}

void PlayerRules::kickBannedPlayers()
{
    int kicked = 0;
    const ListFiles &lists = m_lists;
    // Each entry trimmed (and a name upper-cased) once per check, counted by its form: the
    // same entry twice kicks twice, as the walk over the list did.
    Normalised ips;
    Normalised names;
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        const PlayerRecord &p = m_server.Players[i];
        const QString ip = Latin1::trimBlanks(p.IP);
        const QString name = Latin1::upper(Latin1::trimBlanks(p.Name));
        // A ban made by a kick reloads the lists while they are walked: each player is judged
        // on the lists as they stand when his turn comes.
        ips.follow(lists.BannedIPs, false);
        names.follow(lists.BannedNames, true);
        for (int n = ips.count(ip); n > 0; --n) {
            ++kicked;
            m_kicks.kickPlayer(i, QStringLiteral("banned IP"));
        }
        for (int n = names.count(name); n > 0; --n) {
            ++kicked;
            m_kicks.kickPlayer(i, QStringLiteral("banned name"));
        }
    }
    report(QStringLiteral("kickBannedPlayers: "), kicked);
}

// Telefrags cannot be told from the status reply; the slot keeps its place in the check.
void PlayerRules::kickTeleFragPlayers() {}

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
        if (s.SaveLog && !s.LogBrief)
            m_log.WriteServerLog(text, false);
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
            if (strikes >= s.PingPasses) {
                ++kicked;
                m_kicks.kickPlayer(i, QStringLiteral("high ping"));
            }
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
        if (Numbers::toInt32(m_server.Players[i].*field, &value) && (value < min || value > max)) {
            ++kicked;
            m_kicks.kickPlayer(i, reason);
        }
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
    QStringList source;
    std::vector<std::pair<QString, CharSet>> words;
    bool first = true;
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        const QString name = Latin1::upper(Latin1::trimBlanks(m_server.Players[i].Name));
        // The words trimmed once, again only if the list was reloaded meanwhile.
        if (first || m_lists.BadNames != source) {
            first = false;
            source = m_lists.BadNames;
            words.clear();
            for (const QString &entry : source) {
                // Blank lines never load; an empty word would match at every position.
                const QString word = Latin1::trimBlanks(entry);
                if (!word.isEmpty())
                    words.emplace_back(word, CharSet(word));
            }
        }
        // A word with a character the name lacks cannot be in it: most are ruled out at once.
        const CharSet inName(name);
        for (const auto &[word, chars] : words) {
            if (!inName.holdsAll(chars))
                continue;
            // Every occurrence counts, overlapping ones included.
            for (qsizetype at = name.indexOf(word); at >= 0; at = name.indexOf(word, at + 1)) {
                ++kicked;
                m_kicks.kickPlayer(i, QStringLiteral("bad word in name"));
            }
        }
    }
    report(QStringLiteral("kickBadNamePlayers: "), kicked);
}

// No warning to players with a negative score is defined; the slot keeps its place.
void PlayerRules::warnPlayers() {}
