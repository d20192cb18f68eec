// A month of unattended running on simulated time: the checks are the timer's ticks with the
// clock moved on between them, the waits pass at once (TestEngine's simulated mode), and the
// server is the simulator, run in this process so that it answers inside the wait a request
// is sent in. Nothing sleeps.

#include "SimServer.h"
#include "TestEngine.h"
#include "SimText.h"
#include "Simulator.h"

#include "core/Latin1.h"
#include "core/TextFormats.h"
#include "log/LogRotation.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QUdpSocket>
#include <ctime>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

constexpr int Population = 64;
// Under AddressSanitizer a check costs many times as much and freed memory is held back, so
// resident memory tells nothing: there the run is eight days across the change to summer time.
#if defined(__SANITIZE_ADDRESS__)
#define MONTH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MONTH_SANITIZED 1
#endif
#endif
#ifdef MONTH_SANITIZED
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
const int Days = qEnvironmentVariableIsSet("BRIMVALE_MONTH_DAYS") ? qEnvironmentVariableIntValue("BRIMVALE_MONTH_DAYS")
                                                                  : Sanitized ? 8 : 30;
constexpr int IntervalSecs = 120; // a check every two minutes
constexpr int Hour = 3600 / IntervalSecs; // checks
constexpr int BanDays = 2;
const QString Voice = QStringLiteral("[Brimvale]");
// Central European time: summer time begins on the last Sunday of March, inside the month.
const char Zone[] = "CET-1CEST,M3.5.0,M10.5.0/3";
// Made once the zone is pinned (in main).
QDateTime start() { return QDateTime(QDate(2027, 3, Sanitized ? 24 : 14), QTime(0, 0, 30)); }

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

QString kickedFor(const QString &name, const QString &reason)
{
    return QStringLiteral("say ") + Voice + QStringLiteral(": Kicked ") + name + QStringLiteral(" for ") + reason + u'.';
}

// The working folder's files and their total size.
qint64 folderBytes(const QString &dir, int *files)
{
    qint64 bytes = 0;
    *files = 0;
    for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        bytes += it.fileInfo().size();
        ++*files;
    }
    return bytes;
}

// The entries of one server log file, without the frames (header and summary) it carries.
QStringList entriesOf(const QString &text)
{
    static const QString Sep(52, u'-');
    QStringList entries;
    for (const QString &chunk : text.split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts))
        if (!chunk.startsWith(Sep))
            entries << (chunk.startsWith(QStringLiteral("\r\n")) ? chunk.mid(2) : chunk);
    return entries;
}

struct Player
{
    QString name;
    QString ip;
    int since = 0; // the check when the player came in or took this name
    bool lagging = false;
    int spikedAt = -100;
};

struct Ban
{
    QString name;
    QString ip;
    QDateTime ends; // UTC
};

// One provoked kick at a time; the kick it must bring.
struct Episode
{
    enum Kind { TeamKill, HighPing, BannedName, ReturningBanned, EndedBanReturns };
    Kind kind;
    int slot = -1;
    QString name;
    QString ip;
    QStringList reasons; // any of these
    int deadline = 0;
};

class Month
{
public:
    Month(TestEngine &t, const QString &logDir) : m_t(t), m_logDir(logDir), m_random(20270314) {}

    bool startServer()
    {
        Simulator::Options options;
        options.port = m_port;
        options.password = "secret";
        options.commandLog = m_logDir + QStringLiteral("/commands%1.log").arg(m_servers);
        m_sim = std::make_unique<Simulator>(options);
        if (!m_sim->start())
            return false;
        m_port = m_sim->port();
        m_commands.close();
        m_commands.setFileName(options.commandLog);
        ++m_servers;
        return m_commands.open(QIODevice::ReadOnly) && ctl(QStringLiteral("map dm/mohdm1"));
    }
    quint16 port() const { return m_port; }

    bool populate()
    {
        while (int(m_live.size()) < Population - 8)
            if (join(fresh()) < 0)
                return false;
        return true;
    }

    // A server restart: every player drops, the server is gone for a few checks, then comes back
    // with the same players in new slots.
    void restartBegins()
    {
        m_sim.reset();
        ++m_restarts;
    }
    bool restartEnds()
    {
        if (!startServer())
            return false;
        std::map<int, Player> before;
        before.swap(m_live);
        for (const auto &[slot, p] : before)
            if (join(p.name, p.ip) < 0)
                return false;
        return true;
    }
    bool serverUp() const { return bool(m_sim); }

