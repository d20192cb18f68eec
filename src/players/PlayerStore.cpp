/*
 * Keeps an SQLite database of which names were seen from which addresses, of kicks and bans, and
 * of player counts and pings over time. seenIn turns the roster into sightings and recordScan
 * takes them in within one transaction: a new pair is inserted at once, while a repeat sighting is
 * only counted in m_known and reaches the file through writeHeld. The pair look-ups flush those
 * held figures before they read, and search and searchJson build on them. The file is opened on
 * demand through open, so a caller needs no set-up call; when it cannot be used, writes are
 * skipped and queries come back empty. Memory that mirrors the file (m_known, m_shared, the kept
 * statements) belongs to one connection and is dropped with it in discard.
 */
#include "players/PlayerStore.h"

#include "core/Clock.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/WorkFolder.h"
#include "log/History.h"
#include "state/ServerState.h"

#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>

namespace {

// Used for the prune interval and the retention cutoffs, where a day is a flat 86400 seconds. The
// start of today in recordScan comes from the local calendar instead.
constexpr qint64 DaySecs = 24 * 3600;

// The files SQLite keeps beside the database: a link planted at any of them would take its
// writes elsewhere.
const QStringList SideSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// Each step takes the schema from the version before it to its own.
const QStringList Steps[] = {
    {
        QStringLiteral("CREATE TABLE pairs(id INTEGER PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL, "
                       "address TEXT NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, "
                       "scans INTEGER NOT NULL, UNIQUE(name, address))"),
        QStringLiteral("CREATE INDEX pairs_address ON pairs(address)"),
        QStringLiteral("CREATE INDEX pairs_name_key ON pairs(name_key)"),
        QStringLiteral("CREATE INDEX pairs_last_seen ON pairs(last_seen)"),
        QStringLiteral("CREATE TABLE actions(id INTEGER PRIMARY KEY, at INTEGER NOT NULL, action TEXT NOT NULL, "
                       "name TEXT NOT NULL, name_key TEXT NOT NULL, address TEXT NOT NULL, reason TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX actions_at ON actions(at)"),
        QStringLiteral("CREATE INDEX actions_name_key ON actions(name_key)"),
        QStringLiteral("CREATE INDEX actions_address ON actions(address)"),
        QStringLiteral("CREATE TABLE samples(at INTEGER PRIMARY KEY, players INTEGER NOT NULL, ping INTEGER)"),
        QStringLiteral("CREATE TABLE shared_addresses(address TEXT PRIMARY KEY, since INTEGER NOT NULL) WITHOUT ROWID"),
    },
};
// Steps[v] leads from version v to v + 1, and migrate indexes it up to SchemaVersion - 1. Raising
// SchemaVersion without adding a step, or the reverse, stops the build here.
static_assert(std::size(Steps) == PlayerStore::SchemaVersion);

// Qt binds a null string as NULL; the columns hold text, empty or not.
QString text(const QString &value) { return value.isNull() ? QStringLiteral("") : value; }

// The file holds seconds since the epoch, free of time zones; local time appears only on the way
// out to callers.
QDateTime fromSecs(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs).toLocalTime(); }

QString errorText(const QSqlError &error)
{
    return error.text().isEmpty() ? QStringLiteral("unknown error") : error.text();
}

// SQLITE_CORRUPT and SQLITE_NOTADB, also as extended codes.
bool isDamage(const QSqlError &error)
{
    // The driver gives the code as a string. The low byte of an extended code is its primary code:
    // 267 & 0xff is 11, so it counts as damage too. A string that is no number leaves ok false and
    // is not taken for damage.
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 || code == 26);
}

} // namespace

