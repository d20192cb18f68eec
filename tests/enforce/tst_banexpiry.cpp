#include "EnforceFixture.h"

#include "enforce/BanExpiry.h"

#include "Files.h"

#include <QDir>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace EnforceFixture;

namespace {

const QString Names = QStringLiteral("banned.txt");
const QString Addresses = QStringLiteral("bannedIP.txt");
const QString Side = QStringLiteral("banexpiry.txt");

QDateTime utc(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

} // namespace

class TestBanExpiry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // One line out of a list's bytes: the line and one break, so both the shape the system writes
    // (a break before each entry) and a hand-written file keep theirs.
    void removeLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("left");
        QTest::addRow("appended, last") << QByteArray("\r\nAnn\r\nBob") << 2 << QByteArray("\r\nAnn");
        QTest::addRow("appended, first entry") << QByteArray("\r\nAnn\r\nBob") << 1 << QByteArray("\r\nBob");
        QTest::addRow("appended, only entry") << QByteArray("\r\nBob") << 1 << QByteArray();
        QTest::addRow("by hand, first line") << QByteArray("Ann\r\nBob\r\n") << 0 << QByteArray("Bob\r\n");
        QTest::addRow("by hand, last line") << QByteArray("Ann\r\nBob\r\n") << 1 << QByteArray("Ann\r\n");
        QTest::addRow("lone LF and a CR kept inside") << QByteArray("A\r\x00B\nBob\nC") << 1 << QByteArray("A\r\x00B\nC");
        QTest::addRow("only line, no break") << QByteArray("Bob") << 0 << QByteArray();
        QTest::addRow("past the end") << QByteArray("Bob") << 1 << QByteArray("Bob");
    }
    void removeLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, index);
        QFETCH(QByteArray, left);
        QCOMPARE(BanExpiry::removeLine(bytes, index), left);
    }

    // What a side-file line must hold to count; everything else is skipped with its reason.
    void parseLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QDateTime>("expiry");
        QTest::addColumn<QString>("entry"); // or the reason
        QTest::addRow("as written") << QStringLiteral("2026-12-19T12:00:00Z\tbanned.txt\t Bob ") << true
                                    << utc("2026-12-19T12:00:00Z") << QStringLiteral(" Bob ");
        QTest::addRow("an offset is taken to UTC") << QStringLiteral("2026-12-19T14:00:00+02:00\tbanned.txt\tBob")
                                                   << true << utc("2026-12-19T12:00:00Z") << QStringLiteral("Bob");
        QTest::addRow("a tab inside the name") << QStringLiteral("2026-12-19T12:00:00Z\tbanned.txt\tB\tob") << true
                                               << utc("2026-12-19T12:00:00Z") << QStringLiteral("B\tob");
        QTest::addRow("address trimmed") << QStringLiteral("2026-12-19T12:00:00Z\tbannedIP.txt\t 10.0.0.7 ") << true
                                         << utc("2026-12-19T12:00:00Z") << QStringLiteral("10.0.0.7");
        QTest::addRow("local time") << QStringLiteral("2026-12-19T12:00:00\tbanned.txt\tBob") << false << QDateTime()
                                    << QStringLiteral("the end \"2026-12-19T12:00:00\" is not a date and time in UTC (ISO 8601)");
        QTest::addRow("not a date") << QStringLiteral("tomorrow\tbanned.txt\tBob") << false << QDateTime()
                                    << QStringLiteral("the end \"tomorrow\" is not a date and time in UTC (ISO 8601)");
        QTest::addRow("no such day") << QStringLiteral("2026-02-30T12:00:00Z\tbanned.txt\tBob") << false << QDateTime()
                                     << QStringLiteral("the end \"2026-02-30T12:00:00Z\" is not a date and time in UTC (ISO 8601)");
        QTest::addRow("unknown list") << QStringLiteral("2026-12-19T12:00:00Z\tbadnames.txt\tBob") << false << QDateTime()
                                      << QStringLiteral("unknown list \"badnames.txt\"");
        QTest::addRow("one tab") << QStringLiteral("2026-12-19T12:00:00Z\tbanned.txt") << false << QDateTime()
                                 << QStringLiteral("not an end, a list and an entry separated by tabs");
        QTest::addRow("blank entry") << QStringLiteral("2026-12-19T12:00:00Z\tbanned.txt\t   ") << false << QDateTime()
                                     << QStringLiteral("no entry");
    }
    void parseLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, valid);
        QFETCH(QDateTime, expiry);
        QFETCH(QString, entry);
        BanExpiry::Record r;
        QString why;
        QCOMPARE(BanExpiry::parseLine(line, &r, &why), valid);
        if (!valid) {
            QCOMPARE(why, entry);
            return;
        }
        QCOMPARE(r.expiry, expiry);
        QCOMPARE(r.expiry.timeSpec(), Qt::UTC);
        QCOMPARE(r.entry, entry);
        QVERIFY(BanExpiry::parseLine(BanExpiry::formatLine(r), &r, &why));
        QCOMPARE(r.entry, entry);
    }

    // A ban's end is its time plus the days, in UTC to the second; 0, less, or an end beyond
    // what the file can hold record nothing.
    void record_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("side");
        QTest::addRow("one day") << 1 << QStringLiteral("2026-12-19T10:00:05Z\tbanned.txt\tBob\r\n");
        QTest::addRow("thirty days") << 30 << QStringLiteral("2027-01-17T10:00:05Z\tbanned.txt\tBob\r\n");
        QTest::addRow("for ever") << 0 << QString();
        QTest::addRow("less than nothing") << -3 << QString();
        QTest::addRow("past the year 9999") << 3000000 << QString();
    }
    void record()
    {
        QFETCH(int, days);
        QFETCH(QString, side);
        TestEngine t;
        // Local time two hours ahead of UTC, with a fraction of a second.
        const QDateTime ban(QDate(2026, 12, 18), QTime(12, 0, 5, 750), QTimeZone(2 * 3600));
        t->banExpiry().record(Names, QStringLiteral("Bob"), ban, days);
        QCOMPARE(t.readWorkFile(Side), side);
    }

    // A ban the admin makes from the grid, name and address, ends for both.
    void banFromTheGridRecordsBoth()
    {
        TestEngine t;
        t->settings().BanType = 3;
        t->settings().BanDuration = 2;
        setRoster(t, {player(t, QStringLiteral("3"), QStringLiteral("Bob"), QStringLiteral("10.0.0.7"))});
        t->bans().Ban(1, KickReason::AdminBan, true);
        const QString end = t.clock.now().toUTC().addDays(2).toString(Qt::ISODate);
        QCOMPARE(t.readWorkFile(Side), end + QStringLiteral("\tbanned.txt\tBob\r\n") + end
                                           + QStringLiteral("\tbannedIP.txt\t10.0.0.7\r\n"));
        QCOMPARE(t.readWorkFile(Names), QStringLiteral("\r\nBob"));
    }

    // A one-day ban made a second before midnight holds through the next midnight and ends a day
    // to the second after it was made; a change of the clock's zone (daylight saving ending) moves
    // the end by no second.
    void endsADayLater_data()
    {
        QTest::addColumn<QDateTime>("ban");
        QTest::addColumn<QDateTime>("check");
        QTest::addColumn<bool>("lifted");
        const QDateTime ban(QDate(2026, 12, 18), QTime(23, 59, 59));
        QTest::addRow("just after midnight") << ban << ban.addSecs(2) << false;
        QTest::addRow("the next midnight") << ban << ban.addDays(1).addSecs(-5) << false;
        QTest::addRow("a second short") << ban << ban.addDays(1).addSecs(-1) << false;
        QTest::addRow("to the second") << ban << ban.addDays(1) << true;
        QTest::addRow("two days on") << ban << ban.addDays(2) << true;
        const QDateTime summer(QDate(2026, 10, 24), QTime(12, 0, 0), QTimeZone(2 * 3600));
        QTest::addRow("an hour less on the wall after the change")
            << summer << QDateTime(QDate(2026, 10, 25), QTime(11, 0, 0), QTimeZone(3600)) << true;
        QTest::addRow("the wall time a day on is an hour late")
            << summer << QDateTime(QDate(2026, 10, 25), QTime(10, 59, 59), QTimeZone(3600)) << false;
    }
    void endsADayLater()
    {
        QFETCH(QDateTime, ban);
        QFETCH(QDateTime, check);
        QFETCH(bool, lifted);
        TestEngine t;
        writeList(t, Names, "\r\nBob");
        t->banExpiry().record(Names, QStringLiteral("Bob"), ban, 1);
        t->banExpiry().expire(check);
        QCOMPARE(t.readWorkFile(Names), lifted ? QString() : QStringLiteral("\r\nBob"));
        QCOMPARE(t->lists().BannedNames, lifted ? QStringList() : QStringList{QStringLiteral("Bob")});
        QCOMPARE(t.readWorkFile(Side).isEmpty(), lifted);
    }

    // What an ended line does to its list: it takes one copy of its entry away, unless the admin
    // took it away already; copies the side file does not account for are for ever.
    void liftsAsTheAdminLeftIt_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("side");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("sideAfter");
        QTest::addColumn<QStringList>("log");
        // An hour before the engine's clock, and a week after that, in whatever zone this runs.
        const QDateTime now = ManualClock().now().toUTC();
        const QByteArray due = now.addSecs(-3600).toString(Qt::ISODate).toLatin1() + '\t';
        const QByteArray later = now.addDays(7).addSecs(-3600).toString(Qt::ISODate).toLatin1() + '\t';
        const QStringList bobExpired{QStringLiteral("Ban on Bob expired")};
        QTest::addRow("one timed copy") << Names << QByteArray("\r\nAnn\r\nBob\r\nCid") << due + "banned.txt\tBob\r\n"
                                        << QByteArray("\r\nAnn\r\nCid") << QByteArray() << bobExpired;
        // An entry not on the list keeps its line (the next start-up tells it is gone): a list
        // read at a bad moment never turns a timed ban into a permanent one.
        QTest::addRow("removed by hand") << Names << QByteArray("\r\nAnn") << due + "banned.txt\tBob\r\n"
                                         << QByteArray("\r\nAnn") << due + "banned.txt\tBob\r\n" << QStringList();
        QTest::addRow("case changed by hand is the admin's own")
            << Names << QByteArray("\r\nbob") << due + "banned.txt\tBob\r\n" << QByteArray("\r\nbob")
            << due + "banned.txt\tBob\r\n" << QStringList();
        QTest::addRow("listed for ever as well: one copy goes")
            << Names << QByteArray("Bob\r\nAnn\r\nBob") << due + "banned.txt\tBob\r\n" << QByteArray("Bob\r\nAnn")
            << QByteArray() << bobExpired;
        QTest::addRow("two lines, one copy left: the later end stands")
            << Names << QByteArray("\r\nBob") << due + "banned.txt\tBob\r\n" + later + "banned.txt\tBob\r\n"
            << QByteArray("\r\nBob") << later + "banned.txt\tBob\r\n" << QStringList();
        QTest::addRow("two lines, two copies") << Names << QByteArray("\r\nBob\r\nBob")
                                               << due + "banned.txt\tBob\r\n" + later + "banned.txt\tBob\r\n"
                                               << QByteArray("\r\nBob") << later + "banned.txt\tBob\r\n" << bobExpired;
        QTest::addRow("address with blanks around")
            << Addresses << QByteArray("10.0.0.1\r\n  10.0.0.7  \r\n") << due + "bannedIP.txt\t10.0.0.7\r\n"
            << QByteArray("10.0.0.1\r\n") << QByteArray() << QStringList{QStringLiteral("Ban on 10.0.0.7 expired")};
        QTest::addRow("a name kept whole, blanks and all")
            << Names << QByteArray("\r\n Bob \r\nBob") << due + "banned.txt\t Bob \r\n" << QByteArray("\r\nBob")
            << QByteArray() << QStringList{QStringLiteral("Ban on  Bob  expired")};
        QTest::addRow("a bad line stays as written")
            << Names << QByteArray("\r\nBob") << "junk\r\n" + due + "banned.txt\tBob\r\n" << QByteArray()
            << QByteArray("junk\r\n") << bobExpired;
    }
    void liftsAsTheAdminLeftIt()
    {
        QFETCH(QString, list);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, side);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, sideAfter);
        QFETCH(QStringList, log);
        TestEngine t;
        writeList(t, list, before);
        t.writeWorkFile(Side, side);
        openLog(t);
        QSignalSpy expired(&t->banExpiry(), &BanExpiry::banExpired);
        t->banExpiry().expire(t.clock.now());
        QCOMPARE(t.readWorkFile(list), QString::fromLatin1(after));
        QCOMPARE(t.readWorkFile(Side), QString::fromLatin1(sideAfter));
        QCOMPARE(serverLog(t), log);
        QCOMPARE(expired.size(), log.size());
        QStringList entries; // the list as a load from the file left holds it
        for (const QString &line : ListFiles::splitLines(after)) {
            if (!BanExpiry::entryOf(list, line).isEmpty())
                entries << BanExpiry::entryOf(list, line);
        }
        QCOMPARE(list == Names ? t->lists().BannedNames : t->lists().BannedIPs, entries);
        t->banExpiry().expire(t.clock.now());
        QCOMPARE(serverLog(t), log);
    }

    // A side file that cannot be trusted lifts nothing and ends nothing: each bad line is told
    // once at start-up and kept; a line whose entry has left its list goes.
    void badSideFileAtStart()
    {
        TestEngine t;
        writeList(t, Names, "\r\nBob\r\nEve");
        t.writeWorkFile(Side, "2026-12-18T11:00:00\tbanned.txt\tBob\r\n"
                              "\r\n"
                              "2026-12-18T11:00:00Z\tbanned.txt\r\n"
                              "2026-12-18T11:00:00Z\tserver.cfg\tBob\r\n"
                              "2026-12-18T11:00:00Z\tbanned.txt\tGone\r\n"
                              "2027-01-01T00:00:00Z\tbanned.txt\tEve\r\n");
        openLog(t);
        t->banExpiry().load(t.clock.now());
        const QString skipped = QStringLiteral("Skipped line %1 of banexpiry.txt: ");
        QCOMPARE(serverLog(t),
                 (QStringList{skipped.arg(1) + "the end \"2026-12-18T11:00:00\" is not a date and time in UTC (ISO 8601)",
                              skipped.arg(3) + "not an end, a list and an entry separated by tabs",
                              skipped.arg(4) + "unknown list \"server.cfg\"",
                              skipped.arg(5) + "Gone is no longer on banned.txt"}));
        QCOMPARE(t.readWorkFile(Names), QStringLiteral("\r\nBob\r\nEve"));
        QCOMPARE(t.readWorkFile(Side), QStringLiteral("2026-12-18T11:00:00\tbanned.txt\tBob\r\n"
                                                      "2026-12-18T11:00:00Z\tbanned.txt\r\n"
                                                      "2026-12-18T11:00:00Z\tserver.cfg\tBob\r\n"
                                                      "2027-01-01T00:00:00Z\tbanned.txt\tEve\r\n"));
        QVERIFY(t.endedWith.isEmpty());
        QVERIFY(t.dialogs.messages.isEmpty());
    }

    // A side file that cannot be read lifts nothing, and says so once.
    void unreadableSideFile()
    {
        TestEngine t;
        writeList(t, Names, "\r\nBob");
        QVERIFY(QDir(t.workDir()).mkdir(Side));
        openLog(t);
        t->banExpiry().expire(t.clock.now());
        t->banExpiry().expire(t.clock.now());
        QCOMPARE(t.readWorkFile(Names), QStringLiteral("\r\nBob"));
        QCOMPARE(serverLog(t), QStringList{QStringLiteral("Error: Could not read banexpiry.txt: no ban expires")});
        QVERIFY(t.endedWith.isEmpty());
    }

    // A ban that ended while Brimvale was stopped goes at the next start, before any check.
    void endedWhileStopped()
    {
        TestEngine before;
        writeList(before, Names, "\r\nAnn");
        setRoster(before, {player(before, QStringLiteral("3"), QStringLiteral("Bob"), QStringLiteral("10.0.0.7"))});
        before->settings().BanType = 2;
        before->settings().BanDuration = 1;
        before->bans().Ban(1, KickReason::AdminBan, true);
        QCOMPARE(before.readWorkFile(Names), QStringLiteral("\r\nAnn\r\nBob"));

        TestEngine after;
        after->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        after->settings().FileLoc = before.workDir();
        after->settings().LocalPort = 0;
        after->settings().SaveLog = true;
        after->lists().loadAll();
        QCOMPARE(after->lists().BannedNames, (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
        after.clock.set(before.clock.now().addDays(3));
        after->windowLoad().Form_Load();
        QCOMPARE(before.readWorkFile(Names), QStringLiteral("\r\nAnn"));
        QCOMPARE(after->lists().BannedNames, QStringList{QStringLiteral("Ann")});
        QCOMPARE(before.readWorkFile(Side), QString());
        QVERIFY(before.readWorkFile(QStringLiteral("servlog.txt")).contains(QStringLiteral("\r\nBan on Bob expired\r\n")));
        QVERIFY(after.endedWith.isEmpty());
    }

    // Saving a list in the editor drops the lines of copies it no longer holds, those ending
    // first; a copy added by hand is for ever.
    void listEdited_data()
    {
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QByteArray>("sideAfter");
        const QByteArray first = "2027-01-01T00:00:00Z\tbanned.txt\tBob\r\n";
        const QByteArray second = "2027-02-01T00:00:00Z\tbanned.txt\tBob\r\n";
        const QByteArray eve = "2027-01-15T00:00:00Z\tbannedIP.txt\t10.0.0.5\r\n";
        QTest::addRow("left alone") << QByteArray("Bob\r\nBob\r\n") << first + eve + second;
        QTest::addRow("one copy removed") << QByteArray("Bob\r\n") << eve + second;
        QTest::addRow("both removed") << QByteArray("Ann\r\n") << eve;
        QTest::addRow("one added by hand") << QByteArray("Bob\r\nBob\r\nBob\r\n") << first + eve + second;
    }
    void listEdited()
    {
        QFETCH(QByteArray, saved);
        QFETCH(QByteArray, sideAfter);
        TestEngine t;
        t.writeWorkFile(Side, "2027-01-01T00:00:00Z\tbanned.txt\tBob\r\n"
                              "2027-01-15T00:00:00Z\tbannedIP.txt\t10.0.0.5\r\n"
                              "2027-02-01T00:00:00Z\tbanned.txt\tBob\r\n");
        t.writeWorkFile(Addresses, "10.0.0.5");
        writeList(t, Names, saved); // the editor's save reloads the list
        t->banExpiry().listEdited(Names);
        QCOMPARE(t.readWorkFile(Side), QString::fromLatin1(sideAfter));
    }

    // The editor's line for an entry: when its ban ends, in local time (New York's, pinned, where
    // these instants in UTC fall on the evening before, in winter and in summer time).
    void describe()
    {
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "EST5EDT,M3.2.0,M11.1.0");
        tzset();
        const auto restore = qScopeGuard([zone] {
            if (zone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zone);
            tzset();
        });
        const QList<BanExpiry::Record> records{{utc("2027-01-01T00:00:00Z"), Names, QStringLiteral("Bob")},
                                               {utc("2027-07-01T00:00:00Z"), Names, QStringLiteral("Bob")}};
        QCOMPARE(BanExpiry::describe(QStringLiteral("Bob"), 2, records), QStringLiteral("Ban ends on 30 Jun 2027 at 20:00:00"));
        QCOMPARE(BanExpiry::describe(QStringLiteral("Bob"), 3, records),
                 QStringLiteral("Listed for ever as well; a timed copy ends on 31 Dec 2026 at 19:00:00"));
        QCOMPARE(BanExpiry::describe(QStringLiteral("Ann"), 1, records), QString());
    }

    // An editor's save stalled half-way through a long list when Bob's ban ends: nothing is
    // lifted from the half and nothing rewritten; his line waits. The reload waits as well until
    // the file holds still across a whole check; then the ban ends and every other entry stays.
    void expiryDuringAStalledRewrite()
    {
        TestEngine t;
        QByteArray whole;
        for (int i = 0; i < 100000; ++i)
            whole += "\r\nPlayer" + QByteArray::number(i);
        whole += "\r\nBob";
        writeList(t, Names, whole);
        const QByteArray line = "2026-12-18T11:00:00Z\tbanned.txt\tBob\r\n";
        t.writeWorkFile(Side, line);
        // Half of it, cut inside a name: "Player4" of "Player49999".
        const QByteArray half = whole.left(whole.indexOf("\r\nPlayer49999") + 9);
        t.writeWorkFile(Names, half);
        const auto check = [&] {
            t->banExpiry().expire(t.clock.now());
            t->lists().lookForChanges();
            t->lists().reloadChangedLists();
        };
        check();
        QCOMPARE(t.readWorkFile(Names).toLatin1(), half);
        QCOMPARE(t.readWorkFile(Side).toLatin1(), line);
        QCOMPARE(t->lists().BannedNames.size(), 100001); // the half is not read
        // The editor finishes before the next check; the list is read once it held still from
        // one check to the next, and the ban ends at the check after.
        t.writeWorkFile(Names, whole);
        check();
        QCOMPARE(t->lists().BannedNames.size(), 100001);
        QCOMPARE(t.readWorkFile(Side).toLatin1(), line);
        check();
        QCOMPARE(t.readWorkFile(Side).toLatin1(), line);
        check();
        QCOMPARE(t.readWorkFile(Names).toLatin1(), whole.left(whole.size() - 5));
        QCOMPARE(t.readWorkFile(Side), QString());
        QCOMPARE(t->lists().BannedNames.size(), 100000);
    }

    // A script appends bans (under flock, as the README shows) while the checks lift ended ones
    // from a long list: every appended line is there at the end, every ended ban is gone.
    void expiryDuringAStreamOfAppends()
    {
        TestEngine t;
        QByteArray list;
        for (int i = 0; i < 100000; ++i)
            list += "\r\nPlayer" + QByteArray::number(i);
        for (int i = 0; i < 50; ++i)
            list += "\r\nGone" + QByteArray::number(i);
        writeList(t, Names, list);
        const QString path = t.workFile(Names);
        const QByteArray name = QFile::encodeName(path);
        constexpr int Appends = 3000;
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            for (int i = 0; i < Appends; ++i) {
                const int lock = ::open(name.constData(), O_RDONLY);
                ::flock(lock, LOCK_EX);
                const int fd = ::open(name.constData(), O_WRONLY | O_APPEND);
                const QByteArray entry = "\r\nNew" + QByteArray::number(i);
                const bool ok = fd >= 0 && ::write(fd, entry.constData(), size_t(entry.size())) == entry.size();
                ::close(fd);
                ::close(lock);
                if (!ok)
                    _exit(1);
                ::usleep(300); // a stream, not a burst: it spans many rewrites
            }
            _exit(0);
        }
        int status = 0;
        bool running = true;
        // One ended ban at a time, each rewrite racing the appends; a list caught changing
        // waits for the next round, as for the next check.
        for (int i = 0; i < 50; ++i) {
            t.writeWorkFile(Side, "2026-12-18T11:00:00Z\tbanned.txt\tGone" + QByteArray::number(i) + "\r\n");
            while (!t.readWorkFile(Side).isEmpty()) {
                t->lists().loadBannedNames();
                t->banExpiry().expire(t.clock.now());
                if (running && waitpid(child, &status, WNOHANG) == child)
                    running = false;
            }
        }
        if (running)
            QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const QStringList lines = ListFiles::splitLines(Files::readBytes(path));
        QSet<QString> seen;
        for (const QString &l : lines)
            seen.insert(l);
        for (int i = 0; i < Appends; ++i)
            QVERIFY2(seen.contains(QStringLiteral("New%1").arg(i)), qPrintable(QStringLiteral("New%1 lost").arg(i)));
        QCOMPARE(lines.filter(QStringLiteral("New")).size(), Appends);
        QCOMPARE(lines.filter(QStringLiteral("Player")).size(), 100000);
        QCOMPARE(lines.filter(QStringLiteral("Gone")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestBanExpiry)
#include "tst_banexpiry.moc"
