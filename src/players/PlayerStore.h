#pragma once

#include <QDateTime>
#include <QHash>
#include <QHashFunctions>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

class Clock;
class ErrorLog;
class QSqlQuery;
struct HistoryEntry;
struct ServerState;
struct Settings;

// players.db in the working folder: every (name, address) pair the accepted full scans saw,
// when first and last and in how many scans; the kicks and bans; and a small table of samples
// (players and average ping per scan) for the chart. One transaction per scan that writes: its
// sample, and the pairs it added. What a scan adds to the pairs already known (last seen, times
// seen) is held back and written once a minute, before anything reads the pairs, and at close:
// a kill loses at most that minute of it. A database that cannot be opened or is damaged is
// reported once and put aside; Brimvale then runs without it, and every call here answers
// nothing.
class PlayerStore
{
public:
    static inline const QString FileName = QStringLiteral("players.db");
    // The schema this build writes (PRAGMA user_version); older files are migrated forward.
    static constexpr int SchemaVersion = 1;
    // Samples older than this are of no use to the chart.
    static constexpr int SampleDays = 8;
    // How long the sightings of known pairs are held back at most.
    static constexpr int HoldSecs = 60;

    struct Seen
    {
        QString name;
        QString address;
    };
    struct Pair
    {
        QString name;
        QString address;
        QDateTime firstSeen;
        QDateTime lastSeen;
        int scans = 0;
    };
    struct Action
    {
        QDateTime when;
        QString action; // History's action: "kick" or "ban"
        QString name;
        QString address;
        QString reason;
    };
    struct Bucket
    {
        QDateTime start;
        double players = 0;
        std::optional<double> ping; // none when no player had a real ping
    };

    PlayerStore(const Settings &settings, const Clock &clock, ErrorLog &errors);
    ~PlayerStore();
    PlayerStore(const PlayerStore &) = delete;
    PlayerStore &operator=(const PlayerStore &) = delete;

    // Opens (or creates) FileLoc's players.db when it is not open yet or FileLoc moved; false
    // when there is no usable database. A failure is reported once per folder.
    bool open();
    // Writes what is held back, then closes.
    void close();
    // Writes the sightings held back now; false when that failed (told once an hour, and
    // tried again at the next write).
    bool flush();
    bool holdsBack() const { return m_heldSince >= 0; }
    bool isOpen() const { return m_open; }
    QString filePath() const;

    // The players of an accepted full scan: the roster's pairs with a known address, and the
    // sample (the number of players, the average of the real pings). One commit; the
    // sightings of known pairs are held back (see above).
    static QList<Seen> seenIn(const ServerState &server, int *players, std::optional<int> *ping);
    bool recordScan(const QList<Seen> &seen, int players, std::optional<int> ping);
    // A kick or a ban as the history recorded it; other actions are not kept.
    void recordAction(const HistoryEntry &entry);

    // Pairs whose name or address holds text (any case), and the pairs linked to them through
    // a name or an address they share (not through a shared address), at most limit in all.
    QList<Pair> search(const QString &text, int limit = 500);
    // search() as the status page's players.json gives it: one object per pair, {"name",
    // "address", "firstSeen", "lastSeen" (ISO 8601, UTC), "timesSeen", "actions": [{"when",
    // "action", "reason"}]}, its kicks and bans oldest first.
    QJsonArray searchJson(const QString &text, int limit = 500);
    // The kicks and bans of these names and addresses, oldest first.
    QList<Action> actionsOf(const QList<Pair> &pairs);
    // Every pair seen from address, or under name (any case, blanks around ignored).
    QList<Pair> pairsAt(const QString &address);
    QList<Pair> pairsNamed(const QString &name);
    // Whether the pairs of one name (pairsNamed) come from more than limit addresses: a name
    // many players use, which links none of them.
    static bool isCommon(const QList<Pair> &named, int limit);
    // An address that showed more than SharedAddressNames names in one day.
    bool isShared(const QString &address) const { return m_shared.contains(address); }
    // The pairs the last recordScan added. Pairs come only from scans; the generation changes
    // whenever pairs or shared addresses may have gone or changed otherwise (a prune, another
    // file), so what was found from the pairs of one generation holds while it stays.
    const QList<Seen> &newPairs() const { return m_newPairs; }
    quint64 pairsGeneration() const { return m_pairsGeneration; }

    // The samples from..to in buckets of bucketSecs, only buckets that have samples.
    QList<Bucket> activity(const QDateTime &from, const QDateTime &to, int bucketSecs);
    QList<Action> actionsBetween(const QDateTime &from, const QDateTime &to);

    // The form a name is compared in, as the ban list compares it.
    static QString nameKey(const QString &name);
    // Whether an action concerns a pair: the same name and address, or one of them where the
    // action names only that one (a ban of a name alone, of an address alone).
    static bool concerns(const Action &action, const Pair &pair);

private:
    struct PairKey
    {
        QString name;
        QString address;
        bool operator==(const PairKey &other) const { return name == other.name && address == other.address; }
        friend size_t qHash(const PairKey &key, size_t seed = 0) { return qHashMulti(seed, key.name, key.address); }
    };
    bool openFile(QString *why, bool *damaged);
    bool migrate(int from, QString *why);
    void discard();
    void putAside();
    void failed(const QString &what, const QString &why);
    void prune(qint64 now);
    QList<Pair> pairsWhere(const QString &where, const QVariantList &values, int limit = -1);
    bool exec(const QString &sql, const QVariantList &values = {}, QString *why = nullptr);
    // A statement prepared once for the connection and kept between scans.
    QSqlQuery &statement(const char *sql);
    // Inside a transaction: the sightings held back go into the file. Pairs that went from it
    // behind Brimvale's back are added again, their new ids put in *moved.
    bool writeHeld(QHash<PairKey, qint64> *moved, QSqlQuery **failedAt);
    // After the commit that wrote them: nothing is held, and pairs that left are forgotten.
    void written(const QHash<PairKey, qint64> &moved);
    void writeFailed(const QString &why);

    const Settings &m_settings;
    const Clock &m_clock;
    ErrorLog &m_errors;
    QString m_connection;
    QString m_path;         // the file open, or the one that failed
    bool m_open = false;
    bool m_gaveUp = false;  // m_path failed and was reported
    QSet<QString> m_shared;
    qint64 m_lastPrune = -1;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_prepared; // by the WHERE clause
    QList<Seen> m_newPairs;
    quint64 m_pairsGeneration = 0;
    // The pairs of the last scan, and those with sightings not written yet: a player who stays
    // is not looked up again at every scan, and his sightings are counted here until they are
    // written.
    struct Known
    {
        qint64 id;
        qint64 lastSeen;       // in the file, or once the sightings held back are written
        quint64 scan = 0;      // the last scan that saw it
        int heldScans = 0;     // sightings not written yet
        qint64 heldSince = 0;  // the first of them
    };
    QHash<PairKey, Known> m_known;
    quint64 m_scan = 0;
    qint64 m_heldSince = -1; // the first sighting held back, of any pair
    // Local midnight of the day last scanned, at the offset then: made afresh only for another
    // day or offset, as each making costs a look at the zone file.
    QDate m_day;
    int m_dayOffset = 0;
    qint64 m_dayStart = 0;
    QHash<const char *, std::shared_ptr<QSqlQuery>> m_statements;
};