    void beforeCheck(int check)
    {
        m_check = check;
        if (!m_sim)
            return;
        churn();
        if (check % (6 * Hour) == 0) {
            ctl(check % (12 * Hour) == 0 ? QStringLiteral("map dm/mohdm1") : QStringLiteral("map obj/obj_team2"));
            ++m_mapChanges;
        }
        if (!m_episode && check >= m_nextEpisode)
            startEpisode();
    }

    void afterCheck()
    {
        examine();
        if (m_episode && m_check > m_episode->deadline) {
            if (m_episode->reasons.isEmpty()) {
                m_live[m_episode->slot].since = m_check; // spared, as it should be: an innocent now
                m_episode.reset();
            } else {
                problem(QStringLiteral("no kick of %1 (%2)").arg(m_episode->name, m_episode->reasons.join(u'/')));
                ctl(QStringLiteral("remove #%1").arg(m_episode->slot));
                m_live.erase(m_episode->slot);
                m_episode.reset();
            }
            m_nextEpisode = m_check + 10;
        }
        checkBans();
    }

    bool idle() const { return !m_episode; }

    // An admin's hand edit of banned.txt: a name added at the end, as a text editor saves it.
    void handEdit()
    {
        const QString name = QStringLiteral("Outlaw%1").arg(m_nextId++);
        QFile file(m_t.workFile(QStringLiteral("banned.txt")));
        if (file.open(QIODevice::Append))
            file.write(Latin1::toBytes(QStringLiteral("\r\n") + name));
        m_outlaws << name;
        ++m_handEdits;
    }

    QStringList problems() const { return m_problems; }
    const QStringList &kicks() const { return m_kicks; }
    const QStringList &kickLogLines() const { return m_kickLogLines; }
    int bansMade() const { return int(m_bans.size()); }
    int bansEnded() const { return m_bansEnded; }
    int restarts() const { return m_restarts; }
    int mapChanges() const { return m_mapChanges; }
    int handEdits() const { return m_handEdits; }
    int renames() const { return m_renames; }
    int joins() const { return m_joins; }
    int spikes() const { return m_spikes; }
    int spared() const { return m_spared; }

private:
    void problem(const QString &what)
    {
        qWarning().noquote() << "check" << m_check << m_t.clock.now().toString(Qt::ISODate) << what;
        m_problems << what;
    }

    bool ctl(const QString &line, QString *value = nullptr)
    {
        QByteArray answer;
        if (!m_sim || !m_sim->control(Latin1::toBytes(line), &answer)) {
            problem(QStringLiteral("simulator: ") + line + QStringLiteral(": ") + QString::fromLatin1(answer));
            return false;
        }
        if (value)
            *value = QString::fromLatin1(answer);
        return true;
    }

