#pragma once

#include <optional>

#include "core/SlotCache.h"
#include "enforce/ListMatch.h"

#include <QDateTime>
#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <unordered_map>
#include <vector>

class ActivityOutput;
class BanAction;
class KickAction;
class ListFiles;
class PlayerStore;
class ServerLog;
struct ServerState;
struct Settings;

// "Back under a new name": a player on an address that a banned name was seen from, or under
// a name that was seen from a banned address. Told once per visit; kicked and banned as the
// original ban was with KickAliases. Immune and shared addresses give no alert, and a player
// whose own name or address is banned is left to the banned-player rule. Each alert goes to
// the activity box and the server log here, and to whoever listens (the history) through
// aliasSuspected, before its kick.
class AliasWatch : public QObject
{
    Q_OBJECT
public:
    static inline const QString Action = QStringLiteral("alias"); // the history's action column
    static inline const QString KickReason = QStringLiteral("Banned player under another name");

    struct Alert
    {
        int player = 0;         // roster index
        bool byAddress = false; // the original ban was on an address, not on a name
        QString message;        // "Cheater may be back as Newbie (10.0.0.3, last seen as Cheater on 2026-12-18)"
    };

    AliasWatch(const Settings &settings, ServerState &server, const ListFiles &lists, PlayerStore &store,
               KickAction &kicks, BanAction &bans, ActivityOutput &output, ServerLog &log);

    // After an accepted full scan has been recorded: every new alert is told and, with
    // KickAliases, acted on (the kicks queued for the check to send).
    void check();

signals:
    // slot: the player's client number, trimmed.
    void aliasSuspected(const QString &message, const QString &name, const QString &address, const QString &slot);

private:
    // A player's visit: he keeps his join time in the roster for as long as he stays.
    struct VisitKey
    {
        qint64 joined; // the join time as the roster holds it, local
        QString slot;
        bool operator==(const VisitKey &other) const { return joined == other.joined && slot == other.slot; }
        friend size_t qHash(const VisitKey &key, size_t seed = 0) { return qHashMulti(seed, key.joined, key.slot); }
    };
    struct VisitHash
    {
        size_t operator()(const VisitKey &key) const { return qHash(key); }
    };
    static VisitKey visitOf(const ServerState &server, int player);
    struct Visit
    {
        QString joinedFrom;     // the address he joined from
        QSet<QString> addresses; // every address of the visit: a reconnect may move him
        QString lastAddress;     // the one added last, most often the one he is on
        bool told = false;
        quint64 scan = 0; // the last scan that saw it
        // The database held no evidence against this name from this address at that
        // generation with those lists: asked again only once a pair that could be evidence was
        // added or anything else changed.
        struct Clear
        {
            QString nameKey;
            QString joinedFrom;
            quint64 generation = 0;
            int namesLoad = -1;
            int addressesLoad = -1;
        };
        std::optional<Clear> clear;
    };
    // The alerts the roster gives now, told or not.
    QList<Alert> suspects();

    const Settings &m_settings;
    ServerState &m_server;
    const ListFiles &m_lists;
    PlayerStore &m_store;
    KickAction &m_kicks;
    BanAction &m_bans;
    ActivityOutput &m_output;
    ServerLog &m_log;
    CountedList m_bannedNames{true};
    CountedList m_bannedIPs{false};
    // By visitOf; a node stays where it is while others come and go, so a slot's visit is
    // looked up once a scan.
    std::unordered_map<VisitKey, Visit, VisitHash> m_visits;
    QList<Visit *> m_ofSlot;         // the visit of each roster slot at this scan
    std::vector<QString> m_address; // each roster slot's address, trimmed, at this scan
    SlotCache<QString> m_nameKeys;   // each slot's name as the database keys it
    // How often each slot's address and name key stand in the ban lists, and the lists' loads
    // they were counted at.
    struct Counted
    {
        int load = -1;
        int count = 0;
    };
    SlotCache<Counted> m_bannedIPCounts, m_bannedNameCounts;
    quint64 m_scan = 0;
};