// The connection name carries a fresh UUID because Qt keeps connections in one process-wide list
// by name: a second store would otherwise replace the first one's connection. No file is touched
// until the first call that needs it.
PlayerStore::PlayerStore(const Settings &settings, const Clock &clock, ErrorLog &errors)
    : m_settings(settings), m_clock(clock), m_errors(errors),
      m_connection(QStringLiteral("players-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Qt SQL's list of connections is made now, before this store is done: a store that lives
    // until the process ends (a static) is then destroyed before that list, not after it.
    QSqlDatabase::contains(m_connection);
}

PlayerStore::~PlayerStore() { close(); }

QString PlayerStore::filePath() const { return m_settings.FileLoc + FileName; }

QString PlayerStore::nameKey(const QString &name) { return Latin1::upper(Latin1::trimBlanks(name)); }

// The flush must come first: the sightings held back live only in m_known, which discard clears.
// The store can be used again afterwards, since the next call that needs the file opens it anew.
void PlayerStore::close()
{
    flush();
    discard();
}

// Drops the connection and whatever was learned through it, writing nothing. It also cleans up
// after an openFile that stopped half way, so it must cope with a connection that was never added
// or never opened.
void PlayerStore::discard()
{
    m_prepared.clear(); // before the connection they belong to goes
    m_statements.clear();
    m_heldSince = -1;
    m_open = false;
    m_shared.clear();
    m_known.clear();
    m_newPairs.clear();
    // A verdict that AliasWatch stored under the old generation no longer matches, so it asks
    // again instead of trusting what another file said.
    ++m_pairsGeneration;
    if (QSqlDatabase::contains(m_connection)) {
        {
            // The handle lives in its own block because removeDatabase wants no QSqlDatabase
            // object left on the connection; Qt warns and the connection stays in use otherwise.
            // The false keeps this look-up from opening the file.
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
}

void PlayerStore::failed(const QString &what, const QString &why)
{
    m_errors.LogError(Fault(Fault::DeviceIoError, why + QStringLiteral(" (") + filePath() + u')',
                            QStringLiteral("PlayerStore")),
                      false, what);
}

// The side files take the same stamp as the database, since SQLite finds them by the database's
// name plus the suffix: the log stays with its own file and is not picked up by the new one.
// Rename results are not looked at; if the damaged file stays in place, the second openFile in
// open meets it again and the store gives up.
void PlayerStore::putAside()
{
    const QString stamp = m_clock.now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString aside = filePath() + QStringLiteral(".damaged-") + stamp;
    QFile::rename(filePath(), aside);
    for (const QString &suffix : SideSuffixes)
        QFile::rename(filePath() + suffix, aside + suffix);
}

// Called at the head of each operation, so the usual case is a plain comparison of paths. A
// changed working folder shows up here as a new filePath, which closes the old file and opens the
// other.
bool PlayerStore::open()
{
    // Before the settings are read there is no working folder yet.
    if (m_settings.FileLoc.isEmpty())
        return false;
    if (m_open && m_path == filePath())
        return true;
    if (m_open) {
        flush(); // into the file they were seen for
        discard();
    }
    // After a failure the same path is not tried again, so the error is told once and later calls
    // return false quietly. Only a change of folder leads to a new attempt.
    if (m_gaveUp && m_path == filePath())
        return false;
    m_path = filePath();
    m_gaveUp = false;
    // The first scan recorded into a newly opened file prunes it, whatever was done for the file
    // before.
    m_lastPrune = -1;
    QString why;
    bool damaged = false;
    if (openFile(&why, &damaged))
        return true;
    // openFile may have left its connection behind. It has to go before the files are renamed and
    // before the second try adds a connection under the same name.
    discard();
    if (damaged) {
        // A damaged file is kept aside for whoever wants to look at it; a new one starts.
        putAside();
        failed(QStringLiteral("The players database was damaged and was put aside; a new one is started"), why);
        if (openFile(&why, &damaged))
            return true;
        discard();
    }
    failed(QStringLiteral("The players database cannot be used; Brimvale goes on without it"), why);
    m_gaveUp = true;
    return false;
}

// Leaves the reason in why, and sets damaged only where SQLite reports corruption, because that
// alone makes open put the file aside. m_open is set at the very end, so a failure at an earlier
// step never passes for an open store; the caller then discards the remains.
bool PlayerStore::openFile(QString *why, bool *damaged)
{
    const QString path = filePath();
    if (!WorkFolder::mayReplace(path, why))
        return false;
    for (const QString &suffix : SideSuffixes) {
        if (!WorkFolder::mayReplace(path + suffix, why))
            return false;
    }
    // Made here, private and not through a link; SQLite gives its side files the same mode.
    {
        QFile file;
        if (!WorkFolder::openForAppend(file, path, why))
            return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid()) {
        *why = QStringLiteral("the SQLite driver of Qt SQL is missing");
        return false;
    }
    db.setDatabaseName(path);
    // A lock held by another program gives an error at once; with a waiting time the calling
    // thread would stand still for it.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    if (!db.open()) {
        *why = errorText(db.lastError());
        *damaged = isDamage(db.lastError());
        return false;
    }
    QSqlQuery q(db);
    const auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        *why = errorText(q.lastError());
        *damaged = isDamage(q.lastError());
        return false;
    };
    // A kill at any moment leaves the last commit in the log; the write-ahead log needs no
    // sync at every commit to stay whole.
    if (!run(QStringLiteral("PRAGMA journal_mode=WAL")) || !run(QStringLiteral("PRAGMA synchronous=NORMAL"))
        || !run(QStringLiteral("PRAGMA quick_check")))
        return false;
    // quick_check answers with the single row "ok" for a sound file and with rows describing the
    // trouble otherwise; the first of those goes into the message.
    if (!q.next() || q.value(0).toString() != QStringLiteral("ok")) {
        *why = QStringLiteral("the integrity check failed: ") + q.value(0).toString();
        *damaged = true;
        return false;
    }
    // SQLite gives 0 for a file that was just made, so a new database takes the same road as an
    // old one: migrate from 0 builds the whole schema.
    if (!run(QStringLiteral("PRAGMA user_version")) || !q.next())
        return false;
    const int version = q.value(0).toInt();
    // A file with a higher schema is refused without being marked as damaged, so it stays where it
    // is and keeps its data.
    if (version > SchemaVersion) {
        *why = QStringLiteral("it was written by a newer Brimvale (schema %1, this one knows %2)")
                   .arg(version)
                   .arg(SchemaVersion);
        return false;
    }
    if (version < SchemaVersion && !migrate(version, why))
        return false;
    // The shared addresses are held in memory so that asking whether an address is shared costs no
    // query. recordScan and prune keep the set in step with the table.
    if (!run(QStringLiteral("SELECT address FROM shared_addresses")))
        return false;
    while (q.next())
        m_shared.insert(q.value(0).toString());
    m_open = true;
    return true;
}

// All steps and the new version number go in one transaction, as user_version is part of the
// database and rolls back with it. A failure half way leaves the old schema with its old number,
// and the next opening starts from there. From 0, Steps[0] runs and the file is then stamped with
// SchemaVersion.
bool PlayerStore::migrate(int from, QString *why)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        *why = errorText(db.lastError());
        return false;
    }
    QSqlQuery q(db);
    for (int version = from; version < SchemaVersion; ++version) {
        for (const QString &sql : Steps[version]) {
            if (!q.exec(sql)) {
                *why = QStringLiteral("migrating to schema %1: ").arg(version + 1) + errorText(q.lastError());
                db.rollback();
                return false;
            }
        }
    }
    // A pragma takes no bound value; the number is ours.
    if (!q.exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)) || !db.commit()) {
        *why = errorText(q.lastError().isValid() ? q.lastError() : db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

// For statements run now and then, prepared anew each time; those of every scan go through
// statement. Without a why the failure shows only in the result, which is how prune uses it.
bool PlayerStore::exec(const QString &sql, const QVariantList &values, QString *why)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.prepare(sql)) {
        if (why)
            *why = errorText(q.lastError());
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (why)
            *why = errorText(q.lastError());
        return false;
    }
    return true;
}

