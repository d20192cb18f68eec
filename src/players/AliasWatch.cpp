#include "players/AliasWatch.h"

#include "core/ActivityOutput.h"
#include "core/Latin1.h"
#include "core/SharedText.h"
#include "core/Settings.h"
#include "enforce/BanAction.h"
#include "enforce/KickAction.h"
#include "lists/ListFiles.h"
#include "log/ServerLog.h"
#include "players/PlayerStore.h"
#include "state/ServerState.h"

#include <algorithm>

AliasWatch::AliasWatch(const Settings &settings, ServerState &server, const ListFiles &lists, PlayerStore &store,
                       KickAction &kicks, BanAction &bans, ActivityOutput &output, ServerLog &log)
    : m_settings(settings), m_server(server), m_lists(lists), m_store(store), m_kicks(kicks), m_bans(bans),
      m_output(output), m_log(log)
{
}

AliasWatch::VisitKey AliasWatch::visitOf(const ServerState &server, int player)
{
    const PlayerRecord &p = server.Players[size_t(player)];
    // The join time as the roster holds it, local: read without a conversion to UTC, which
    // costs more than the rest of the watch's scan.
    const qint64 joined = p.JoinTime.date().toJulianDay() * 86400000 + p.JoinTime.time().msecsSinceStartOfDay();
    return VisitKey{joined, Latin1::trimBlanks(p.ClientNum)};
}

QList<AliasWatch::Alert> AliasWatch::suspects()
{
    QList<Alert> alerts;
    m_bannedNames.follow(m_lists.BannedNames);
    m_bannedIPs.follow(m_lists.BannedIPs);
    if (!m_store.isOpen())
        return alerts;
    const int count = std::clamp(m_server.PlayerCount, 0, ServerState::MaxPlayers);
    for (int i = 1; i <= count; ++i) {
        const PlayerRecord &p = m_server.Players[size_t(i)];
        const QString &address = m_address[size_t(i)];
        // Made again only when the name changed: the upper-case copy costs more than the rest.
        const QString &key = m_nameKeys.get(i, p.Name, [](const QString &name) { return PlayerStore::nameKey(name); });
        if (address.isEmpty() || address == PlayerRecord::Unknown || key.isEmpty())
            continue;
        Visit &visit = *m_ofSlot.at(i);
        if (m_lists.ImmuneIPs.contains(address))
            continue;
        // The banned-player rule takes these. A count stays right while its text and list do.
        const auto counted = [](SlotCache<Counted> &counts, int slot, const QString &text, const CountedList &list) {
            Counted &c = counts.get(slot, text, [](const QString &) { return Counted{}; });
            if (c.load != list.load())
                c = {list.load(), list.count(text)};
            return c.count;
        };
        if (counted(m_bannedNameCounts, i, key, m_bannedNames) > 0 || counted(m_bannedIPCounts, i, address, m_bannedIPs) > 0)
            continue;
        // A told visit is not told again.
        if (visit.told)
            continue;
        const Visit::Clear clear{key, visit.joinedFrom, m_store.pairsGeneration(), m_bannedNames.load(), m_bannedIPs.load()};
        if (visit.clear && visit.clear->nameKey == clear.nameKey && visit.clear->joinedFrom == clear.joinedFrom
            && visit.clear->generation == clear.generation && visit.clear->namesLoad == clear.namesLoad
            && visit.clear->addressesLoad == clear.addressesLoad)
            continue;
        std::optional<PlayerStore::Pair> evidence;
        bool byAddress = false;
        // Pairs come newest first: the first that fits is the latest sighting.
        // An address he moved to within the visit is no sign of a return: only the one he
        // joined from is.
        if (!m_lists.BannedNames.isEmpty() && !m_store.isShared(visit.joinedFrom)) {
            for (const PlayerStore::Pair &pair : m_store.pairsAt(visit.joinedFrom)) {
                const QString other = PlayerStore::nameKey(pair.name);
                if (other != key && m_bannedNames.count(other) > 0) {
                    evidence = pair;
                    break;
                }
            }
        }
        if (!evidence && !m_lists.BannedIPs.isEmpty()) {
            // A name that came from many addresses (the game's default name, a clan's) is
            // nobody's in particular.
            const QList<PlayerStore::Pair> named = m_store.pairsNamed(p.Name);
            if (PlayerStore::isCommon(named, m_settings.SharedAddressNames))
                continue;
            for (const PlayerStore::Pair &pair : named) {
                if (!visit.addresses.contains(pair.address) && m_bannedIPs.count(pair.address) > 0
                    && !m_store.isShared(pair.address)) {
                    evidence = pair;
                    byAddress = true;
                    break;
                }
            }
        }
        if (!evidence) {
            // The addresses of the visit only grow and shared addresses only add, which can
            // take evidence away, never bring it.
            visit.clear = clear;
            continue;
        }
        const QString old = Latin1::trimBlanks(evidence->name);
        alerts.append(Alert{i, byAddress,
                            old + QStringLiteral(" may be back as ") + Latin1::trimBlanks(p.Name) + QStringLiteral(" (")
                                + evidence->address + QStringLiteral(", last seen as ") + old + QStringLiteral(" on ")
                                + evidence->lastSeen.date().toString(QStringLiteral("yyyy-MM-dd")) + u')'});
    }
    return alerts;
}

