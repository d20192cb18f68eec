#include "enforce/BanAction.h"

#include "core/Clock.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "core/TextFormats.h"
#include "enforce/BanExpiry.h"
#include "lists/ListFiles.h"
#include "log/History.h"
#include "log/ServerLog.h"
#include "state/ServerState.h"

namespace {

const QString Stealing = QStringLiteral("stealing names");

bool deservesBan(int banFor, const QString &reason, bool changedName)
{
    const bool tk = reason == QStringLiteral("for TKing");
    const bool badWord = reason == QStringLiteral("bad word in name");
    // The one who joined under a name already in use may simply share it; only a change is theft.
    const bool stoleName = reason == Stealing && changedName;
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
        return reason != QStringLiteral("high ping") && (reason != Stealing || changedName);
    default:
        return false;
    }
}

const QString NamesFile = QStringLiteral("banned.txt");
const QString AddressesFile = QStringLiteral("bannedIP.txt");
const QString ReasonsFile = QStringLiteral("ReasonBanned.txt");

} // namespace

bool BanAction::write(const Entry &entry)
{
    QString error;
    if (!m_lists.tryAppend(entry.file, entry.text, &error)) {
        if (!m_failing.contains(entry.file)) {
            // Told once until the file takes an entry again; enforcement goes on meanwhile.
            m_failing.insert(entry.file);
            const QString what = QStringLiteral("Error appending ") + entry.text + QStringLiteral(" to ") + entry.file;
            m_errors.LogError(Fault(Fault::DeviceIoError, error, QStringLiteral("Ban")), false, what);
            m_printLine(what + QStringLiteral(": ") + error + QStringLiteral("; kept, and tried again at every check."));
        }
        return false;
    }
    m_failing.remove(entry.file);
    if (entry.file == NamesFile)
        m_lists.loadBannedNames();
    else if (entry.file == AddressesFile)
        m_lists.loadBannedIPs();
    if (entry.file != ReasonsFile)
        m_banExpiry.record(entry.file, entry.text, entry.banTime, entry.days);
    return true;
}

void BanAction::put(const Entry &entry)
{
    // Behind an entry already waiting for the same file, so the file keeps the order of the bans.
    bool waiting = false;
    for (const Entry &e : m_pending)
        waiting |= e.file == entry.file;
    if (!waiting && write(entry))
        return;
    m_pending.push_back(entry);
    if (entry.file == NamesFile)
        m_lists.BannedNames << entry.text;
    else if (entry.file == AddressesFile)
        m_lists.BannedIPs << Latin1::trimBlanks(entry.text);
}

void BanAction::retryPending()
{
    std::vector<Entry> rest;
    QSet<QString> stuck;
    for (const Entry &entry : m_pending) {
        if (stuck.contains(entry.file) || !write(entry)) {
            stuck.insert(entry.file);
            rest.push_back(entry);
        }
    }
    m_pending = std::move(rest);
    // A reload meanwhile read the files without the entries still waiting: they stay on the lists.
    for (const Entry &entry : m_pending) {
        if (entry.file == NamesFile && !m_lists.BannedNames.contains(entry.text))
            m_lists.BannedNames << entry.text;
        else if (entry.file == AddressesFile && !m_lists.BannedIPs.contains(Latin1::trimBlanks(entry.text)))
            m_lists.BannedIPs << Latin1::trimBlanks(entry.text);
    }
}