// Roster slots count from 1, and PlayerCount is clamped so that a wrong count cannot read past the
// array. A player without a known address gives no sighting but still counts in players and in the
// ping average.
QList<PlayerStore::Seen> PlayerStore::seenIn(const ServerState &server, int *players, std::optional<int> *ping)
{
    QList<Seen> seen;
    qint64 sum = 0;
    int counted = 0;
    const int count = std::clamp(server.PlayerCount, 0, ServerState::MaxPlayers);
    for (int i = 1; i <= count; ++i) {
        const PlayerRecord &p = server.Players[size_t(i)];
        const QString address = Latin1::trimBlanks(p.IP);
        if (!address.isEmpty() && address != PlayerRecord::Unknown)
            seen.append(Seen{p.Name, address});
        // Only a ping that parses and is not 999 enters the average: 50, 999 and 60 sum to 110
        // over 2 players. With no usable ping the result is nullopt rather than 0, and the sample
        // is stored with NULL, which AVG in activity leaves out.
        int value = 0;
        if (Numbers::toInt32(p.Ping, &value) && value != 999) {
            sum += value;
            ++counted;
        }
    }
    *players = count;
    *ping = counted > 0 ? std::optional<int>(int(Numbers::roundHalfEven(sum, counted))) : std::nullopt;
    return seen;
}

// Each statement is prepared once per connection. A failed prepare is not reported here; it
// surfaces when the caller's exec fails. The query sits behind a shared_ptr, so a reference stays
// good while further statements are added, as writeHeld needs. Callers finish() it after use, so
// that no result stays open on the connection.
QSqlQuery &PlayerStore::statement(const char *sql)
{
    std::shared_ptr<QSqlQuery> &kept = m_statements[sql];
    if (!kept) {
        kept = std::make_shared<QSqlQuery>(QSqlDatabase::database(m_connection, false));
        kept->prepare(QLatin1String(sql));
    }
    return *kept;
}

void PlayerStore::writeFailed(const QString &why)
{
    // A write that fails at every check (a full disk) is told once an hour.
    m_errors.LogRecurring(Fault(Fault::DeviceIoError, why + QStringLiteral(" (") + filePath() + u')',
                                QStringLiteral("PlayerStore")),
                          QStringLiteral("Error writing the players database (PlayerStore)"));
}