void AliasWatch::check()
{
    // Visits that ended are forgotten: whoever comes back is a new visit. The visits go on in
    // place, each key made once a scan.
    const int count = std::clamp(m_server.PlayerCount, 0, ServerState::MaxPlayers);
    ++m_scan;
    m_ofSlot.resize(count + 1);
    if (m_address.size() < size_t(count) + 1)
        m_address.resize(size_t(count) + 1);
    for (int i = 1; i <= count; ++i) {
        QString &address = m_address[size_t(i)];
        const QString &ip = m_server.Players[size_t(i)].IP;
        // The trimmed address kept while the roster's string is the one it was made from.
        if (!SharedText::same(address, ip))
            address = Latin1::trimBlanks(ip);
        Visit &visit = m_visits[visitOf(m_server, i)];
        if (visit.joinedFrom.isEmpty() && address != PlayerRecord::Unknown)
            visit.joinedFrom = address;
        // The set is asked only when he is on another address than at the last scan.
        if (visit.addresses.isEmpty() || !SharedText::equal(visit.lastAddress, address)) {
            visit.addresses.insert(address);
            visit.lastAddress = address;
        }
        visit.scan = m_scan;
        m_ofSlot[i] = &visit;
    }
    std::erase_if(m_visits, [this](const auto &entry) { return entry.second.scan != m_scan; });
    // A pair just added is evidence only against its own address or its own name.
    if (!m_store.newPairs().isEmpty()) {
        QSet<QString> addresses, names;
        for (const PlayerStore::Seen &s : m_store.newPairs()) {
            addresses.insert(Latin1::trimBlanks(s.address));
            names.insert(PlayerStore::nameKey(s.name));
        }
        for (auto &[key, visit] : m_visits)
            if (visit.clear && (addresses.contains(visit.clear->joinedFrom) || names.contains(visit.clear->nameKey)))
                visit.clear.reset();
    }

    for (const Alert &alert : suspects()) {
        Visit &visit = *m_ofSlot.at(alert.player);
        if (visit.told)
            continue;
        visit.told = true;
        PlayerRecord &p = m_server.Players[size_t(alert.player)];
        const QString name = p.Name;
        const QString address = Latin1::trimBlanks(p.IP);
        m_output.append(alert.message + QStringLiteral("\r\n"));
        m_log.note(alert.message);
        emit aliasSuspected(alert.message, name, address, Latin1::trimBlanks(p.ClientNum));
        if (!m_settings.KickAliases || p.Status != QStringLiteral("Ok"))
            continue;
        m_kicks.kickPlayer(alert.player, ::KickReason::OtherName);
        if (!p.Status.startsWith(QStringLiteral("Kicked")))
            continue; // immune after all, or the kick could not be queued
        // The new name (or address) goes where the original ban went, unless the kick's own
        // ban (Banish all kicked players) has put it there already.
        m_bannedNames.follow(m_lists.BannedNames);
        m_bannedIPs.follow(m_lists.BannedIPs);
        if (alert.byAddress ? m_bannedIPs.count(address) == 0 : m_bannedNames.count(PlayerStore::nameKey(name)) == 0)
            m_bans.banEntry(alert.byAddress, name, address, KickReason);
    }
}
