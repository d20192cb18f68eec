// The parse, the merge and the rules of a check against their plain reference (ReferenceCheck.h):
// two engines read the same random scan sequences, one through the real code, one through the
// reference, and after every scan the scan rows, the roster, the statistics, the queued
// commands, the history, the ban lists and the activity text must be the same, field by field.

#include "EchoedReply.h"
#include "ReferenceCheck.h"
#include "../state/StatusText.h"
#include "TestEngine.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace StatusText;

namespace {

// Names that collide exactly, by case, by blanks, by colour-free spelling, with the lists below.
const QStringList NamePool = {
    QStringLiteral("Alice"),   QStringLiteral("alice"),         QStringLiteral("ALICE"),
    QStringLiteral("Bob"),     QStringLiteral("  Bob  "),       QStringLiteral("Carl"),
    QStringLiteral("Carl"),    QStringLiteral("[Clan]Dan"),     QStringLiteral("[CLAN]dan"),
    QStringLiteral("xLAGx"),   QStringLiteral("laglaglag"),     QStringLiteral("UnnamedSoldier"),
    QStringLiteral("Unnamed Soldier"), QStringLiteral(""),      QStringLiteral("  "),
    QString::fromLatin1("\xc8ve"), QString::fromLatin1("\xe8ve"), QStringLiteral("Zed;"),
    QStringLiteral("Q\"uote"), QStringLiteral("Eve"),           QStringLiteral("A very long player name here"),
    QStringLiteral("----"),    QStringLiteral("Bad Word"),      QStringLiteral("Frank"),
};
// Plain, banned (one with a blank in its list line), immune, and one that is no address at all.
const QStringList AddressPool = {
    QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"),  QStringLiteral("10.0.0.3"),   QStringLiteral("10.0.0.9"),
    QStringLiteral("172.16.4.2"), QStringLiteral("10.2.0.1"), QStringLiteral("192.168.5.5"), QStringLiteral("bot"),
};
// Written byte for byte as banned.txt. It has an empty first line, a name padded with blanks, two
// entries that differ only by case and one Latin-1 byte, so both readers must trim, fold and keep
// duplicates alike. The escape ends after e8, because v is no hex digit.
const QByteArray BannedNames = "\r\nAlice\r\n  Bob  \r\nalice\r\n\xe8ve\r\nCarl\r\n";
// One address has a trailing blank, another stands twice, and the last line has no line end.
const QByteArray BannedAddresses = "10.0.0.9\r\n172.16.4.2 \r\n10.0.0.9";
// Entries overlap on purpose: AG is also part of lag when case is ignored, so one name such as
// laglaglag can meet more than one entry.
const QByteArray BadWords = "lag\r\nWORD\r\n \xc8V\r\nAG\r\n";

// The test's own model of a player, from which the replies are printed. A client who leaves stays
// in the list with here false, so he can come back later with the same name and address in a new
// slot.
struct Client
{
    int slot = 0;
    QString name;
    QString ip;
    int port = 12203;
    int qport = 1000;
    int rate = 25000;
    int score = 0;
    bool here = false;
};

// Spells out a record for the failure message. It must cover each field that same() compares: if
// same() finds a difference that is not printed here, the QCOMPARE on the rows sees equal text and
// passes. A time that is not set prints as a dash.
QString describe(const PlayerRecord &p)
{
    const auto t = [](const QDateTime &d) { return d.isValid() ? d.toString(Qt::ISODateWithMs) : QStringLiteral("-"); };
    return QStringList{p.ClientNum, p.Ping, u'[' + p.Name + u']', p.Score, p.IP, p.PlayerPort, p.PlayerQPort,
                       p.PlayerRate, p.LastMsg, QString::number(p.PingStrikes),
                       t(p.JoinTime), p.Status,
                       t(p.KickTime), t(p.NameTime), QString::number(p.KickWaitsForSlot), QString::number(p.NameUnique), QString::number(p.Matched),
                       QString::number(p.NeighbourIndex), QString::number(p.ScanIndex)}
        .join(u'|');
}

// The cheap comparison, made for each row after every scan without building strings. A field added
// here belongs in describe() too.
bool same(const PlayerRecord &a, const PlayerRecord &b)
{
    return a.ClientNum == b.ClientNum && a.Ping == b.Ping && a.Name == b.Name && a.Score == b.Score && a.IP == b.IP
        && a.PlayerPort == b.PlayerPort && a.PlayerQPort == b.PlayerQPort && a.PlayerRate == b.PlayerRate
        && a.LastMsg == b.LastMsg && a.PingStrikes == b.PingStrikes
        && a.JoinTime == b.JoinTime
        && a.Status == b.Status && a.KickTime == b.KickTime && a.NameTime == b.NameTime
        && a.KickWaitsForSlot == b.KickWaitsForSlot && a.NameUnique == b.NameUnique
        && a.Matched == b.Matched && a.NeighbourIndex == b.NeighbourIndex && a.ScanIndex == b.ScanIndex;
}

// Rows count from 1, so row 0 is not looked at, nor is anything past count. The sizes are not
// checked here: the caller must know that both sides hold count rows.
bool same(const std::vector<PlayerRecord> &a, const std::vector<PlayerRecord> &b, int count)
{
    for (int i = 1; i <= count; ++i)
        if (!same(a[size_t(i)], b[size_t(i)]))
            return false;
    return true;
}

QStringList rows(const std::vector<PlayerRecord> &records, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << describe(records[size_t(i)]);
    return out;
}

// As a list of strings, a failed QCOMPARE names the first index that differs and shows both
// values.
QStringList describe(const Stats &s)
{
    return {QString::number(s.pingkicks), QString::number(s.tkkicks), QString::number(s.bankicks),
            QString::number(s.banadds), QString::number(s.totalplayers), QString::number(s.players),
            QString::number(s.totalmaps), s.map, QString::number(s.checks), QString::number(s.avgping)};
}

// Reads the queue without taking anything out. The two flags and the pause follow the text, so a
// shown rcon command without a pause ends in |110.
QStringList queued(const CommandQueue &q)
{
    QStringList out;
    for (int i = 0; i < q.pending(); ++i) {
        const SrvCmd &c = q.entry(i);
        out << c.Cmd + u'|' + QString::number(c.bShowT) + QString::number(c.bRconCmd) + QString::number(c.intPause);
    }
    return out;
}


} // namespace