// Runs inside the caller's transaction and leaves m_known as it is, so that a rollback loses no
// held sighting. Ids of rows inserted again are handed back in moved, and written applies them
// after the commit. On failure, failedAt points to the statement that holds the error.
bool PlayerStore::writeHeld(QHash<PairKey, qint64> *moved, QSqlQuery **failedAt)
{
    // Pairs seen in the same scans share their figures: one statement for each such group,
    // the ids bound as one JSON array, a short statement whatever the number of players.
    QMap<std::pair<qint64, int>, QList<QHash<PairKey, Known>::const_iterator>> groups;
    // The key is last sighting plus number of held scans. Three players seen in the same 4 scans
    // end up in one group, written by one UPDATE with ids such as [4,7,9] that adds 4 to each.
    for (auto it = m_known.cbegin(); it != m_known.cend(); ++it)
        if (it->heldScans > 0)
            groups[{it->lastSeen, it->heldScans}].append(it);
    QSqlQuery &update = statement("UPDATE pairs SET last_seen = ?, scans = scans + ? "
                                  "WHERE id IN (SELECT value FROM json_each(?))");
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        QString ids = QStringLiteral("[");
        for (const auto &it : group.value()) {
            if (ids.size() > 1)
                ids += u',';
            ids += QString::number(it->id);
        }
        ids += u']';
        update.addBindValue(group.key().first);
        update.addBindValue(group.key().second);
        update.addBindValue(ids);
        if (!update.exec()) {
            *failedAt = &update;
            return false;
        }
        // Fewer rows changed than ids bound means that some rows no longer exist; only then is the
        // slower look at each id needed.
        const bool whole = update.numRowsAffected() == group.value().size();
        update.finish();
        if (whole)
            continue;
        // Some went from the file behind Brimvale's back: recorded again, from the first
        // sighting held back.
        QSqlQuery &present = statement("SELECT id FROM pairs WHERE id IN (SELECT value FROM json_each(?))");
        present.addBindValue(ids);
        if (!present.exec()) {
            *failedAt = &present;
            return false;
        }
        QSet<qint64> there;
        while (present.next())
            there.insert(present.value(0).toLongLong());
        present.finish();
        for (const auto &it : group.value()) {
            if (there.contains(it->id))
                continue;
            QSqlQuery &insert = statement("INSERT INTO pairs(name, name_key, address, first_seen, last_seen, scans) "
                                          "VALUES(?, ?, ?, ?, ?, ?)");
            insert.addBindValue(text(it.key().name));
            insert.addBindValue(text(nameKey(it.key().name)));
            insert.addBindValue(text(it.key().address));
            // The earlier figures went with the lost row, so the new one starts at the first held
            // sighting and counts the held scans alone.
            insert.addBindValue(it->heldSince);
            insert.addBindValue(it->lastSeen);
            insert.addBindValue(it->heldScans);
            if (!insert.exec()) {
                *failedAt = &insert;
                return false;
            }
            moved->insert(it.key(), insert.lastInsertId().toLongLong());
            insert.finish();
        }
    }
    return true;
}

// To be called only after the commit, as it forgets what was held. Pairs not in the latest scan
// leave memory here, since nothing of theirs waits any longer; the others stay known with their
// count back at 0.
void PlayerStore::written(const QHash<PairKey, qint64> &moved)
{
    m_heldSince = -1;
    m_known.removeIf([this](QHash<PairKey, Known>::iterator it) { return it->scan != m_scan; });
    for (Known &known : m_known)
        known.heldScans = 0;
    if (!moved.isEmpty()) {
        for (auto it = moved.cbegin(); it != moved.cend(); ++it)
            if (auto known = m_known.find(it.key()); known != m_known.end())
                known->id = it.value();
        // Rows have gone and come back in the file, so verdicts reached over the earlier state are
        // to be asked again.
        ++m_pairsGeneration;
    }
}

// Opens its own transaction, so it cannot be used within recordScan, which calls writeHeld
// directly. Nothing held, or no open file, counts as success.
bool PlayerStore::flush()
{
    if (m_heldSince < 0 || !m_open)
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QHash<PairKey, qint64> moved;
    QSqlQuery *failedAt = nullptr;
    if (!db.transaction() || !writeHeld(&moved, &failedAt) || !db.commit()) {
        // Read before the rollback, which may replace the connection's last error. A statement's
        // own error is preferred, as it is the closer cause.
        const QSqlError error = failedAt && failedAt->lastError().isValid() ? failedAt->lastError() : db.lastError();
        db.rollback();
        // Kept for the next write.
        writeFailed(errorText(error));
        return false;
    }
    written(moved);
    return true;
}

