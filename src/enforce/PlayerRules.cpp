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
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        const PlayerRecord &p = m_server.Players[i];
        const QString ip = Latin1::trimBlanks(p.IP);
        const QString name = Latin1::upper(Latin1::trimBlanks(p.Name));
        // Copies: a ban made by a kick reloads the lists while they are walked.
        const QStringList bannedIPs = m_lists.BannedIPs;
        const QStringList bannedNames = m_lists.BannedNames;
        for (const QString &entry : bannedIPs) {
            if (Latin1::trimBlanks(entry) == ip) {
                ++kicked;
                m_kicks.kickPlayer(i, QStringLiteral("banned IP"));
            }
        }
        for (const QString &entry : bannedNames) {
            if (Latin1::upper(Latin1::trimBlanks(entry)) == name) {
                ++kicked;
                m_kicks.kickPlayer(i, QStringLiteral("banned name"));
            }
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

void PlayerRules::kickQPortPlayers()
{
    const Settings &s = m_settings;
    int kicked = 0;
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        int qport = 0;
        if (Numbers::toInt32(m_server.Players[i].PlayerQPort, &qport) && (qport < s.QPortMin || qport > s.QPortMax)) {
            ++kicked;
            m_kicks.kickPlayer(i, QStringLiteral("QPort"));
        }
    }
    report(QStringLiteral("kickQPortPlayers: "), kicked);
}

void PlayerRules::kickRatePlayers()
{
    const Settings &s = m_settings;
    int kicked = 0;
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        int rate = 0;
        if (Numbers::toInt32(m_server.Players[i].PlayerRate, &rate) && (rate < s.RateMin || rate > s.RateMax)) {
            ++kicked;
            m_kicks.kickPlayer(i, QStringLiteral("Rate"));
        }
    }
    report(QStringLiteral("kickRatePlayers: "), kicked);
}

void PlayerRules::kickBadNamePlayers()
{
    int kicked = 0;
    for (int i = 1; i <= m_server.PlayerCount; ++i) {
        const QString name = Latin1::upper(Latin1::trimBlanks(m_server.Players[i].Name));
        const QStringList badNames = m_lists.BadNames;
        for (const QString &entry : badNames) {
            const QString word = Latin1::trimBlanks(entry);
            // Blank lines never load; an empty word would match at every position.
            if (word.isEmpty())
                continue;
            // Every occurrence counts, overlapping ones included.
            for (qsizetype p = 0; p + word.size() <= name.size(); ++p) {
                if (QStringView(name).mid(p, word.size()) == word) {
                    ++kicked;
                    m_kicks.kickPlayer(i, QStringLiteral("bad word in name"));
                }
            }
        }
    }
    report(QStringLiteral("kickBadNamePlayers: "), kicked);
}

// No warning to players with a negative score is defined; the slot keeps its place.
void PlayerRules::warnPlayers() {}