// Each scan goes through the same steps: print one reply, put it into both outputs, parse and
// merge it on each side, run the rules if it was merged, then compare. The real engine uses its
// own parser and check; for the other engine ReferenceCheck does that work on its state. Random
// numbers are drawn once and handed to both sides, so a difference can only come from the code
// under test or its reference.
class TestCheckReference : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEngine> real;
    std::unique_ptr<TestEngine> ref;
    // One generator feeds settings, clients and replies. An added or removed draw therefore
    // changes everything drawn after it.
    QRandomGenerator rng;
    // The highest row written in the current sequence. startSequence() blanks only the rows up to
    // here, which is enough as long as the number is never too low.
    int usedRows = 0;
    // True while the list files and the loaded lists are still those of startSequence(), so they
    // need not be written and loaded again.
    bool listsWritten = false;
    // The history lines each engine recorded since the last comparison, and its counts.
    QStringList realHistory;
    QStringList refHistory;

    // Gives 0 to n - 1, so chance(30) is true for the draws 0 to 29.
    int pick(int n) { return int(rng.bounded(quint32(n))); }
    bool chance(int percent) { return pick(100) < percent; }

    // The time is read when the world is made, so a new one is needed after each move of the
    // clock.
    ReferenceCheck::World world()
    {
        // The first star reaches the TestEngine behind the pointer, the second its Assembly.
        Assembly &e = **ref;
        return {e.server(), e.stats(), e.settings(), e.lists(), e.output(), e.kicks(), e.queue(), e.history(), ref->clock.now()};
    }

    // Both engines as new, on the same settings and lists.
    void startSequence(bool ban)
    {
        Settings s;
        s.KickTK = chance(50);
        s.KickBanned = chance(60);
        s.KickPing = chance(50);
        s.QPort = chance(30);
        s.Rate = chance(30);
        s.NameCheck = chance(60);
        s.KickImpersonators = chance(70);
        s.Ban = ban;
        s.BanType = 1 + pick(3);
        static const int banFor[] = {10, 1, 11, 1000, 100, 0};
        s.BanFor = banFor[pick(6)];
        s.TellPlayers = chance(50);
        s.SkipMap = chance(50);
        s.SaveLog = false;
        s.SaveHistory = false; // the entries are compared as they are recorded
        // Limits run from 100 to 999 while pingText() prints up to 1199, so pings fall on both
        // sides of any limit drawn.
        s.MaxPing = 100 + pick(900);
        s.PingPasses = 1 + pick(4);
        // Between 0 and -19. Scores start at 0 and sink by one a scan on average, see stir(), so
        // they can cross the limit in the middle of a sequence.
        s.TKLimit = -pick(20);
        // The lower bound is 0 to 1100 and the range 0 to 1000 wide, so it may be a single value.
        // Clients have qports from 0 to 1900 and can lie below, inside or above it.
        s.QPortMin = 100 * pick(12);
        s.QPortMax = s.QPortMin + 200 * pick(6);
        s.RateMin = 1000 * pick(6);
        s.RateMax = 20000 + 2500 * pick(5);
        s.TellPause = 0;
        for (TestEngine *t : {real.get(), ref.get()}) {
            Assembly &e = **t;
            // The one setting that differs: each engine reads and writes in its own work
            // directory.
            s.FileLoc = t->workDir();
            e.settings() = s;
            e.stats() = Stats();
            // Row 0 is blanked as well. Clearing only the used rows keeps thousands of short
            // sequences from paying for the full tables each time.
            for (int i = 0; i <= usedRows; ++i)
                e.server().Players[size_t(i)] = e.server().ScanPlayers[size_t(i)] = PlayerRecord();
            e.server().PlayerCount = e.server().ScanCount = 0;
            e.server().prevmap.clear();
            e.output().clear();
            e.queue().clear();
            if (!listsWritten) {
                t->writeWorkFile(QStringLiteral("banned.txt"), BannedNames);
                t->writeWorkFile(QStringLiteral("bannedIP.txt"), BannedAddresses);
                t->writeWorkFile(QStringLiteral("badnames.txt"), BadWords);
                t->writeWorkFile(QStringLiteral("immuneIP.txt"), "10.2.0.1\r\n");
                t->writeWorkFile(QStringLiteral("highping.txt"), "%name% lagged\r\nToo slow");
                t->writeWorkFile(QStringLiteral("servmsg.txt"), "");
                e.lists().loadAll();
            }
        }
        // A ban appends to the list files: the next sequence starts from the lists above again.
        listsWritten = !ban;
        usedRows = 0;
    }

    // The clients change between scans: some leave, join, rename or reconnect.
    void stir(QList<Client> &clients, int &nextSlot)
    {
        // One draw decides for each client. Of those present, 0 to 7 leave, 8 to 17 rename, 18 to
        // 23 change slot, 24 to 27 change port and the rest stay as they are. An absent client
        // returns on 0 to 39.
        for (Client &c : clients) {
            const int r = pick(100);
            if (!c.here) {
                if (r < 40) {
                    c.here = true;
                    // Slots wrap after 63, so in a roster of more than 64 clients several share a
                    // number.
                    c.slot = nextSlot++ % 64;
                }
            } else if (r < 8) {
                c.here = false;
            } else if (r < 18) {
                c.name = NamePool.at(pick(int(NamePool.size())));
            } else if (r < 24) {
                c.slot = nextSlot++ % 64; // a reconnect: another slot, the same address
            } else if (r < 28) {
                c.port = 12203 + pick(3); // another client behind the same address
            }
            // Adds -3 to 1, for absent clients too.
            c.score = c.score + pick(5) - 3;
        }
    }

    // A light reply turns this text into a number, so the words CNCT and ZMBI are kept to full
    // replies. There the draws 10 to 14 give 999; in a light reply 0 to 14 do.
    QString pingText(bool full)
    {
        const int r = pick(100);
        if (full && r < 5)
            return QStringLiteral("CNCT");
        if (full && r < 10)
            return QStringLiteral("ZMBI");
        if (r < 15)
            return QStringLiteral("999");
        return QString::number(pick(1200));
    }

    // One reply as it arrives, in the engines' output, and the command it answers.
    QString reply(const QList<Client> &clients, bool full, const QString &map)
    {
        QList<const Client *> order;
        for (const Client &c : clients)
            if (c.here)
                order << &c;
        // The other half keeps the list order, which no longer follows the slots once somebody has
        // reconnected. Clients with equal slots may come out in any order; that does no harm,
        // since both engines get the same text.
        if (chance(50))
            std::sort(order.begin(), order.end(), [](const Client *a, const Client *b) { return a->slot < b->slot; });
        QStringList lines;
        for (const Client *c : order) {
            if (full) {
                const QString address = c->ip == QStringLiteral("bot") ? c->ip : c->ip + u':' + QString::number(c->port);
                // Now and then a number wider than its column, as a real server prints it.
                const bool wide = chance(5);
                lines << fullRow(c->slot, wide ? c->score - 10000 : c->score, pingText(true), c->name,
                                 wide ? Q_INT64_C(4294966496) : pick(3000), address,
                                 c->qport, wide ? 100000 + c->rate : c->rate);
            } else {
                // A light line has only ping and name, so slot, address, qport and rate of the
                // client stay unknown to the reader of this reply.
                lines << lightLine(pingText(false).toInt(), c->name);
            }
            if (chance(2))
                lines << QStringLiteral("a short line");
        }
        if (!full)
            return getStatusReply(infoString(map), lines);
        // Now and then the empty table a server shows between maps.
        return statusReply(map, chance(3) ? QStringList() : lines);
    }

    // A failed QCOMPARE or QVERIFY2 leaves only this function. The caller has to ask
    // currentTestFailed() itself before it goes on.
    void compare(int sequence, int scan)
    {
        Assembly &a = **real;
        Assembly &b = **ref;
        const QByteArray where = "sequence " + QByteArray::number(sequence) + " scan " + QByteArray::number(scan);
        // QCOMPARE takes no message, so the place is printed on the way out, whichever comparison
        // returned early.
        const auto tell = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qWarning("differs at %s", where.constData());
        });
        // Must come before the rows: they are compared over the count of the real engine, which
        // has to hold for the other one too.
        QVERIFY2(a.server().ScanCount == b.server().ScanCount, where.constData());
        // Every field, spelt out only when they differ.
        if (!same(a.server().ScanPlayers, b.server().ScanPlayers, a.server().ScanCount))
            QCOMPARE(rows(a.server().ScanPlayers, a.server().ScanCount), rows(b.server().ScanPlayers, b.server().ScanCount));
        QVERIFY2(a.server().PlayerCount == b.server().PlayerCount, where.constData());
        if (!same(a.server().Players, b.server().Players, a.server().PlayerCount))
            QCOMPARE(rows(a.server().Players, a.server().PlayerCount), rows(b.server().Players, b.server().PlayerCount));
        QCOMPARE(a.server().prevmap, b.server().prevmap);
        QCOMPARE(describe(a.stats()), describe(b.stats()));
        QCOMPARE(queued(a.queue()), queued(b.queue()));
        QCOMPARE(realHistory, refHistory);
        QCOMPARE(a.history().countsText(), b.history().countsText());
        // Emptied so that the next comparison sees only the lines of its own scan.
        realHistory.clear();
        refHistory.clear();
        QCOMPARE(a.lists().BannedNames, b.lists().BannedNames);
        QCOMPARE(a.lists().BannedIPs, b.lists().BannedIPs);
        QVERIFY2(a.output().text() == b.output().text(), where.constData());
    }

    // The whole number in the full run (./test sets BRIMVALE_FULL_RUN), a tenth in the quick
    // stage; the same seed, so the quick sequences are the full run's first ones.
    static int sequences(int full)
    {
        // A tenth of 2000 is 200 and of 40 is 4; a number below 10 would still give one sequence.
        const int n = qEnvironmentVariableIsSet("BRIMVALE_FULL_RUN") ? full : std::max(1, full / 10);
        qInfo("%d sequences", n);
        return n;
    }

    void runSequences(int sequences, int minClients, int maxClients, int scans)
    {
        for (int sequence = 0; sequence < sequences; ++sequence) {
            startSequence(chance(25));
            QList<Client> clients(minClients + pick(maxClients - minClients + 1));
            int nextSlot = 0;
            for (Client &c : clients) {
                c.name = NamePool.at(pick(int(NamePool.size())));
                c.ip = AddressPool.at(pick(int(AddressPool.size())));
                c.port = 12203 + pick(2);
                c.qport = 100 * pick(20);
                c.rate = 1000 * pick(30);
                c.here = chance(70);
                // Absent clients use up a slot number too; stir() gives them a fresh one when they
                // join.
                c.slot = nextSlot++ % 64;
            }
            QString map = QStringLiteral("obj/obj_team1");
            for (int scan = 0; scan < scans; ++scan) {
                const bool full = chance(50);
                const QString cmd = full ? QStringLiteral("status") : QStringLiteral("getStatus");
                if (chance(10))
                    map = chance(50) ? QStringLiteral("obj/obj_team2") : QStringLiteral("dm/mohdm1");
                // Printed once, outside the loop over the engines: a second call would draw other
                // numbers and give another text.
                const QString text = reply(clients, full, map);
                // Mostly 0 to 5 seconds, at times up to 119, so that waiting times such as the one
                // after a name warning can run out between two scans.
                const qint64 secs = chance(20) ? pick(120) : pick(6);
                for (TestEngine *t : {real.get(), ref.get()}) {
                    t->clock.advanceSecs(secs);
                    send((**t).output(), cmd, t->clock.now().time());
                    receive((**t).output(), text);
                }
                const ScanResult r = takeEchoedStatusReply(real->engine->output(), real->engine->parser(), cmd);
                ReferenceCheck::World w = world();
                const ScanResult expected = ReferenceCheck::GetScores(w, cmd);
                QCOMPARE(r, expected);
                // Kept as a maximum over the sequence, because a later scan may be shorter and
                // leave old rows behind it. The roster count of the reference is not needed:
                // compare() demands that it equals the real one.
                usedRows = std::max({usedRows, real->engine->server().ScanCount, ref->engine->server().ScanCount,
                                     real->engine->server().PlayerCount});
                // The results are equal by now, so one test decides for both engines. After any
                // other result the rules run on neither.
                if (r == ScanResult::Merged) {
                    real->engine->check().runRules();
                    ReferenceCheck::runRules(w);
                }
                compare(sequence, scan);
                if (QTest::currentTestFailed())
                    return;
                // Nothing sends the commands here, so they are dropped; otherwise the next
                // comparison would count them again.
                real->engine->queue().clear();
                ref->engine->queue().clear();
                stir(clients, nextSlot);
            }
        }
    }