// Works in this order: count or insert the sightings, write what was held if due, mark shared
// addresses, add the sample, prune, commit. m_newPairs then lists the pairs this scan inserted,
// for AliasWatch to read before the next scan; it is empty after a failure.
bool PlayerStore::recordScan(const QList<Seen> &seen, int players, std::optional<int> ping)
{
    m_newPairs.clear();
    if (!open())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const QDateTime nowTime = m_clock.now();
    const qint64 now = nowTime.toSecsSinceEpoch();
    // Local midnight is worked out again only when the date or the offset from UTC changes, the
    // latter for a clock change within the day.
    if (nowTime.date() != m_day || nowTime.offsetFromUtc() != m_dayOffset) {
        m_day = nowTime.date();
        m_dayOffset = nowTime.offsetFromUtc();
        m_dayStart = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    }
    const qint64 dayStart = m_dayStart;
    ++m_scan;
    QList<PairKey> added; // pairs this scan inserts: gone again when its transaction fails
    // The message is taken before the rollback. Ids inserted by this scan must leave m_known, or
    // later updates would be aimed at rows that do not exist.
    const auto fail = [&](const QSqlQuery *q) {
        const QString why = errorText(q && q->lastError().isValid() ? q->lastError() : db.lastError());
        db.rollback();
        // The rows added in the rolled-back transaction are gone with it; the sightings held
        // back stay held.
        for (const PairKey &key : std::as_const(added))
            m_known.remove(key);
        m_newPairs.clear();
        ++m_pairsGeneration;
        writeFailed(why);
        return false;
    };
    if (!db.transaction())
        return fail(nullptr);
    QSet<QString> newToday; // addresses that showed a name not seen from them earlier today
    qsizetype seenNow = 0;
    for (const Seen &s : seen) {
        PairKey key{s.name, s.address};
        auto known = m_known.find(key);
        // One player twice in a scan (a reconnect not yet gone) counts once.
        if (known != m_known.end() && known->scan == m_scan)
            continue;
        // A pair not in memory may still be in the file from an earlier visit. If found, it joins
        // m_known with its stored last sighting and is treated like any other repeat; if not, it
        // is inserted below.
        if (known == m_known.end()) {
            QSqlQuery &find = statement("SELECT id, last_seen FROM pairs WHERE name = ? AND address = ?");
            find.addBindValue(text(s.name));
            find.addBindValue(text(s.address));
            if (!find.exec())
                return fail(&find);
            if (find.next())
                known = m_known.insert(key, Known{find.value(0).toLongLong(), find.value(1).toLongLong()});
            find.finish();
        }
        // Counts distinct pairs. If m_known holds no more than this at the end, nobody has left
        // and the sweep over it is skipped.
        ++seenNow;
        if (known != m_known.end()) {
            // Must be asked before lastSeen is overwritten below: a known pair whose last sighting
            // was yesterday is a new name for today's count.
            if (known->lastSeen < dayStart)
                newToday.insert(s.address);
            // Held back; written with the others once the first held is a minute old.
            known->scan = m_scan;
            // Seen at seconds 100, 130 and 160, a pair ends with heldSince 100, lastSeen 160 and
            // heldScans 3. m_heldSince keeps the oldest start among all pairs, and it alone
            // decides when the hold is over.
            known->lastSeen = now;
            if (known->heldScans++ == 0)
                known->heldSince = now;
            if (m_heldSince < 0)
                m_heldSince = now;
            continue;
        }
        newToday.insert(s.address);
        QSqlQuery &insert = statement("INSERT INTO pairs(name, name_key, address, first_seen, last_seen, scans) "
                                      "VALUES(?, ?, ?, ?, ?, ?)");
        insert.addBindValue(text(s.name));
        insert.addBindValue(text(nameKey(s.name)));
        insert.addBindValue(text(s.address));
        insert.addBindValue(now);
        insert.addBindValue(now);
        insert.addBindValue(1);
        if (!insert.exec())
            return fail(&insert);
        // The row already counts this scan, so nothing is held for it; the scan number keeps a
        // second entry of the same player from being counted.
        m_known.insert(key, Known{insert.lastInsertId().toLongLong(), now, m_scan});
        insert.finish();
        added.append(key);
        m_newPairs.append(s);
    }
    // The day's count of names from an address and the prune read the pairs: what is held
    // back goes in first.
    const bool pruneDue = m_lastPrune < 0 || now - m_lastPrune >= DaySecs;
    // Only an address not yet marked as shared needs its names counted, so newcomers on shared
    // ones do not force a write.
    bool counting = false;
    for (const QString &address : std::as_const(newToday))
        counting = counting || !m_shared.contains(address);
    const bool writing = m_heldSince >= 0 && (now - m_heldSince >= HoldSecs || counting || pruneDue);
    QHash<PairKey, qint64> moved;
    if (writing) {
        QSqlQuery *failedAt = nullptr;
        if (!writeHeld(&moved, &failedAt))
            return fail(failedAt);
    }
    // Kept apart from m_shared until the commit, so that a rollback leaves no address marked in
    // memory that the file does not know.
    QSet<QString> sharedNow;
    for (const QString &address : std::as_const(newToday)) {
        if (m_shared.contains(address))
            continue;
        // Counts by name_key, so spellings that differ only in case or outer blanks are one name.
        QSqlQuery &count = statement("SELECT COUNT(DISTINCT name_key) FROM pairs WHERE address = ? AND last_seen >= ?");
        count.addBindValue(address);
        count.addBindValue(dayStart);
        if (!count.exec() || !count.next())
            return fail(&count);
        const int names = count.value(0).toInt();
        count.finish();
        // With SharedAddressNames at 3, three names in a day are still fine and the fourth marks
        // the address. A setting of 0 or below acts as 1, or a single name would be enough.
        if (names > std::max(1, m_settings.SharedAddressNames)) {
            QSqlQuery &share = statement("INSERT OR IGNORE INTO shared_addresses(address, since) VALUES(?, ?)");
            share.addBindValue(address);
            share.addBindValue(now);
            if (!share.exec())
                return fail(&share);
            share.finish();
            sharedNow.insert(address);
        }
    }
    // The time in seconds is the primary key, so of two scans within one second the later sample
    // stays.
    QSqlQuery &sample = statement("INSERT OR REPLACE INTO samples(at, players, ping) VALUES(?, ?, ?)");
    sample.addBindValue(now);
    sample.addBindValue(players);
    sample.addBindValue(ping ? QVariant(*ping) : QVariant(QMetaType(QMetaType::Int)));
    if (!sample.exec())
        return fail(&sample);
    sample.finish();
    if (pruneDue) {
        // Set before the work, so a prune that fails is tried again a day later and not at every
        // scan.
        m_lastPrune = now;
        prune(now);
    }
    if (!db.commit())
        return fail(nullptr);
    m_shared.unite(sharedNow);
    if (writing)
        written(moved);
    else if (m_known.size() > seenNow)
        // Those who left go, unless sightings of theirs wait to be written.
        m_known.removeIf([this](QHash<PairKey, Known>::iterator it) { return it->scan != m_scan && it->heldScans == 0; });
    return true;
}

