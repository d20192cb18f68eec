#include "enforce/PlayerRules.h"

#include "core/Engine.h"
#include "core/Latin1.h"

namespace {

void report(Engine &engine, const QString &label, int kicked)
{
    const Settings &s = engine.settings;
    if (s.SaveLog && !s.LogBrief)
        engine.serverLog.WriteServerLog(label + QString::number(kicked) + QStringLiteral(" players kicked."), false);
}

} // namespace

void PlayerRules::kickTkPlayers()
{
    int kicked = 0;
    for (int i = 1; i <= m_engine.server.PlayerCount; ++i) {
        int score = 0;
        if (Latin1::toInt32(m_engine.server.Players[i].Score, &score) && score < m_engine.settings.TKLimit) {
            ++kicked;
            m_engine.kicks.kickPlayer(i, QStringLiteral("for TKing"));
        }
    }
    report(m_engine, QStringLiteral("kickTKPlayers: "), kicked);
}

void PlayerRules::kickBannedPlayers()
{
    int kicked = 0;
    for (int i = 1; i <= m_engine.server.PlayerCount; ++i) {
        const PlayerRecord &p = m_engine.server.Players[i];
        const QString ip = Latin1::trimBlanks(p.IP);
        const QString name = Latin1::upper(Latin1::trimBlanks(p.Name));
        // Copies: a ban made by a kick reloads the lists while they are walked.
        const QStringList bannedIPs = m_engine.lists.BannedIPs;
        const QStringList bannedNames = m_engine.lists.BannedNames;
        for (const QString &entry : bannedIPs) {
            if (Latin1::trimBlanks(entry) == ip) {
                ++kicked;
                m_engine.kicks.kickPlayer(i, QStringLiteral("banned IP"));
            }
        }
        for (const QString &entry : bannedNames) {
            if (Latin1::upper(Latin1::trimBlanks(entry)) == name) {
                ++kicked;
                m_engine.kicks.kickPlayer(i, QStringLiteral("banned name"));
            }
        }
    }
    report(m_engine, QStringLiteral("kickBannedPlayers: "), kicked);
}

// Telefrags cannot be told from the status reply; the slot keeps its place in the check.
void PlayerRules::kickTeleFragPlayers() {}

void PlayerRules::kickSlowPlayers()
{
    const Settings &s = m_engine.settings;
    const QString &prevmap = m_engine.server.prevmap;
    const QString &map = m_engine.stats.map;
    if (!prevmap.isEmpty() && prevmap != map && s.SkipMap) {
        // Everyone's ping jumps while the new map loads.
        const QString text = QStringLiteral("Changed from [") + prevmap + QStringLiteral("] to [") + map
                             + QStringLiteral("] - skipping ping check");
        m_engine.output.append(text + QStringLiteral("\r\n"));
        if (s.SaveLog && !s.LogBrief)
            m_engine.serverLog.WriteServerLog(text, false);
        report(m_engine, QStringLiteral("kickSlowPlayers: "), 0);
        return;
    }
    int kicked = 0;
    for (int i = 1; i <= m_engine.server.PlayerCount; ++i) {
        PlayerRecord &p = m_engine.server.Players[i];
        int ping = 0;
        if (!Latin1::toInt32(p.Ping, &ping))
            continue;
        int strikes = p.PingStrikes;
        if (ping > s.MaxPing) {
            ++strikes;
            if (strikes >= s.PingPasses) {
                ++kicked;
                m_engine.kicks.kickPlayer(i, QStringLiteral("high ping"));
            }
        } else {
            strikes = 0;
        }
        p.PingStrikes = strikes;
    }
    report(m_engine, QStringLiteral("kickSlowPlayers: "), kicked);
}

void PlayerRules::kickQPortPlayers()
{
    const Settings &s = m_engine.settings;
    int kicked = 0;
    for (int i = 1; i <= m_engine.server.PlayerCount; ++i) {
        int qport = 0;
        if (Latin1::toInt32(m_engine.server.Players[i].PlayerQPort, &qport) && (qport < s.QPortMin || qport > s.QPortMax)) {
            ++kicked;
            m_engine.kicks.kickPlayer(i, QStringLiteral("QPort"));
        }
    }
    report(m_engine, QStringLiteral("kickQPortPlayers: "), kicked);
}

void PlayerRules::kickRatePlayers()
{
    const Settings &s = m_engine.settings;
    int kicked = 0;
    for (int i = 1; i <= m_engine.server.PlayerCount; ++i) {
        int rate = 0;
        if (Latin1::toInt32(m_engine.server.Players[i].PlayerRate, &rate) && (rate < s.RateMin || rate > s.RateMax)) {
            ++kicked;
            m_engine.kicks.kickPlayer(i, QStringLiteral("Rate"));
        }
    }
    report(m_engine, QStringLiteral("kickRatePlayers: "), kicked);
}

void PlayerRules::kickBadNamePlayers()
{
    int kicked = 0;
    for (int i = 1; i <= m_engine.server.PlayerCount; ++i) {
        const QString name = Latin1::upper(Latin1::trimBlanks(m_engine.server.Players[i].Name));
        const QStringList badNames = m_engine.lists.BadNames;
        for (const QString &entry : badNames) {
            const QString word = Latin1::trimBlanks(entry);
            // Blank lines never load; an empty word would match at every position.
            if (word.isEmpty())
                continue;
            // Every occurrence counts, overlapping ones included.
            for (qsizetype p = 0; p + word.size() <= name.size(); ++p) {
                if (QStringView(name).mid(p, word.size()) == word) {
                    ++kicked;
                    m_engine.kicks.kickPlayer(i, QStringLiteral("bad word in name"));
                }
            }
        }
    }
    report(m_engine, QStringLiteral("kickBadNamePlayers: "), kicked);
}

// No warning to players with a negative score is defined; the slot keeps its place.
void PlayerRules::warnPlayers() {}