    QString fresh() { return QStringLiteral("Soldier%1").arg(m_nextId++); }
    QString freshIp()
    {
        const int n = m_nextIp++;
        return QStringLiteral("10.%1.%2.%3").arg(1 + n / 62500).arg((n / 250) % 250).arg(1 + n % 250);
    }
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }

    int join(const QString &name, const QString &ip = {})
    {
        Player p;
        p.name = name;
        p.ip = ip.isEmpty() ? freshIp() : ip;
        p.since = m_check;
        QString slot;
        if (!ctl(QStringLiteral("add %1 ping=%2 score=%3 ip=%4 port=12203")
                     .arg(QString::fromLatin1(SimText::quote(Latin1::toBytes(name))))
                     .arg(40 + m_random.bounded(160))
                     .arg(m_random.bounded(20))
                     .arg(p.ip),
                 &slot))
            return -1;
        m_live[slot.toInt()] = p;
        ++m_joins;
        return slot.toInt();
    }

    // The engine holds the player as he is: slot, name and address from a full status.
    bool known(int slot, const Player &p) const
    {
        const ServerState &server = m_t->server();
        for (int i = 1; i <= server.PlayerCount; ++i) {
            const PlayerRecord &row = server.Players[i];
            if (row.IP == p.ip && row.Name == p.name && row.ClientNum == QString::number(slot))
                return true;
        }
        return false;
    }

    int pickSettled()
    {
        QList<int> candidates;
        for (const auto &[slot, p] : m_live)
            if ((!m_episode || slot != m_episode->slot) && !p.lagging && m_check - p.since >= 3 && known(slot, p))
                candidates << slot;
        return candidates.isEmpty() ? -1 : candidates.at(m_random.bounded(int(candidates.size())));
    }

    bool banActive(const Ban &b) const { return m_t.clock.now().toUTC() < b.ends; }
    // One banned twice (back after his ban ended, and at it again) counts by his latest ban.
    std::vector<Ban> latestBans() const
    {
        std::map<QString, Ban> latest;
        for (const Ban &b : m_bans)
            latest[b.name] = b;
        std::vector<Ban> bans;
        for (const auto &[name, b] : latest)
            bans.push_back(b);
        return bans;
    }

    void startEpisode()
    {
        Episode e;
        e.kind = Episode::Kind(m_rotation++ % 5);
        e.deadline = m_check + 6;
        switch (e.kind) {
        case Episode::TeamKill:
            e.slot = pickSettled();
            if (e.slot < 0)
                return;
            e.reasons = QStringList{QStringLiteral("for TKing")};
            ctl(QStringLiteral("set #%1 score=-10").arg(e.slot));
            break;
        case Episode::HighPing:
            e.slot = pickSettled();
            if (e.slot < 0)
                return;
            e.reasons = QStringList{QStringLiteral("high ping")};
            ctl(QStringLiteral("set #%1 ping=900").arg(e.slot));
            m_live[e.slot].lagging = true;
            break;
        case Episode::BannedName:
            if (m_outlaws.isEmpty())
                return;
            e.reasons = QStringList{QStringLiteral("banned name")};
            e.slot = join(m_outlaws.takeFirst());
            break;
        case Episode::ReturningBanned:
        case Episode::EndedBanReturns: {
            // One banned for a team kill comes back from the same address, while the ban
            // holds or after it has ended.
            const bool active = e.kind == Episode::ReturningBanned;
            const std::vector<Ban> bans = latestBans();
            // The address may have been banned again since, with someone who took it over by a
            // rename: the name's ban and the address's latest must both hold, or both have ended.
            std::map<QString, QDateTime> addressEnds;
            for (const Ban &b : m_bans)
                addressEnds[b.ip] = b.ends;
            const QDateTime now = m_t.clock.now().toUTC();
            QList<int> candidates;
            for (int i = 0; i < int(bans.size()); ++i) {
                const Ban &b = bans[size_t(i)];
                if (banActive(b) == active && (now < addressEnds[b.ip]) == active && !inUse(b.name))
                    candidates << i;
            }
            if (candidates.isEmpty())
                return;
            const Ban &b = bans[size_t(candidates.at(m_random.bounded(int(candidates.size()))))];
            if (active)
                e.reasons = QStringList{QStringLiteral("banned name"), QStringLiteral("banned IP")};
            else
                ++m_spared;
            e.slot = join(b.name, b.ip);
            break;
        }
        }
        if (e.slot < 0)
            return;
        e.name = m_live[e.slot].name;
        e.ip = m_live[e.slot].ip;
        m_episode = e;
    }

    bool inUse(const QString &name) const
    {
        for (const auto &[slot, p] : m_live)
            if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // Innocent comings and goings; none of them may lead to a kick.
    void churn()
    {
        for (auto &[slot, p] : m_live) {
            if (p.lagging && !(m_episode && slot == m_episode->slot)) {
                ctl(QStringLiteral("set #%1 ping=%2").arg(slot).arg(40 + m_random.bounded(160)));
                p.lagging = false;
            }
        }
        if (int(m_live.size()) > Population - 4 || (int(m_live.size()) > 40 && chance(20))) {
            const int slot = pickSettled();
            if (slot >= 0) {
                ctl(QStringLiteral("remove #%1").arg(slot));
                m_live.erase(slot);
            }
        }
        if (int(m_live.size()) < Population - 1 && chance(22))
            join(fresh());
        if (chance(10)) {
            const int slot = pickSettled();
            if (slot >= 0) {
                m_live[slot].name = fresh();
                m_live[slot].since = m_check;
                ctl(QStringLiteral("rename #%1 %2").arg(slot).arg(m_live[slot].name));
                ++m_renames;
            }
        }
        // A spike of one check: one strike, forgotten at the next.
        if (chance(20)) {
            const int slot = pickSettled();
            if (slot >= 0 && m_check - m_live[slot].spikedAt >= 4) {
                ctl(QStringLiteral("set #%1 ping=900").arg(slot));
                m_live[slot].lagging = true;
                m_live[slot].spikedAt = m_check;
                ++m_spikes;
            }
        }
        if (chance(30)) {
            const int slot = pickSettled();
            if (slot >= 0)
                ctl(QStringLiteral("set #%1 score=%2").arg(slot).arg(m_random.bounded(30)));
        }
    }

    void examine()
    {
        QStringList fresh;
        while (m_commands.isOpen() && !m_commands.atEnd()) {
            QByteArray line = m_commands.readLine();
            if (!line.endsWith('\n')) {
                m_commands.seek(m_commands.pos() - line.size()); // the rest comes later
                break;
            }
            line.chop(1);
            fresh << QString::fromLatin1(line);
        }
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            const QString &cmd = fresh.at(i);
            if (cmd == QStringLiteral("status") || cmd == QStringLiteral("getStatus"))
                continue;
            const bool kick = cmd.startsWith(QStringLiteral("clientkick ")) || cmd.startsWith(QStringLiteral("kick \""));
            if (!kick) {
                if (i + 1 < fresh.size() && (fresh.at(i + 1).startsWith(QStringLiteral("clientkick "))
                                             || fresh.at(i + 1).startsWith(QStringLiteral("kick \""))))
                    continue; // the notice, looked at with its kick
                problem(QStringLiteral("unexpected command: ") + cmd);
                continue;
            }
            m_kicks << cmd;
            const QString notice = i > 0 ? fresh.at(i - 1) : QString();
            if (!m_episode || m_episode->reasons.isEmpty()) {
                problem(QStringLiteral("unprovoked kick: ") + notice + QStringLiteral(" / ") + cmd);
                continue;
            }
            const Episode &e = *m_episode;
            QString reason;
            for (const QString &r : e.reasons)
                if (notice == kickedFor(e.name, r))
                    reason = r;
            if (cmd != QStringLiteral("clientkick %1").arg(e.slot) || reason.isEmpty()) {
                problem(QStringLiteral("kick not the one provoked (%1 for %2): %3 / %4").arg(e.name, e.reasons.join(u'/'), notice, cmd));
                continue;
            }
            m_kickLogLines << QStringLiteral("Kicked ") + e.name + QStringLiteral(" [") + e.ip + QStringLiteral("] for ") + reason + u'.';
            if (e.kind == Episode::TeamKill)
                m_bans.push_back({e.name, e.ip, m_t.clock.now().toUTC().addDays(BanDays)});
            m_live.erase(e.slot); // a kick removes the player
            m_episode.reset();
            m_nextEpisode = m_check + 10 + m_random.bounded(10);
        }
    }

    // A timed ban holds in both lists until its end and is gone from them by the first check after.
    void checkBans()
    {
        const QString names = m_t.readWorkFile(QStringLiteral("banned.txt"));
        const QString addresses = m_t.readWorkFile(QStringLiteral("bannedIP.txt"));
        const QDateTime now = m_t.clock.now().toUTC();
        const auto listed = [](const QString &text, const QString &entry) {
            return text.split(QStringLiteral("\r\n")).contains(entry);
        };
        int ended = 0;
        // Each entry by its latest ban: one banned again from the same address, under a new name.
        std::map<QString, QDateTime> nameEnds, addressEnds;
        for (const Ban &b : m_bans) {
            nameEnds[b.name] = b.ends;
            addressEnds[b.ip] = b.ends;
        }
        const auto verify = [&](const std::map<QString, QDateTime> &ends, const QString &text) {
            for (const auto &[entry, end] : ends) {
                const bool inList = listed(text, entry);
                if (now < end && !inList)
                    problem(QStringLiteral("ban of %1 gone before %2").arg(entry, end.toString(Qt::ISODate)));
                if (now >= end.addSecs(IntervalSecs + 60) && inList)
                    problem(QStringLiteral("ban of %1 still listed after %2").arg(entry, end.toString(Qt::ISODate)));
            }
        };
        verify(nameEnds, names);
        verify(addressEnds, addresses);
        for (const Ban &b : m_bans)
            ended += now >= b.ends ? 1 : 0;
        m_bansEnded = ended;
    }

    TestEngine &m_t;
    QString m_logDir;
    QRandomGenerator m_random;
    std::unique_ptr<Simulator> m_sim;
    quint16 m_port = 0;
    int m_servers = 0;
    QFile m_commands;
    std::map<int, Player> m_live;
    std::optional<Episode> m_episode;
    std::vector<Ban> m_bans;
    QStringList m_outlaws;
    int m_check = 0;
    int m_nextEpisode = 5;
    int m_nextId = 0;
    int m_nextIp = 0;
    size_t m_rotation = 0;
    int m_bansEnded = 0;
    int m_restarts = 0;
    int m_mapChanges = 0;
    int m_handEdits = 0;
    int m_renames = 0;
    int m_joins = 0;
    int m_spikes = 0;
    int m_spared = 0;
    QStringList m_kicks;
    QStringList m_kickLogLines;
    QStringList m_problems;
};

} // namespace