void PlayerStore::prune(qint64 now)
{
    // Inside the scan's transaction; a failure here only postpones it.
    const int keep = m_settings.PlayersKeepDays;
    // With PlayersKeepDays at 0 or below, pairs and actions are kept for good; samples still go
    // after SampleDays. At 30, the cutoff lies 2592000 seconds back.
    if (keep > 0) {
        const qint64 cutoff = now - qint64(keep) * DaySecs;
        exec(QStringLiteral("DELETE FROM pairs WHERE last_seen < ?"), {cutoff});
        exec(QStringLiteral("DELETE FROM actions WHERE at < ?"), {cutoff});
        // Runs after the pairs are deleted: an address loses its shared mark once no pair of it is
        // left.
        exec(QStringLiteral("DELETE FROM shared_addresses WHERE address NOT IN (SELECT address FROM pairs)"));
        // The pairs Brimvale knows by id were all seen in this scan: none of them goes.
        ++m_pairsGeneration;
    }
    exec(QStringLiteral("DELETE FROM samples WHERE at < ?"), {now - qint64(SampleDays) * DaySecs});
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (keep > 0 && q.exec(QStringLiteral("SELECT address FROM shared_addresses"))) {
        QSet<QString> shared;
        while (q.next())
            shared.insert(q.value(0).toString());
        m_shared = shared;
    }
}

// Other history entries pass by without a trace. The address is trimmed as in seenIn, so that it
// compares equal to those in the pairs table.
void PlayerStore::recordAction(const HistoryEntry &entry)
{
    if (entry.action != History::Kick && entry.action != History::Ban)
        return;
    if (!open())
        return;
    QString why;
    if (!exec(QStringLiteral("INSERT INTO actions(at, action, name, name_key, address, reason) VALUES(?, ?, ?, ?, ?, ?)"),
              {entry.when.toSecsSinceEpoch(), text(entry.action), text(entry.name), text(nameKey(entry.name)),
               text(Latin1::trimBlanks(entry.address)), text(entry.reason)},
              &why))
        m_errors.LogRecurring(Fault(Fault::DeviceIoError, why + QStringLiteral(" (") + filePath() + u')',
                                    QStringLiteral("PlayerStore")),
                              QStringLiteral("Error writing the players database (PlayerStore)"));
}