private slots:
    void init()
    {
        // QtTest calls init() before each test function, so both start from the same seed and
        // neither depends on whether the other ran.
        rng.seed(20);
        real = std::make_unique<TestEngine>();
        ref = std::make_unique<TestEngine>();
        // Two minutes before midnight. The clock is not set back between sequences, so the date
        // changes early in the run.
        const QDateTime start(QDate(2026, 12, 18), QTime(23, 58, 0));
        real->clock.set(start);
        ref->clock.set(start);
        // Makes the first startSequence() blank every row, up to and including MaxPlayers.
        usedRows = ServerState::MaxPlayers;
        listsWritten = false;
        realHistory.clear();
        refHistory.clear();
        // The engines are new for each test function, so the connections have to be made again;
        // the old ones end with the old engines.
        connect(&real->engine->history(), &History::recorded, this,
                [this](const HistoryEntry &e) { realHistory << History::line(e); });
        connect(&ref->engine->history(), &History::recorded, this,
                [this](const HistoryEntry &e) { refHistory << History::line(e); });
    }
    void cleanup()
    {
        // Asked before the reset, while the engines and the work directory can still be reached.
        QVERIFY(real->endedWith.isEmpty() && ref->endedWith.isEmpty());
        QVERIFY(!QFile::exists(real->workFile(QStringLiteral("ErrLog.txt"))));
        real.reset();
        ref.reset();
    }

    // A handful of clients: shared names, light rows, reconnects and kicks carried scan to scan.
    void smallRosters() { runSequences(sequences(2000), 1, 12, 10); }

    // Crowded servers, where a pairwise step would hide in the size.
    void largeRosters() { runSequences(sequences(40), 60, 300, 6); }
};

QTEST_GUILESS_MAIN(TestCheckReference)
#include "tst_checkreference.moc"
