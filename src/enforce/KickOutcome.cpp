/*
 * Turns what became of a verdict into records: a history entry for each outcome and, depending on
 * it, a counter, a log line or a ban. KickAction reports a queued kick here once its reply came or
 * its drain ended, and a spared or warned player right away. Only an accepted kick can lead to a
 * ban, and only accepted and force kicks move the counters.
 */
#include "enforce/KickOutcome.h"

#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "enforce/BanAction.h"
#include "log/History.h"
#include "log/ServerLog.h"
#include "state/ServerState.h"

void KickOutcome::newCheck() { m_bans.retryPending(); }

void KickOutcome::accepted(const SentKick &kick)
{
    // Counted as History records it: one kick the server took, under its reason.
    Stats &st = m_stats;
    // Both banned reasons share one counter, which forceKicked() raises too; a reason without a
    // case of its own lands in otherkicks.
    switch (kick.why) {
    case KickReason::HighPing:
        ++st.pingkicks;
        break;
    case KickReason::TeamKills:
        ++st.tkkicks;
        break;
    case KickReason::BannedName:
    case KickReason::BannedAddress:
        ++st.bankicks;
        break;
    default:
        ++st.otherkicks;
        break;
    }
    const QString reason = reasonText(kick.why);
    m_history.record(History::Kick, kick.slot, kick.name, kick.ip, reason);
    // The row is the player's as long as no scan came since the kick went out.
    const bool rowHeld = kick.row >= 0 && size_t(kick.row) < m_server.Players.size()
                         && m_server.Players[size_t(kick.row)].Name == kick.name
                         && m_server.Players[size_t(kick.row)].IP == kick.ip;
    // Ban() takes a row, not the name and address saved with the kick: if another player holds
    // that row by now, he would be banned instead. The kick stays counted and recorded either way.
    if (m_settings.Ban && rowHeld)
        m_bans.Ban(kick.row, kick.why, false);
    if (m_settings.SaveLog)
        m_log.WriteServerLog(QStringLiteral("Kicked ") + kick.name + QStringLiteral(" [") + kick.ip
                                 + QStringLiteral("] for ") + reason + u'.',
                             false);
}

// Touches no counter and bans no one, so the statistics hold only kicks the server carried out.
void KickOutcome::refused(const SentKick &kick, const QString &why)
{
    const QString reason = reasonText(kick.why);
    m_history.record(History::KickRefused, kick.slot, kick.name, kick.ip, reason);
    if (m_settings.SaveLog)
        m_log.WriteServerLog(QStringLiteral("Kick of ") + kick.name + QStringLiteral(" [") + kick.ip
                                 + QStringLiteral("] for ") + reason + QStringLiteral(" refused: ") + why + u'.',
                             false);
}

void KickOutcome::forceKicked(const QString &name)
{
    ++m_stats.bankicks;
    // The command carried a name alone, so slot and address stay empty.
    m_history.record(History::ForceKick, QString(), name, QString(), reasonText(KickReason::BannedName));
    m_log.note(QStringLiteral("Force kicked ") + name + QStringLiteral(" for banned name."));
}

void KickOutcome::spared(const PlayerRecord &p, KickReason why)
{
    const QString reason = reasonText(why);
    m_history.record(History::Immune, Latin1::trimBlanks(p.ClientNum), p.Name, p.IP, reason);
    if (m_settings.SaveLog)
        m_log.WriteServerLog(QStringLiteral("Skipping kick of ") + p.Name + QStringLiteral(" for ") + reason
                                 + QStringLiteral(" due to immunity"),
                             false);
}

void KickOutcome::warned(const PlayerRecord &p)
{
    m_history.record(History::Warning, Latin1::trimBlanks(p.ClientNum), p.Name, p.IP,
                     QStringLiteral("there is another player already playing with that name"));
}