// The condition goes into the statement as it stands, so it must be fixed text from this class
// with its values bound. Results come newest sighting first, which AliasWatch relies on to take
// the latest evidence. A failure gives an empty list and no message.
QList<PlayerStore::Pair> PlayerStore::pairsWhere(const QString &where, const QVariantList &values, int limit)
{
    QList<Pair> pairs;
    if (!open())
        return pairs;
    flush();
    // The alias look-ups run for every player at every check: each statement is prepared once.
    std::shared_ptr<QSqlQuery> &prepared = m_prepared[where];
    if (!prepared) {
        // Kept only once prepare has succeeded; the empty entry made by the look-up is removed on
        // failure, so the next call tries again.
        auto made = std::make_shared<QSqlQuery>(QSqlDatabase::database(m_connection, false));
        made->setForwardOnly(true);
        if (!made->prepare(QStringLiteral("SELECT name, address, first_seen, last_seen, scans FROM pairs WHERE ")
                           + where + QStringLiteral(" ORDER BY last_seen DESC LIMIT ?"))) {
            m_prepared.remove(where);
            return pairs;
        }
        prepared = made;
    }
    QSqlQuery &q = *prepared;
    for (const QVariant &v : values)
        q.addBindValue(v);
    q.addBindValue(limit);
    if (!q.exec())
        return pairs;
    while (q.next())
        pairs.append(Pair{q.value(0).toString(), q.value(1).toString(), fromSecs(q.value(2).toLongLong()),
                          fromSecs(q.value(3).toLongLong()), q.value(4).toInt()});
    // Ends the read; a kept statement would otherwise hold its view of the file open until its
    // next use.
    q.finish();
    return pairs;
}

QList<PlayerStore::Pair> PlayerStore::pairsAt(const QString &address)
{
    return pairsWhere(QStringLiteral("address = ?"), {Latin1::trimBlanks(address)});
}

// Goes by the key, so other case or outer blanks find the same rows. One player may come back
// several times, since the table is unique on the exact name and address.
QList<PlayerStore::Pair> PlayerStore::pairsNamed(const QString &name)
{
    return pairsWhere(QStringLiteral("name_key = ?"), {nameKey(name)});
}

QList<PlayerStore::Pair> PlayerStore::search(const QString &text, int limit)
{
    const QString wanted = Latin1::trimBlanks(text);
    if (wanted.isEmpty())
        return {};
    // The text is a value, never part of the statement; its wildcards are taken literally.
    QString pattern = wanted;
    // The backslash is doubled first, or it would double the ones put before % and _ as well.
    // Searching 50%_a gives 50\%\_a, which then gets a plain % at either end.
    pattern.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    pattern = u'%' + pattern + u'%';
    QList<Pair> found = pairsWhere(QStringLiteral("name_key LIKE ? ESCAPE '\\' OR address LIKE ? ESCAPE '\\'"),
                                   {Latin1::upper(pattern), pattern}, limit);
    // The rest of the player: what his names and addresses lead to, one step at a time.
    QSet<QString> seenPairs, names, addresses;
    for (const Pair &p : found)
        seenPairs.insert(p.name + u'\n' + p.address);
    // The list is its own queue: what is appended is expanded in its turn until nothing new turns
    // up or the limit is reached. A hit on Bob brings Bob's other addresses, and each of those
    // brings the names seen there.
    for (qsizetype i = 0; i < found.size() && found.size() < limit; ++i) {
        // A copy, since the appends below may move the list's storage.
        const Pair p = found.at(i);
        QList<Pair> more;
        if (!names.contains(nameKey(p.name))) {
            // Noted even when the name proves common, so it is not looked up again. Common names
            // and shared addresses are not followed, as they would pull in unrelated players.
            names.insert(nameKey(p.name));
            const QList<Pair> named = pairsNamed(p.name);
            if (!isCommon(named, m_settings.SharedAddressNames))
                more += named;
        }
        if (!addresses.contains(p.address) && !isShared(p.address)) {
            addresses.insert(p.address);
            more += pairsAt(p.address);
        }
        for (const Pair &m : more) {
            if (found.size() >= limit)
                break;
            const QString key = m.name + u'\n' + m.address;
            if (!seenPairs.contains(key)) {
                seenPairs.insert(key);
                found.append(m);
            }
        }
    }
    return found;
}

QList<PlayerStore::Action> PlayerStore::actionsOf(const QList<Pair> &pairs)
{
    QList<Action> actions;
    if (pairs.isEmpty() || !open())
        return actions;
    QSet<QString> names, addresses;
    for (const Pair &p : pairs) {
        names.insert(nameKey(p.name));
        addresses.insert(p.address);
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT at, action, name, address, reason, id FROM actions "
                             "WHERE name_key = ? OR address = ? ORDER BY at, id"));
    // An action that matches both by name and by address is found twice; its row id lets it in
    // once.
    QSet<qint64> taken;
    // One look per name and per address: each is a lookup in an index.
    const auto collect = [&](const QString &nameKeyValue, const QString &address) {
        q.addBindValue(nameKeyValue);
        q.addBindValue(address);
        if (!q.exec())
            return;
        while (q.next()) {
            const Action a{fromSecs(q.value(0).toLongLong()), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString(), q.value(4).toString()};
            const qint64 key = q.value(5).toLongLong();
            if (!taken.contains(key)) {
                taken.insert(key);
                actions.append(a);
            }
        }
    };
    // The statement has two conditions but each look uses one. The other gets a bare newline
    // rather than an empty text, which would match the actions stored without a name or address.
    for (const QString &n : std::as_const(names))
        collect(n, QString(u'\n'));
    for (const QString &a : std::as_const(addresses))
        collect(QString(u'\n'), a);
    // The looks come one after another, each in time order of its own; this merges them into one
    // sequence.
    std::stable_sort(actions.begin(), actions.end(), [](const Action &a, const Action &b) { return a.when < b.when; });
    return actions;
}

