/*
 * Turns a kick, or a name or address given directly, into ban list entries. Ban asks BanFor
 * whether the reason earns a ban and BanType whether the name, the address or both are listed;
 * banEntry consults neither. Both use one clock reading for the entry and its reason text, add to
 * the ban count and record the ban in the history. The WriteServerLog lines and the reason entries
 * depend on SaveLog, the bans themselves do not.
 */
#include "enforce/BanAction.h"

#include "core/Clock.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "core/TextFormats.h"
#include "log/History.h"
#include "log/ServerLog.h"
#include "state/ServerState.h"

namespace {

bool deservesBan(int banFor, KickReason reason, bool changedName)
{
    const bool tk = reason == KickReason::TeamKills;
    const bool badWord = reason == KickReason::BadWordInName;
    const bool stealing = reason == KickReason::StolenName;
    // The one who joined under a name already in use may simply share it; only a change is theft.
    const bool stoleName = stealing && changedName;
    // The codes look like flags but are matched whole: 11 covers team kills and bad words, while
    // 101 or 110 matches no case and earns no ban.
    switch (banFor) {
    case 10:
        return tk;
    case 1:
        return badWord;
    case 11:
        return tk || badWord;
    case 1000:
        return stoleName;
    case 100:
        // Everything but a high ping counts, and a stolen name only when the player changed to it
        // after joining.
        return reason != KickReason::HighPing && (!stealing || changedName);
    default:
        return false;
    }
}

} // namespace

// intPlayerNumber indexes the roster without a range check, so the caller must pass a valid row.
// With bForceBan the reason is not weighed against BanFor.
void BanAction::Ban(int intPlayerNumber, ::KickReason why, bool bForceBan)
{
    // This local hides the enum of the same name, except before ::, where the language looks only
    // for types and namespaces; KickReason::StolenName below therefore still means the enum.
    const QString KickReason = reasonText(why);
    const Settings &s = m_settings;
    ServerLog &log = m_log;
    // A copy: the reloads below must not pull the row from under us.
    const PlayerRecord p = m_server.Players[intPlayerNumber];

    // A NameTime that differs from JoinTime is taken as a change of name since joining.
    if (!bForceBan && !deservesBan(s.BanFor, why, p.NameTime != p.JoinTime))
        return;

    const QDateTime now = m_clock.now();
    const QString when = QStringLiteral(" on ") + TextFormats::shortDate(now.date()) + QStringLiteral(" at ")
                         + TextFormats::longTime(now.time()) + u' ' + KickReason;
    // Set by banName and banIP alone; it decides at the end whether this call counts as a ban.
    bool appended = false;
    const auto skipUnknownIP = [&] {
        if (s.SaveLog)
            log.WriteServerLog(QStringLiteral("Skipped banning IP of ") + p.Name + QStringLiteral(" due to unknown IP"),
                               false);
    };
    const auto banName = [&] {
        m_writer.put({BanWriter::NamesFile, p.Name, now, s.BanDuration});
        appended = true;
    };
    const auto banIP = [&] {
        m_writer.put({BanWriter::AddressesFile, p.IP, now, s.BanDuration});
        appended = true;
    };
    const auto reason = [&](const QString &text) { m_writer.put({BanWriter::ReasonsFile, text, now, 0}); };

    switch (s.BanType) {
    case 1:
        // The placeholder for an unknown address must not reach the list as if it were an entry.
        // Nothing is appended then, so no ban is counted.
        if (p.IP == PlayerRecord::Unknown) {
            skipUnknownIP();
            break;
        }
        banIP();
        if (s.SaveLog) {
            log.WriteServerLog(QStringLiteral("Banned IP ") + p.IP + u' ' + KickReason, false);
            reason(QStringLiteral("Banned IP ") + p.IP + QStringLiteral(" (") + p.Name + u')' + when);
        }
        break;
    case 2:
        // The name belongs to the player who was impersonated.
        if (why == KickReason::StolenName)
            break;
        banName();
        if (s.SaveLog) {
            log.WriteServerLog(QStringLiteral("Banned name ") + p.Name + u' ' + KickReason, false);
            reason(QStringLiteral("Banned name ") + p.Name + when);
        }
        break;
    case 3:
        // The name goes first so that, with an unknown address, appended tells whether anything
        // was listed. A stolen name with an unknown address leaves it false, and the call ends
        // with no ban recorded.
        if (why != KickReason::StolenName)
            banName();
        if (p.IP == PlayerRecord::Unknown) {
            skipUnknownIP();
            // The name alone is banned (a light status carries no address): it is recorded as such.
            if (appended && s.SaveLog) {
                log.WriteServerLog(QStringLiteral("Banned name ") + p.Name + u' ' + KickReason, false);
                reason(QStringLiteral("Banned name ") + p.Name + when);
            }
            break;
        }
        banIP();
        if (s.SaveLog) {
            log.WriteServerLog(QStringLiteral("Banned name/IP ") + p.Name + u'/' + p.IP + u' ' + KickReason, false);
            reason(QStringLiteral("Banned IP & name ") + p.IP + QStringLiteral(" / ") + p.Name + when);
        }
        break;
    default:
        // An unlisted BanType bans nobody, not even when the ban is forced, and leaves this note.
        log.note(QStringLiteral("Error in Ban"));
        break;
    }
    // One call adds one to the count, also when BanType 3 has listed both a name and an address.
    if (appended) {
        ++m_stats.banadds;
        m_history.record(History::Ban, Latin1::trimBlanks(p.ClientNum), p.Name, p.IP, KickReason);
    }
}

void BanAction::banEntry(bool byAddress, const QString &name, const QString &address, const QString &reason)
{
    const Settings &s = m_settings;
    // An address is stored trimmed and a name with its blanks, the same form BanExpiry::entryOf
    // gives a line of the list, so that the two can be compared.
    const QString entry = byAddress ? Latin1::trimBlanks(address) : name;
    // The trimming here is only for the test: a name made of blanks alone is refused, one with
    // blanks around it is kept whole.
    if (Latin1::trimBlanks(entry).isEmpty() || entry == PlayerRecord::Unknown)
        return;
    const QDateTime now = m_clock.now();
    const QString when = QStringLiteral(" on ") + TextFormats::shortDate(now.date()) + QStringLiteral(" at ")
                         + TextFormats::longTime(now.time()) + u' ' + reason;
    m_writer.appendNow({byAddress ? BanWriter::AddressesFile : BanWriter::NamesFile, entry, now, s.BanDuration});
    if (s.SaveLog) {
        if (byAddress) {
            m_log.WriteServerLog(QStringLiteral("Banned IP ") + entry + u' ' + reason, false);
            m_writer.appendNow({BanWriter::ReasonsFile,
                                QStringLiteral("Banned IP ") + entry + QStringLiteral(" (") + name + u')' + when, now, 0});
        } else {
            m_log.WriteServerLog(QStringLiteral("Banned name ") + entry + u' ' + reason, false);
            m_writer.appendNow({BanWriter::ReasonsFile, QStringLiteral("Banned name ") + entry + when, now, 0});
        }
    }
    ++m_stats.banadds;
    // The client number stays empty because no roster row is read here. For an address ban the
    // trimmed form is recorded, matching the list.
    m_history.record(History::Ban, QString(), name, byAddress ? entry : address, reason);
}
