#include "ManualClock.h"

#include "core/Dialogs.h"
#include "core/ErrorLog.h"
#include "core/Settings.h"
#include "log/History.h"
#include "players/PlayerStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QUuid>
#include <QVariant>
#include <cstdio>
#include <sys/stat.h>

namespace {

class NoDialogs : public Dialogs, public FatalFaults
{
public:
    void fatal(const QString &) override {}
    void message(const QString &, std::function<void()> closed) override
    {
        if (closed)
            closed();
    }
    void ask(const QString &, std::function<void(bool)> answered) override
    {
        if (answered)
            answered(false);
    }
};

// A store in a folder of its own, with its clock and its error log.
struct Store
{
    explicit Store(const QString &folder = {})
    {
        settings.FileLoc = (folder.isEmpty() ? dir.path() : folder) + u'/';
    }
    QString file(const QString &name) const { return settings.FileLoc + name; }
    QString errLog() const
    {
        QFile f(file(QStringLiteral("ErrLog.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // One scan forty seconds after the last.
    bool scan(const QList<PlayerStore::Seen> &seen, int ping = 50)
    {
        clock.advanceSecs(40);
        return store.recordScan(seen, int(seen.size()), ping);
    }

    QTemporaryDir dir;
    Settings settings;
    ManualClock clock;
    NoDialogs dialogs;
    ErrorLog errors{settings, clock, dialogs};
    PlayerStore store{settings, clock, errors};
};

// A look at the file by a connection of the test's own.
QVariant scalar(const QString &path, const QString &sql)
{
    const QString name = QUuid::createUuid().toString();
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

QStringList pairsText(const QList<PlayerStore::Pair> &pairs)
{
    QStringList text;
    for (const PlayerStore::Pair &p : pairs)
        text << p.name + u'@' + p.address;
    text.sort();
    return text;
}

// The writer the kill test runs in a process of its own: a check of 64 players after another,
// "committed N" on standard output after each commit, until it is killed.
int runWriter(const QString &folder)
{
    Store s(folder);
    QTextStream out(stdout);
    for (int n = 1;; ++n) {
        QList<PlayerStore::Seen> seen;
        for (int i = 0; i < 64; ++i)
            seen.append({QStringLiteral("Player%1").arg((n + i) % 500), QStringLiteral("10.1.%1.%2").arg(i).arg(n % 200)});
        if (!s.scan(seen))
            return 1;
        out << "committed " << n << Qt::endl;
    }
}

} // namespace

class TestPlayerStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Each pair keeps when it was first and last seen and in how many scans; the file is the
    // user's alone, and it is written through a link nowhere.
    void recordsPairs()
    {
        Store s;
        const QDateTime start = s.clock.now();
        QVERIFY(s.scan({{QStringLiteral("Bob"), QStringLiteral("10.0.0.1")}, {QStringLiteral("Ann"), QStringLiteral("10.0.0.2")}}));
        QVERIFY(s.scan({{QStringLiteral("Bob"), QStringLiteral("10.0.0.1")}, {QStringLiteral("Bob"), QStringLiteral("10.0.0.1")}}));
        const QList<PlayerStore::Pair> bob = s.store.pairsNamed(QStringLiteral(" bob "));
        QCOMPARE(bob.size(), 1);
        QCOMPARE(bob.at(0).firstSeen, start.addSecs(40));
        QCOMPARE(bob.at(0).lastSeen, start.addSecs(80));
        QCOMPARE(bob.at(0).scans, 2);
        QCOMPARE(s.store.pairsAt(QStringLiteral("10.0.0.2")).at(0).scans, 1);
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(s.file(QStringLiteral("players.db"))).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(scalar(s.file(QStringLiteral("players.db")), QStringLiteral("PRAGMA user_version")).toInt(),
                 PlayerStore::SchemaVersion);
        QCOMPARE(s.errLog(), QString());
    }

    // A player who stays is counted at every scan, and a pair taken from the file by another
    // hand while he stays is recorded again, from that scan on.
    void staysCountedWhateverTheFileLost()
    {
        Store s;
        const QList<PlayerStore::Seen> both{{QStringLiteral("Bob"), QStringLiteral("10.0.0.1")},
                                            {QStringLiteral("Ann"), QStringLiteral("10.0.0.2")}};
        for (int i = 0; i < 3; ++i)
            QVERIFY(s.scan(both));
        QCOMPARE(s.store.pairsNamed(QStringLiteral("Bob")).at(0).scans, 3);
        scalar(s.file(QStringLiteral("players.db")), QStringLiteral("DELETE FROM pairs WHERE name = 'Bob'"));
        QVERIFY(s.scan(both));
        QVERIFY(s.scan(both));
        const QList<PlayerStore::Pair> bob = s.store.pairsNamed(QStringLiteral("Bob"));
        QCOMPARE(bob.size(), 1);
        QCOMPARE(bob.at(0).scans, 2);
        QCOMPARE(bob.at(0).firstSeen, bob.at(0).lastSeen.addSecs(-40));
        QCOMPARE(s.store.pairsNamed(QStringLiteral("Ann")).at(0).scans, 5);
        QCOMPARE(s.errLog(), QString());
    }

    // What the file holds for players who stay: their sightings at least once a minute, and
    // all of them once the store closes, as at a normal stop.
    void fileHoldsTheSightingsByAMinuteAndAtClose()
    {
        Store s;
        const QString db = s.file(QStringLiteral("players.db"));
        const QList<PlayerStore::Seen> both{{QStringLiteral("Bob"), QStringLiteral("10.0.0.1")},
                                            {QStringLiteral("Ann"), QStringLiteral("10.0.0.2")}};
        const auto onDisk = [&](const char *name) {
            return scalar(db, QStringLiteral("SELECT scans || ' ' || (last_seen - first_seen) FROM pairs WHERE name = '%1'")
                                  .arg(QLatin1String(name)))
                .toString();
        };
        QVERIFY(s.scan(both)); // the pairs are new: written at once
        QCOMPARE(onDisk("Bob"), QStringLiteral("1 0"));
        QVERIFY(s.scan(both));
        QVERIFY(s.scan(both));
        QCOMPARE(onDisk("Bob"), QStringLiteral("1 0"));
        QVERIFY(s.scan(both)); // a minute after the first sighting held back
        QCOMPARE(onDisk("Bob"), QStringLiteral("4 120"));
        QCOMPARE(onDisk("Ann"), QStringLiteral("4 120"));
        // Ann leaves; Bob stays for two scans, a new player joins for one.
        QVERIFY(s.scan({both.at(0)}));
        QVERIFY(s.scan({both.at(0), {QStringLiteral("Cid"), QStringLiteral("10.0.0.3")}}));
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM samples")).toInt(), 6);
        s.store.close();
        QCOMPARE(onDisk("Bob"), QStringLiteral("6 200"));
        QCOMPARE(onDisk("Ann"), QStringLiteral("4 120"));
        QCOMPARE(onDisk("Cid"), QStringLiteral("1 0"));
        QCOMPARE(s.errLog(), QString());
    }

    // The text is a value: quotes, wildcards and statements in it match only themselves.
    void searchTakesTextLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::addRow("part of a name, any case") << "ob" << QStringList{QStringLiteral("Bob@10.0.0.1")};
        QTest::addRow("part of an address") << "0.0.2" << QStringList{QStringLiteral("Ann_%@10.0.0.2")};
        QTest::addRow("percent sign") << "%" << QStringList{QStringLiteral("Ann_%@10.0.0.2")};
        QTest::addRow("underscore") << "n_" << QStringList{QStringLiteral("Ann_%@10.0.0.2")};
        QTest::addRow("a quote and a statement") << "'; DROP TABLE pairs; --" << QStringList{};
        QTest::addRow("nothing") << "  " << QStringList{};
    }
    void searchTakesTextLiterally()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        Store s;
        QVERIFY(s.scan({{QStringLiteral("Bob"), QStringLiteral("10.0.0.1")}, {QStringLiteral("Ann_%"), QStringLiteral("10.0.0.2")}}));
        QCOMPARE(pairsText(s.store.search(text)), found);
        QCOMPARE(s.store.pairsAt(QStringLiteral("10.0.0.1")).size(), 1);
    }

    // A player under three names from two addresses is found whole by any of them; a shared
    // address leads to no one else.
    void searchFindsThePlayer_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text : {"Ace", "Ace2", "Deuce", "10.0.0.1", "10.0.0.2"})
            QTest::addRow("%s", text) << QString::fromLatin1(text);
    }
    void searchFindsThePlayer()
    {
        QFETCH(QString, text);
        Store s;
        s.settings.SharedAddressNames = 2;
        QVERIFY(s.scan({{QStringLiteral("Ace"), QStringLiteral("10.0.0.1")}, {QStringLiteral("Other"), QStringLiteral("10.0.0.9")}}));
        QVERIFY(s.scan({{QStringLiteral("Ace2"), QStringLiteral("10.0.0.1")}}));
        QVERIFY(s.scan({{QStringLiteral("Ace2"), QStringLiteral("10.0.0.2")}}));
        QVERIFY(s.scan({{QStringLiteral("Deuce"), QStringLiteral("10.0.0.2")}}));
        // Deuce also played from a café where many others did.
        QVERIFY(s.scan({{QStringLiteral("Deuce"), QStringLiteral("10.0.0.9")}, {QStringLiteral("X"), QStringLiteral("10.0.0.9")},
                        {QStringLiteral("Y"), QStringLiteral("10.0.0.9")}}));
        QVERIFY(s.store.isShared(QStringLiteral("10.0.0.9")));
        if (text != QStringLiteral("Ace")) // "Ace" is part of the others too
            QVERIFY(!s.store.search(text).isEmpty());
        QCOMPARE(pairsText(s.store.search(text)),
                 (QStringList{QStringLiteral("Ace2@10.0.0.1"), QStringLiteral("Ace2@10.0.0.2"), QStringLiteral("Ace@10.0.0.1"),
                              QStringLiteral("Deuce@10.0.0.2"), QStringLiteral("Deuce@10.0.0.9")}));
    }