// The division is a whole-number one counted from the start: from 1000 in steps of 300, a sample
// at 1650 falls in bucket 2, which begins at 1600. The end is exclusive, and a stretch without
// samples gives no bucket at all, so callers must not expect an unbroken row.
QList<PlayerStore::Bucket> PlayerStore::activity(const QDateTime &from, const QDateTime &to, int bucketSecs)
{
    QList<Bucket> buckets;
    if (bucketSecs <= 0 || !open())
        return buckets;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT (at - ?) / ? AS bucket, AVG(players), AVG(ping) FROM samples "
                             "WHERE at >= ? AND at < ? GROUP BY bucket ORDER BY bucket"));
    const qint64 start = from.toSecsSinceEpoch();
    q.addBindValue(start);
    q.addBindValue(bucketSecs);
    q.addBindValue(start);
    q.addBindValue(to.toSecsSinceEpoch());
    if (!q.exec())
        return buckets;
    while (q.next()) {
        Bucket b{fromSecs(start + q.value(0).toLongLong() * bucketSecs), q.value(1).toDouble(), std::nullopt};
        // AVG gives NULL when no sample of the bucket had a ping; the bucket then carries none
        // instead of 0.
        if (!q.value(2).isNull())
            b.ping = q.value(2).toDouble();
        buckets.append(b);
    }
    return buckets;
}

// The start is included and the end is not, so adjoining ranges never show an action twice.
QList<PlayerStore::Action> PlayerStore::actionsBetween(const QDateTime &from, const QDateTime &to)
{
    QList<Action> actions;
    if (!open())
        return actions;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT at, action, name, address, reason FROM actions WHERE at >= ? AND at < ? "
                             "ORDER BY at, id"));
    q.addBindValue(from.toSecsSinceEpoch());
    q.addBindValue(to.toSecsSinceEpoch());
    if (!q.exec())
        return actions;
    while (q.next())
        actions.append(Action{fromSecs(q.value(0).toLongLong()), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString(), q.value(4).toString()});
    return actions;
}

// Name and address must both fit, unless the action lacks one of them. A kick of Bob on one
// address is not shown at Bob's pair on another, while a ban recorded by name alone is shown at
// each pair with that name.
bool PlayerStore::concerns(const Action &a, const Pair &p)
{
    const bool sameName = nameKey(a.name) == nameKey(p.name);
    const bool sameAddress = a.address == p.address;
    return (sameName && (sameAddress || a.address.isEmpty())) || (sameAddress && a.name.isEmpty());
}

// actionsOf collects by name or by address, which is wider than a single pair, so concerns picks
// what belongs to each. One action may appear under several pairs. Times go out in UTC, whatever
// the local zone.
QJsonArray PlayerStore::searchJson(const QString &text, int limit)
{
    const auto iso = [](const QDateTime &t) { return t.toUTC().toString(Qt::ISODate); };
    const QList<Pair> pairs = search(text, limit);
    const QList<Action> actions = actionsOf(pairs);
    QJsonArray array;
    for (const Pair &p : pairs) {
        QJsonArray done;
        for (const Action &a : actions) {
            if (concerns(a, p))
                done.append(QJsonObject{{QStringLiteral("when"), iso(a.when)},
                                        {QStringLiteral("action"), a.action},
                                        {QStringLiteral("reason"), a.reason}});
        }
        array.append(QJsonObject{{QStringLiteral("name"), p.name},
                                 {QStringLiteral("address"), p.address},
                                 {QStringLiteral("firstSeen"), iso(p.firstSeen)},
                                 {QStringLiteral("lastSeen"), iso(p.lastSeen)},
                                 {QStringLiteral("timesSeen"), p.scans},
                                 {QStringLiteral("actions"), done}});
    }
    return array;
}

// Addresses are counted once each, however many spellings of the name they have. With a limit of 4
// the fifth address makes the name common; a limit below 1 acts as 1, so a name from a single
// address never is.
bool PlayerStore::isCommon(const QList<Pair> &named, int limit)
{
    QSet<QString> addresses;
    for (const Pair &p : named)
        addresses.insert(p.address);
    return addresses.size() > std::max(1, limit);
}