class TestMonth : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void unattendedMonth()
    {
        QElapsedTimer took;
        took.start();
        const double rssStart = residentMiB();
        QTemporaryDir logs;
        TestEngine t(TestEngine::Time::Simulated);
        t.clock.set(start());
        Month month(t, logs.path());
        QVERIFY(month.startServer());

        Settings &s = t->settings();
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = month.port();
        t->transport().setServerPort(QString::number(month.port()));
        s.Pwd = QStringLiteral("secret");
        s.CommandDelay = 0.05;
        QVERIFY(t->transport().bind(0));
        s.CheckInt = IntervalSecs * 1000;
        s.StatusInterval = 1;
        s.KickTK = s.KickBanned = s.KickPing = true;
        s.QPort = s.Rate = s.NameCheck = s.KickImpersonators = s.KickTeleFrag = s.Warn = false;
        s.ForceKick = false;
        s.TKLimit = -5;
        s.MaxPing = 500;
        s.PingPasses = 3;
        s.SkipMap = false;
        s.Ban = true;
        s.BanFor = 10;
        s.BanType = 3;
        s.BanDuration = BanDays;
        s.TellPlayers = true;
        s.TellPause = 0;
        s.SaveLog = true;
        s.LogBrief = true;
        s.LogMaxKiB = 64;
        s.LogKeep = 1000;
        s.SaveHistory = true;
        s.SaveSettings = false;
        t.writeWorkFile(QStringLiteral("banned.txt"), "\r\nBannedName");
        t.writeWorkFile(QStringLiteral("bannedIP.txt"), "");
        t->lists().loadAll();
        t->serverLog().OpenServerLog();
        QVERIFY(month.populate());

        QStringList expectedChecks; // the stamped entry of every check since the last rotation, in order
        QStringList kickEntries;    // the kick entries of every log file, in order
        int checkEntries = 0;
        // The check entries of the files one rotation takes: exactly the checks since the last one.
        const auto takeEntries = [&](const QStringList &entries) {
            QStringList checksSeen;
            for (const QString &entry : entries) {
                if (entry.endsWith(QStringLiteral("]\r\nRunning a TK check.")))
                    checksSeen << entry;
                else if (entry.startsWith(QStringLiteral("Kicked ")))
                    kickEntries << entry;
            }
            checkEntries += int(checksSeen.size());
            const bool same = checksSeen == expectedChecks;
            expectedChecks.clear();
            return same;
        };
        // The entries of servlog.txt and its rotated files, oldest first; with remove, the files go.
        const auto logEntries = [&](bool remove) {
            QStringList entries;
            const QString log = t.workFile(QStringLiteral("servlog.txt"));
            int n = 1;
            while (QFile::exists(LogRotation::numbered(log, n)))
                ++n;
            for (int i = n - 1; i >= 0; --i) {
                const QString path = i == 0 ? log : LogRotation::numbered(log, i);
                entries << entriesOf(t.readWorkFile(QFileInfo(path).fileName()));
                if (remove)
                    QFile::remove(path);
            }
            return entries;
        };
        qint64 largestFolder = 0;
        int mostFiles = 0;
        const auto measureFolder = [&] {
            int files = 0;
            largestFolder = std::max(largestFolder, folderBytes(t.workDir(), &files));
            mostFiles = std::max(mostFiles, files);
        };
        // What a log rotator does each week: moves the logs away (here: reads and deletes them),
        // then sends SIGHUP.
        int weeksWrong = 0;
        const auto weeklyRotation = [&] {
            measureFolder();
            weeksWrong += takeEntries(logEntries(true)) ? 0 : 1;
            t->hangupReload().reopenLogsAndReloadLists();
        };

        const int checks = Days * 24 * 3600 / IntervalSecs;
        double rssDayOne = 0;
        int down = 0;
        for (int check = 1; check <= checks; ++check) {
            t.clock.advanceSecs(IntervalSecs);
            if (month.serverUp() && month.idle() && check % (67 * Hour + 1) == 0) {
                month.restartBegins();
                down = 3;
            } else if (down > 0 && --down == 0) {
                QVERIFY(month.restartEnds());
            }
            if (check % (25 * Hour) == 0)
                month.handEdit();
            if (check % (7 * 24 * Hour) == 0)
                weeklyRotation();
            month.beforeCheck(check);
            expectedChecks << u'[' + TextFormats::longTime(t.clock.now().time()) + QStringLiteral("]\r\nRunning a TK check.");
            t->check().timKickcheck_Timer();
            month.afterCheck();
            if (check == 24 * Hour)
                rssDayOne = residentMiB();
            if (!t.endedWith.isEmpty() || !t.dialogs.messages.isEmpty())
                break;
        }
        const double rssEnd = residentMiB();
        measureFolder();
        t->serverLog().CloseServerLog();

        // Every check's entry and every kick's once, in order, across the moved and the rotated files.
        weeksWrong += takeEntries(logEntries(false)) ? 0 : 1;
        // Every history line once: one per kick and per ban, each ended ban once.
        // history.txt rotates as the server log does; nothing removes its files here.
        QStringList history;
        {
            const QString path = t.workFile(History::FileName);
            int n = 1;
            while (QFile::exists(LogRotation::numbered(path, n)))
                ++n;
            for (int i = n - 1; i >= 0; --i)
                history << t.readWorkFile(QFileInfo(i == 0 ? path : LogRotation::numbered(path, i)).fileName())
                               .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        }
        int historyKicks = 0, historyBans = 0, historyEnded = 0;
        for (const QString &line : history) {
            HistoryEntry e;
            QVERIFY2(History::parse(line, &e), qPrintable(line));
            historyKicks += e.action == History::Kick;
            historyBans += e.action == History::Ban;
            historyEnded += e.action == History::BanExpired;
        }

        const int files = mostFiles;
        const QString figures =
            QStringLiteral("month: %1 days simulated, %2 checks, %3 kicks, %4 bans (%5 ended), %6 hand edits, %7 restarts, "
                           "%8 map changes, %9 joins, %10 renames, %11 lag spikes, %12 returns after a ban ended; "
                           "RSS %13 MiB at start, %14 MiB after a day, %15 MiB at the end; working folder at most %16 KiB "
                           "in %17 files; %18 s")
                .arg(Days)
                .arg(t->stats().checks)
                .arg(month.kicks().size())
                .arg(month.bansMade())
                .arg(month.bansEnded())
                .arg(month.handEdits())
                .arg(month.restarts())
                .arg(month.mapChanges())
                .arg(month.joins())
                .arg(month.renames())
                .arg(month.spikes())
                .arg(month.spared())
                .arg(rssStart, 0, 'f', 1)
                .arg(rssDayOne, 0, 'f', 1)
                .arg(rssEnd, 0, 'f', 1)
                .arg(largestFolder / 1024)
                .arg(files)
                .arg(took.elapsed() / 1000.0, 0, 'f', 1);
        qInfo().noquote() << figures;

        QCOMPARE(t.endedWith, QList<int>{});
        QCOMPARE(t.dialogs.messages, QStringList{});
        QVERIFY2(month.problems().isEmpty(), qPrintable(month.problems().mid(0, 20).join(u'\n')));
        QCOMPARE(t->stats().checks, checks);
        QCOMPARE(weeksWrong, 0);
        QCOMPARE(checkEntries, checks);
        QCOMPARE(kickEntries, month.kickLogLines());
        QCOMPARE(historyKicks, int(month.kicks().size()));
        QCOMPARE(historyBans, month.bansMade());
        QCOMPARE(QSet<QString>(history.begin(), history.end()).size(), history.size());
        // Every ban that ended, once: its name and its address each.
        QCOMPARE(historyEnded, 2 * month.bansEnded());
        // The month did what it set out to: kicks of every kind, bans that ended.
        QVERIFY2(month.kicks().size() >= 15 * Days && month.bansEnded() >= 5 * Days && month.spared() >= Days, qPrintable(figures));
        // Bounded: the working folder holds a week of logs at most beside players.db (the month's
        // names and samples, and a write-ahead log SQLite lets grow to about 4 MiB before it folds
        // it back), and nothing grows in memory after the first day.
        QVERIFY2(largestFolder < 12 * 1024 * 1024, qPrintable(figures));
        if (!Sanitized)
            QVERIFY2(rssEnd - rssDayOne < 8.0, qPrintable(figures));
    }
};

int main(int argc, char *argv[])
{
    // The month crosses the start of summer time in a zone of its own, whatever this machine's.
    qputenv("TZ", Zone);
    tzset();
    // Longer than QtTest's five minutes on a slow sanitizer build.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1800000");
    QCoreApplication app(argc, argv);
    TestMonth test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_month.moc"