void BanAction::Ban(int intPlayerNumber, const QString &KickReason, bool bForceBan)
{
    const Settings &s = m_settings;
    ServerLog &log = m_log;
    // A copy: the reloads below must not pull the row from under us.
    const PlayerRecord p = m_server.Players[intPlayerNumber];

    if (!bForceBan && !deservesBan(s.BanFor, KickReason, p.NameTime != p.JoinTime))
        return;

    const QDateTime now = m_clock.now();
    const QString when = QStringLiteral(" on ") + TextFormats::shortDate(now.date()) + QStringLiteral(" at ")
                         + TextFormats::longTime(now.time()) + u' ' + KickReason;
    bool appended = false;
    const auto skipUnknownIP = [&] {
        log.note(QStringLiteral("Skipped banning IP of ") + p.Name + QStringLiteral(" due to unknown IP"));
    };
    const auto banName = [&] {
        put({NamesFile, p.Name, now, s.BanDuration});
        appended = true;
    };
    const auto banIP = [&] {
        put({AddressesFile, p.IP, now, s.BanDuration});
        appended = true;
    };
    const auto reason = [&](const QString &text) { put({ReasonsFile, text, now, 0}); };

    switch (s.BanType) {
    case 1:
        if (p.IP == PlayerRecord::Unknown) {
            skipUnknownIP();
            break;
        }
        banIP();
        log.note(QStringLiteral("Banned IP ") + p.IP + u' ' + KickReason);
        // The reasons file is kept along with the log.
        if (s.SaveLog)
            reason(QStringLiteral("Banned IP ") + p.IP + QStringLiteral(" (") + p.Name + u')' + when);
        break;
    case 2:
        // The name belongs to the player who was impersonated.
        if (KickReason == Stealing)
            break;
        banName();
        log.note(QStringLiteral("Banned name ") + p.Name + u' ' + KickReason);
        if (s.SaveLog)
            reason(QStringLiteral("Banned name ") + p.Name + when);
        break;
    case 3:
        if (KickReason != Stealing)
            banName();
        if (p.IP == PlayerRecord::Unknown) {
            skipUnknownIP();
            // The name alone is banned (a light status carries no address): it is recorded as such.
            if (appended) {
                log.note(QStringLiteral("Banned name ") + p.Name + u' ' + KickReason);
                if (s.SaveLog)
                    reason(QStringLiteral("Banned name ") + p.Name + when);
            }
            break;
        }
        banIP();
        log.note(QStringLiteral("Banned name/IP ") + p.Name + u'/' + p.IP + u' ' + KickReason);
        if (s.SaveLog)
            reason(QStringLiteral("Banned IP & name ") + p.IP + QStringLiteral(" / ") + p.Name + when);
        break;
    default:
        log.note(QStringLiteral("Error in Ban"));
        break;
    }
    if (appended) {
        ++m_stats.banadds;
        m_history.record(History::Ban, Latin1::trimBlanks(p.ClientNum), p.Name, p.IP, KickReason);
    }
}

void BanAction::banEntry(bool byAddress, const QString &name, const QString &address, const QString &reason)
{
    const Settings &s = m_settings;
    const QString entry = byAddress ? Latin1::trimBlanks(address) : name;
    if (Latin1::trimBlanks(entry).isEmpty() || entry == PlayerRecord::Unknown)
        return;
    const QDateTime now = m_clock.now();
    const QString when = QStringLiteral(" on ") + TextFormats::shortDate(now.date()) + QStringLiteral(" at ")
                         + TextFormats::longTime(now.time()) + u' ' + reason;
    if (byAddress) {
        m_lists.appendToFile(BanExpiry::AddressesList, entry);
        m_lists.loadBannedIPs();
        m_banExpiry.record(BanExpiry::AddressesList, entry, now, s.BanDuration);
    } else {
        m_lists.appendToFile(BanExpiry::NamesList, entry);
        m_lists.loadBannedNames();
        m_banExpiry.record(BanExpiry::NamesList, entry, now, s.BanDuration);
    }
    m_log.note((byAddress ? QStringLiteral("Banned IP ") : QStringLiteral("Banned name ")) + entry + u' ' + reason);
    // The reasons file is kept along with the log.
    if (s.SaveLog) {
        if (byAddress)
            m_lists.appendToFile(QStringLiteral("ReasonBanned.txt"),
                                 QStringLiteral("Banned IP ") + entry + QStringLiteral(" (") + name + u')' + when);
        else
            m_lists.appendToFile(QStringLiteral("ReasonBanned.txt"), QStringLiteral("Banned name ") + entry + when);
    }
    ++m_stats.banadds;
    m_history.record(History::Ban, QString(), name, byAddress ? entry : address, reason);
}