    // Kicks and bans are kept with the pairs they concern; other history actions are not.
    void keepsKicksAndBans()
    {
        Store s;
        QVERIFY(s.scan({{QStringLiteral("Bob"), QStringLiteral("10.0.0.1")}}));
        const QDateTime when = s.clock.now();
        s.store.recordAction({when, History::Kick, QStringLiteral("0"), QStringLiteral("Bob"), QStringLiteral("10.0.0.1"),
                              QStringLiteral("high ping")});
        s.store.recordAction({when, History::Warning, QStringLiteral("0"), QStringLiteral("Bob"), QStringLiteral("10.0.0.1"),
                              QStringLiteral("warned")});
        s.store.recordAction({when.addSecs(5), History::Ban, QString(), QStringLiteral("BOB"), QString(),
                              QStringLiteral("[admin initiated ban]")});
        const QList<PlayerStore::Action> actions = s.store.actionsOf(s.store.search(QStringLiteral("10.0.0.1")));
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(0).action, History::Kick);
        QCOMPARE(actions.at(0).reason, QStringLiteral("high ping"));
        QCOMPARE(actions.at(1).action, History::Ban);
        QCOMPARE(actions.at(1).when, when.addSecs(5));
        QCOMPARE(s.store.actionsBetween(when, when.addSecs(1)).size(), 1);
    }

    // Pairs not seen for PlayersKeepDays go, once a day; the samples of more than a week too.
    void removesOldPairsOnceADay()
    {
        Store s;
        s.settings.PlayersKeepDays = 10;
        QVERIFY(s.scan({{QStringLiteral("Old"), QStringLiteral("10.0.0.1")}}));
        s.clock.advanceSecs(11 * 24 * 3600);
        QVERIFY(s.scan({{QStringLiteral("New"), QStringLiteral("10.0.0.2")}}));
        QCOMPARE(pairsText(s.store.search(QStringLiteral("10.0.0"))), QStringList{QStringLiteral("New@10.0.0.2")});
        // The next prune is a day later: a pair just past its time stays until then.
        s.clock.advanceSecs(10 * 24 * 3600 - 3600);
        QVERIFY(s.scan({{QStringLiteral("Third"), QStringLiteral("10.0.0.3")}}));
        s.clock.advanceSecs(2 * 3600);
        QVERIFY(s.scan({{QStringLiteral("Third"), QStringLiteral("10.0.0.3")}}));
        QCOMPARE(pairsText(s.store.search(QStringLiteral("10.0.0"))), QStringList{QStringLiteral("New@10.0.0.2")} + QStringList{QStringLiteral("Third@10.0.0.3")});
        s.clock.advanceSecs(24 * 3600);
        QVERIFY(s.scan({{QStringLiteral("Third"), QStringLiteral("10.0.0.3")}}));
        QCOMPARE(pairsText(s.store.search(QStringLiteral("10.0.0"))), QStringList{QStringLiteral("Third@10.0.0.3")});
        // Of the four samples, the one of eleven days ago has gone.
        QCOMPARE(s.store.activity(s.clock.now().addDays(-30), s.clock.now().addSecs(1), 3600).size(), 3);
    }

    // The chart's buckets: the average of the samples in each, pings of none left out.
    void activityBuckets()
    {
        Store s;
        s.clock.set(QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0)));
        const QDateTime from = s.clock.now();
        QVERIFY(s.store.recordScan({}, 4, 100));
        s.clock.advanceSecs(60);
        QVERIFY(s.store.recordScan({}, 6, 200));
        s.clock.advanceSecs(300);
        QVERIFY(s.store.recordScan({}, 0, std::nullopt));
        const QList<PlayerStore::Bucket> b = s.store.activity(from, from.addSecs(900), 300);
        QCOMPARE(b.size(), 2);
        QCOMPARE(b.at(0).start, from);
        QCOMPARE(b.at(0).players, 5.0);
        QCOMPARE(b.at(0).ping.value(), 150.0);
        QCOMPARE(b.at(1).start, from.addSecs(300));
        QVERIFY(!b.at(1).ping.has_value());
    }

    // A file that is no database is reported once, put aside, and a new one started.
    void damagedFileIsPutAside()
    {
        Store s;
        QFile f(s.file(QStringLiteral("players.db")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
        f.close();
        QVERIFY(s.scan({{QStringLiteral("Bob"), QStringLiteral("10.0.0.1")}}));
        QCOMPARE(s.errLog().count(QStringLiteral("The players database was damaged and was put aside")), 1);
        const QStringList aside = QDir(s.dir.path()).entryList({QStringLiteral("players.db.damaged-*")});
        QCOMPARE(aside, QStringList{QStringLiteral("players.db.damaged-20261218-120040")});
        QFile old(s.file(aside.at(0)));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray(8192, 'x'));
        QCOMPARE(s.store.pairsAt(QStringLiteral("10.0.0.1")).size(), 1);
    }

    // Files it cannot use are left as they are, reported once; the scans go on without it.
    void unusableFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::addRow("a link in its place") << "link" << "symbolic link";
        QTest::addRow("a link in place of its log") << "wal link" << "symbolic link";
        QTest::addRow("written by a newer Brimvale") << "newer" << "written by a newer Brimvale";
    }
    void unusableFileIsLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        Store s;
        const QString db = s.file(QStringLiteral("players.db"));
        const QString target = s.file(QStringLiteral("elsewhere"));
        if (kind == QStringLiteral("link"))
            QVERIFY(QFile::link(target, db));
        else if (kind == QStringLiteral("wal link"))
            QVERIFY(QFile::link(target, db + QStringLiteral("-wal")));
        else
            QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version = 99")), QVariant());
        QVERIFY(!s.scan({{QStringLiteral("Bob"), QStringLiteral("10.0.0.1")}}));
        QVERIFY(!s.scan({{QStringLiteral("Bob"), QStringLiteral("10.0.0.1")}}));
        QVERIFY(s.store.search(QStringLiteral("Bob")).isEmpty());
        QCOMPARE(s.errLog().count(QStringLiteral("The players database cannot be used; Brimvale goes on without it")), 1);
        QVERIFY2(s.errLog().contains(said), qPrintable(s.errLog()));
        QVERIFY(!QFile::exists(target));
        if (kind == QStringLiteral("newer"))
            QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version")).toInt(), 99);
    }

    // Killed in the middle of its checks, the database opens again whole, with every check
    // that was committed before the kill.
    void survivesAKill()
    {
        QTemporaryDir dir;
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), dir.path()});
        QVERIFY(writer.waitForStarted());
        // Killed at some moment after the 40th commit, wherever the writer then is.
        const int wanted = 40 + int(QRandomGenerator::global()->bounded(40));
        int committed = 0;
        QByteArray pending;
        while (committed < wanted) {
            QVERIFY2(writer.state() == QProcess::Running || writer.bytesAvailable() > 0, "the writer stopped");
            if (!writer.canReadLine())
                QVERIFY(writer.waitForReadyRead(-1));
            while (writer.canReadLine()) {
                const QByteArray line = writer.readLine().trimmed();
                if (line.startsWith("committed "))
                    committed = line.mid(10).toInt();
            }
        }
        writer.kill();
        QVERIFY(writer.waitForFinished(-1));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        // Commits it reported after the last line read are there too, or not yet: at least
        // the ones read.
        const QString db = dir.path() + QStringLiteral("/players.db");
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QVERIFY2(scalar(db, QStringLiteral("SELECT COUNT(*) FROM samples")).toInt() >= committed,
                 qPrintable(QString::number(committed)));
        Store s(dir.path());
        QVERIFY(s.store.open());
        QCOMPARE(s.errLog(), QString());
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestPlayerStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerstore.moc"
