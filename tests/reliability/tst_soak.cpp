/*
 * Runs the engine on its real check timer against a simulated game server and holds its kicks,
 * bans and memory use against what a scripted crowd of players provoked. After a tick the scenario
 * reads the commands received since the last one, matches a kick to the one open episode, lets
 * innocent players come and go, and then opens the next episode. Settings and lists must be in
 * place before the timer starts, and the last commands are read after the shutdown. Problems are
 * collected on the way and judged at the end, so the run goes on past the first one.
 */
#include "SimServer.h"
#include "TestEngine.h"

#include "core/Latin1.h"

#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

constexpr int Population = 64;
const QString Voice = QStringLiteral("[Brimvale]");
// Entries carry their line break in front, the same form appended() builds. The name must stay the
// one the BannedName episode joins under.
const QByteArray InitialNames("\r\nBannedName");
// The address the BannedIP episode joins from. freshIp() would reach it only after 15,562,500
// addresses, so no innocent player gets it by chance.
const QByteArray InitialAddresses("\r\n10.250.0.1");

// Takes the resident set from /proc and returns 0 when there is no reading, the same value the
// sampler takes for "not measured yet".
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field counts resident pages, not bytes: 25600 pages of 4096 bytes come to 100
    // MiB.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The reason goes in as it stands. "for TKing" already begins with "for", so the expected text is
// "Kicked Soldier5 for for TKing."; examine() compares the whole line.
QString kickedFor(const QString &name, const QString &reason)
{
    return QStringLiteral("say ") + Voice + QStringLiteral(": Kicked ") + name + QStringLiteral(" for ") + reason + u'.';
}

// Compared as a whole command, so a change of one character in the engine's wording is reported as
// an unexpected warning.
QString warningFor(const QString &name)
{
    return QStringLiteral("say WARNING: ") + name
        + QStringLiteral(" - there is another player already playing with that name. You have 60 sec to change your name.");
}

// The scenario's own record of a player, kept under the slot number in m_live. It has to change
// together with the simulator, or later picks and expected kicks rest on stale names.
struct Player
{
    QString name;
    QString ip;
    int since = 0;       // the check count when the player came in or took this name
    // Starts far enough back that the three-tick gap in churn() never holds up a player's first
    // spike.
    int spikedAt = -100; // the tick of the last lag spike
    bool lagging = false;
    bool connecting = false;
    bool zombie = false;
};

// What the scenario does to provoke one kick, and what that kick must look like.
struct Episode
{
    enum Kind { TeamKill, BannedName, BannedIP, HighPing, BadName, QPort, Rate, StealName, JoinUnderName, ReturningBanned };
    Kind kind;
    int slot = -1;      // the player to be kicked
    // Stays -1 where no name is taken, which matches no slot in isProtected().
    int ownerSlot = -1; // the player whose name is taken
    QString name;       // the name the kick notice shows
    QString ip;
    QString reason;
    int startedAt = 0;
    // The last check count at which the kick may still be missing: with 48 here, the problem is
    // raised at 49.
    int deadline = 0;
};

// Each kind comes once a round. ReturningBanned stands last because it needs names that kicks
// earlier in the round have put on the ban list.
const Episode::Kind Rotation[] = {Episode::TeamKill, Episode::StealName,  Episode::BannedName, Episode::HighPing,
                                  Episode::BadName,  Episode::QPort,      Episode::JoinUnderName, Episode::Rate,
                                  Episode::BannedIP, Episode::ReturningBanned};

// 64 players joining, leaving, renaming, lagging and stealing names, one provoked kick at a time,
// every rule on. After every check it reads what the server received and holds it against what
// the scenario provoked.
class Scenario
{
public:
    // The fixed seed repeats the same sequence of numbers in each run; timing still decides which
    // step uses which number.
    Scenario(SimServer &sim, TestEngine &t) : m_sim(sim), m_t(t), m_random(20261218) {}

    // Stops at the first join that fails; join() has by then recorded the reason in the problem
    // list.
    bool populate()
    {
        for (int i = 0; i < Population; ++i)
            if (join(QStringLiteral("Soldier%1").arg(m_nextId++)) < 0)
                return false;
        return true;
    }

    // The order matters: received commands are judged against the open episode before anything
    // changes, and churn comes before the new episode so that it cannot disturb a player just
    // chosen.
    void afterTick()
    {
        // Ticks count timer events, checks are the engine's own count. Spikes and map changes go
        // by ticks, deadlines and the age of names by checks.
        ++m_ticks;
        const int checks = m_t->stats().checks;
        examine();
        // The finished episode is held until examine() has gone through the whole batch, so a
        // second kick in the same batch counts as unprovoked.
        if (m_episode && m_done) {
            m_episode.reset();
            m_done = false;
        }
        if (m_episode && checks > m_episode->deadline) {
            problem(QStringLiteral("no kick of %1 (%2) by check %3").arg(m_episode->name, m_episode->reason).arg(checks));
            // The player leaves along with the overdue episode; a late kick of the same player
            // would otherwise be held against the next one.
            m_sim.removePlayer(m_episode->slot);
            m_live.erase(m_episode->slot);
            m_episode.reset();
        }
        churn(checks);
        if (!m_episode)
            startEpisode(checks);
    }

    // The rest of what arrived after the last tick.
    void finish() { examine(); }

    QStringList problems() const { return m_problems; }
    QStringList kicks() const { return m_kicks; }
    QStringList expectedNames() const { return m_bannedNames; }
    QStringList expectedAddresses() const { return m_bannedAddresses; }
    int episodes() const { return m_episodesDone; }
    int warnings() const { return m_warnings; }
    int announcements() const { return m_announcements; }

private:
    // Said at once as well, so a long run shows when it happened.
    void problem(const QString &what)
    {
        qWarning().noquote() << "check" << m_t->stats().checks << what;
        m_problems << what;
    }

    QString freshIp()
    {
        const int n = m_nextIp++;
        return QStringLiteral("10.%1.%2.%3").arg(1 + n / 62500).arg((n / 250) % 250).arg(1 + n % 250);
    }

    // Adds a player to the simulator and to m_live and returns the slot, or -1 after recording a
    // problem. Pings of 40 to 199 and scores of 0 to 19 stay clear of the limits of 500 and -5 set
    // in the test.
    int join(const QString &name, const QString &extra = {}, const QString &ip = {})
    {
        Player p;
        p.name = name;
        p.ip = ip.isEmpty() ? freshIp() : ip;
        p.since = m_t->stats().checks;
        const int ping = 40 + m_random.bounded(160);
        QString value;
        if (!m_sim.control(QStringLiteral("add %1 ping=%2 score=%3 ip=%4 port=12203 %5")
                               .arg(SimServer::quote(name))
                               .arg(ping)
                               .arg(m_random.bounded(20))
                               .arg(p.ip, extra),
                           &value)) {
            problem(QStringLiteral("simulator: ") + m_sim.errorString());
            return -1;
        }
        // The simulator answers with the slot it gave, the number clientkick uses later.
        const int slot = value.toInt();
        // Remembered so that the next churn() turns the player active.
        p.connecting = extra.contains(QStringLiteral("state=connecting"));
        m_live[slot] = p;
        return slot;
    }

    // Keeps churn() off both sides of the open episode. If the owner of a stolen name left or was
    // renamed, the clash that should lead to the kick would be gone.
    bool isProtected(int slot) const
    {
        return m_episode && (slot == m_episode->slot || slot == m_episode->ownerSlot);
    }

    // The engine holds the player as it is: slot, name and address from a full status. Without
    // the address a rename to a name in use could only be told apart by the rows around it.
    bool known(int slot, const Player &p) const
    {
        const ServerState &server = m_t->server();
        // Player records start at index 1. Slot, name and address must all agree, since a rename
        // the engine has not seen yet leaves the old name in the row.
        for (int i = 1; i <= server.PlayerCount; ++i) {
            const PlayerRecord &row = server.Players[i];
            if (row.IP == p.ip && row.Name == p.name && row.ClientNum == QString::number(slot))
                return true;
        }
        return false;
    }

    // An innocent player the engine knows, under a name a few checks old, so the name is older
    // than any newcomer's: one taken in the same scan would leave the rule to pick by roster order.
    int pickSettled(int checks, int except = -1)
    {
        // A name taken at check 10 makes its player eligible from check 13. Lagging, connecting
        // and zombie players are passed over because churn() is about to change them.
        QList<int> candidates;
        for (const auto &[slot, p] : m_live)
            if (!isProtected(slot) && slot != except && !p.lagging && !p.connecting && !p.zombie && checks - p.since >= 3
                && known(slot, p))
                candidates << slot;
        // Callers have to deal with -1, which is returned when nobody qualifies.
        return candidates.isEmpty() ? -1 : candidates.at(m_random.bounded(int(candidates.size())));
    }

    // Sets m_episode only at the very end. An early return leaves no episode open, but the
    // rotation has moved on, so the next tick tries the next kind instead of waiting for this one.
    void startEpisode(int checks)
    {
        Episode e;
        e.kind = Rotation[m_rotation++ % std::size(Rotation)];
        e.startedAt = checks;
        // A newcomer under a used name is first warned and given 60 seconds, which is 12 checks at
        // five seconds each; 20 leave room for that. The others get 8 checks, about 40 seconds.
        e.deadline = checks + (e.kind == Episode::JoinUnderName ? 20 : 8);
        switch (e.kind) {
        case Episode::TeamKill:
            e.slot = pickSettled(checks);
            if (e.slot < 0)
                return;
            e.reason = QStringLiteral("for TKing");
            // Below the TKLimit of -5 set in the test.
            m_sim.setScore(e.slot, -10);
            break;
        case Episode::HighPing:
            e.slot = pickSettled(checks);
            if (e.slot < 0)
                return;
            e.reason = QStringLiteral("high ping");
            // Above the MaxPing of 500 and left there. The lagging flag stays unset, because
            // churn() would otherwise bring the ping down before the three passes are through.
            m_sim.setPing(e.slot, 900);
            break;
        case Episode::BadName:
            e.slot = pickSettled(checks);
            if (e.slot < 0)
                return;
            e.reason = QStringLiteral("bad word in name");
            // Contains "idiot", the one entry of badnames.txt. The local record changes first, as
            // the episode copies its name from there below.
            m_live[e.slot].name = QStringLiteral("Xidiot%1").arg(m_nextId++);
            m_live[e.slot].since = checks;
            m_sim.renamePlayer(e.slot, m_live[e.slot].name);
            break;
        case Episode::StealName:
            e.ownerSlot = pickSettled(checks);
            // The owner is excluded so that nobody is asked to steal their own name. If the first
            // pick gave -1, the exclusion has no effect and the check below ends the attempt.
            e.slot = pickSettled(checks, e.ownerSlot);
            if (e.ownerSlot < 0 || e.slot < 0)
                return;
            e.reason = QStringLiteral("stealing names");
            m_live[e.slot].name = m_live[e.ownerSlot].name;
            // The thief's name now counts as newer than the owner's, which pickSettled() made at
            // least three checks old.
            m_live[e.slot].since = checks;
            m_sim.renamePlayer(e.slot, m_live[e.slot].name);
            break;
        case Episode::JoinUnderName:
            e.ownerSlot = pickSettled(checks);
            if (e.ownerSlot < 0)
                return;
            e.reason = QStringLiteral("stealing names");
            e.slot = join(m_live[e.ownerSlot].name);
            break;
        case Episode::BannedName:
            e.reason = QStringLiteral("banned name");
            e.slot = join(QStringLiteral("BannedName"));
            break;
        case Episode::ReturningBanned: {
            // Someone banned earlier comes back from elsewhere under the same name.
            QStringList gone;
            // The seeded name has an episode of its own. A name somebody is using is left out, so
            // the ban can catch no one but the player who joins here.
            for (const QString &name : m_bannedNames)
                if (name != QStringLiteral("BannedName") && !nameInUse(name))
                    gone << name;
            if (gone.isEmpty())
                return;
            e.reason = QStringLiteral("banned name");
            e.slot = join(gone.at(m_random.bounded(int(gone.size()))));
            break;
        }
        case Episode::BannedIP:
            e.reason = QStringLiteral("banned IP");
            // The name is new, so the address is the only thing that can give this player away.
            e.slot = join(QStringLiteral("Visitor%1").arg(m_nextId++), {}, QStringLiteral("10.250.0.1"));
            break;
        case Episode::QPort:
            e.reason = QStringLiteral("QPort");
            // Below the QPortMin of 1000.
            e.slot = join(QStringLiteral("Q%1").arg(m_nextId++), QStringLiteral("qport=70"));
            break;
        case Episode::Rate:
            e.reason = QStringLiteral("Rate");
            // Below the RateMin of 2500.
            e.slot = join(QStringLiteral("R%1").arg(m_nextId++), QStringLiteral("rate=1000"));
            break;
        }
        if (e.slot < 0)
            return;
        // Copied because examine() erases the player from m_live before it notes the expected ban.
        e.name = m_live[e.slot].name;
        e.ip = m_live[e.slot].ip;
        m_episode = e;
    }

    // Ignores case, so "soldier5" counts as in use while "Soldier5" is on the server.
    bool nameInUse(const QString &name) const
    {
        for (const auto &[slot, p] : m_live)
            if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // Innocent comings and goings; none of them may lead to a kick.
    void churn(int checks)
    {
        // Takes back what the last tick set for the length of one check: spikes end and connecting
        // players become active.
        for (auto &[slot, p] : m_live) {
            if (p.lagging) {
                m_sim.setPing(slot, 40 + m_random.bounded(160));
                p.lagging = false;
            }
            if (p.connecting) {
                m_sim.setPlayer(slot, QStringLiteral("state=active"));
                p.connecting = false;
            }
        }
        // Zombies were seen by one check and go now. The iterator moves on through the value
        // erase() returns, since the erased one is no longer valid.
        for (auto it = m_live.begin(); it != m_live.end();) {
            if (it->second.zombie) {
                m_sim.removePlayer(it->first);
                it = m_live.erase(it);
            } else {
                ++it;
            }
        }
        // Draws 0 to 99, so chance(40) holds for 0 to 39.
        const auto chance = [this](int percent) { return int(m_random.bounded(100)) < percent; };
        // Innocent players leave only while at least 62 are present, so these departures alone
        // never take the crowd below 61.
        if (int(m_live.size()) > Population - 3 && chance(40)) {
            const int slot = pickSettled(checks);
            if (slot >= 0) {
                // Some leave through the zombie state, seen by one check.
                if (chance(30)) {
                    m_sim.setPlayer(slot, QStringLiteral("state=zombie"));
                    // The record stays until the next churn(), and the flag keeps pickSettled()
                    // away from it meanwhile.
                    m_live[slot].zombie = true;
                } else {
                    m_sim.removePlayer(slot);
                    m_live.erase(slot);
                }
            }
        }
        if (int(m_live.size()) < Population && chance(50))
            join(QStringLiteral("Soldier%1").arg(m_nextId++), chance(30) ? QStringLiteral("state=connecting") : QString());
        if (chance(25)) {
            const int slot = pickSettled(checks);
            if (slot >= 0) {
                m_live[slot].name = QStringLiteral("Soldier%1").arg(m_nextId++);
                // A new name starts its age again, so this player is not picked for the next three
                // checks.
                m_live[slot].since = checks;
                m_sim.renamePlayer(slot, m_live[slot].name);
            }
        }
        // A spike of one check: one strike, forgotten at the next. Spikes close together would
        // add up to a real kick.
        if (chance(40)) {
            const int slot = pickSettled(checks);
            if (slot >= 0 && m_ticks - m_live[slot].spikedAt >= 3) {
                m_sim.setPing(slot, 900);
                m_live[slot].lagging = true;
                m_live[slot].spikedAt = m_ticks;
            }
        }
        // Changes the map at every 25th tick, to obj/obj_team2 at 25, dm/mohdm1 at 50 and so on in
        // turn.
        if (m_ticks % 25 == 0)
            m_sim.setMap(m_ticks % 50 == 0 ? QStringLiteral("dm/mohdm1") : QStringLiteral("obj/obj_team2"));
    }

    // Sorts the commands that are new since the last call into polls, announcements, warnings,
    // notices and kicks. A notice must be followed directly by its kick in the same batch;
    // anything that fits nowhere becomes a problem.
    void examine()
    {
        const QStringList all = m_sim.commands();
        const QStringList fresh = all.mid(m_seen);
        // Moved on before the loop, so each command is judged once even when it leads to a
        // problem.
        m_seen = all.size();
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            const QString &cmd = fresh.at(i);
            if (cmd == QStringLiteral("status") || cmd == QStringLiteral("getStatus"))
                continue;
            if (cmd.startsWith(QStringLiteral("say ") + Voice + QStringLiteral(": Welcome to "))) {
                ++m_announcements;
                continue;
            }
            if (cmd.startsWith(QStringLiteral("say WARNING: "))) {
                // A warning counts only for the newcomer of an open JoinUnderName episode; a
                // warning to anyone else is a problem.
                if (m_episode && m_episode->kind == Episode::JoinUnderName && cmd == warningFor(m_episode->name))
                    ++m_warnings;
                else
                    problem(QStringLiteral("unexpected warning: ") + cmd);
                continue;
            }
            const bool bySlot = cmd.startsWith(QStringLiteral("clientkick "));
            const bool byName = cmd.startsWith(QStringLiteral("kick \""));
            if (!bySlot && !byName) {
                // Notices are looked at with the kick that follows them.
                if (i + 1 < fresh.size()
                    && (fresh.at(i + 1).startsWith(QStringLiteral("clientkick ")) || fresh.at(i + 1).startsWith(QStringLiteral("kick \""))))
                    continue;
                problem(QStringLiteral("unexpected command: ") + cmd);
                continue;
            }
            m_kicks << cmd;
            const QString notice = i > 0 ? fresh.at(i - 1) : QString();
            // m_done catches a second kick for an episode that already had its own.
            if (!m_episode || m_done) {
                problem(QStringLiteral("unprovoked kick: ") + notice + QStringLiteral(" / ") + cmd);
                continue;
            }
            const Episode &e = *m_episode;
            // Both forms are accepted: clientkick 7, or kick "Soldier7" with the name in quotes.
            const bool target = bySlot ? cmd == QStringLiteral("clientkick %1").arg(e.slot)
                                       : cmd == QStringLiteral("kick \"") + e.name + u'"';
            // The high ping notice comes from the highping.txt the test writes, with %name% and
            // %ping% filled in. The other kinds use the fixed wording.
            const QString expectedNotice = e.kind == Episode::HighPing
                ? QStringLiteral("say ") + Voice + QStringLiteral(": ") + e.name + QStringLiteral(" lagged at 900 ms")
                : kickedFor(e.name, e.reason);
            // The episode stays open after a mismatch, so a right kick can still close it before
            // the deadline.
            if (!target || notice != expectedNotice) {
                problem(QStringLiteral("kick not the one provoked (%1 for %2): %3 / %4").arg(e.name, e.reason, notice, cmd));
                continue;
            }
            m_done = true;
            ++m_episodesDone;
            m_live.erase(e.slot); // a kick removes the player
            // A slot is known only from a full status, and with it the address.
            switch (e.kind) {
            // These two kinds must leave no entry in either ban list.
            case Episode::HighPing:
            case Episode::JoinUnderName:
                break;
            // Only the address is expected, as the name also belongs to the innocent owner.
            case Episode::StealName:
                m_bannedAddresses << e.ip;
                break;
            default:
                m_bannedNames << e.name;
                // A kick by name adds no address to the expected list; one by slot does.
                if (bySlot)
                    m_bannedAddresses << e.ip;
                break;
            }
        }
    }

    SimServer &m_sim;
    TestEngine &m_t;
    QRandomGenerator m_random;
    // Includes the player of the open episode until the kick or the deadline removes them.
    std::map<int, Player> m_live;
    std::optional<Episode> m_episode;
    bool m_done = false;
    int m_nextId = 0;
    int m_nextIp = 0;
    int m_ticks = 0;
    size_t m_rotation = 0;
    // How many of the server's commands have been examined so far.
    qsizetype m_seen = 0;
    int m_episodesDone = 0;
    int m_warnings = 0;
    int m_announcements = 0;
    QStringList m_kicks;
    QStringList m_problems;
    // Both lists keep order and repeats, because the ban files are compared as whole texts. A
    // returning player's name is therefore listed again.
    QStringList m_bannedNames;
    QStringList m_bannedAddresses;
};

// Falls back to 60 when the variable is unset, not a number, zero or negative.
int soakSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("BRIMVALE_SOAK_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

// Puts the line break before each entry and none after the last: "Xidiot70" added to InitialNames
// gives "\r\nBannedName\r\nXidiot70".
QByteArray appended(const QByteArray &initial, const QStringList &entries)
{
    QByteArray bytes = initial;
    for (const QString &entry : entries)
        bytes += "\r\n" + Latin1::toBytes(entry);
    return bytes;
}

} // namespace

// Brimvale left alone with a busy server for BRIMVALE_SOAK_SECONDS (60 when unset), checking
// every five seconds on the real timer.
class TestSoak : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void unattendedRun()
    {
        const int seconds = soakSeconds();
        // The first minute fills the caches and the heap; after it nothing may grow. A short run
        // looks from 20 s on.
        const int settleSecs = seconds < 120 ? 20 : 60;

        SimServer sim;
        QVERIFY2(sim.start(QStringLiteral("map dm/mohdm1\n")), qPrintable(sim.errorString()));
        TestEngine t;
        t.clock.set(QDateTime::currentDateTime(), true);
        Settings &s = t->settings();
        QVERIFY(connectToSim(t, sim, 0.05));
        const int localPort = s.LocalPort;
        t->transport().close();
        s.CheckInt = 5000;
        s.StatusInterval = 2;
        s.KickTK = s.KickBanned = s.KickPing = s.QPort = s.Rate = s.NameCheck = s.KickImpersonators = true;
        s.KickTeleFrag = s.Warn = true;
        s.ForceKick = false;
        s.TKLimit = -5;
        s.MaxPing = 500;
        // More than one, so that the single-check spikes of churn() stay below a kick.
        s.PingPasses = 3;
        s.SkipMap = true;
        s.QPortMin = 1000;
        s.QPortMax = 60000;
        s.RateMin = 2500;
        s.RateMax = 30000;
        s.Ban = true;
        s.BanFor = 100;
        s.BanType = 3;
        s.TellPlayers = true;
        s.TellPause = 0;
        s.SaveLog = true;
        s.LogBrief = false;
        s.intAnnouce = 1;
        s.lngAnnounce = 1;
        s.MsgRandom = false;
        s.SaveSettings = false;
        s.LocalPort = localPort;
        t.writeWorkFile(QStringLiteral("banned.txt"), InitialNames);
        t.writeWorkFile(QStringLiteral("bannedIP.txt"), InitialAddresses);
        t.writeWorkFile(QStringLiteral("badnames.txt"), "idiot");
        t.writeWorkFile(QStringLiteral("immuneIP.txt"), "10.200.0.1");
        t.writeWorkFile(QStringLiteral("highping.txt"), "%name% lagged at %ping% ms");
        // examine() knows the announcement by its opening words, "Welcome to "; other wording here
        // would be reported as an unexpected command.
        t.writeWorkFile(QStringLiteral("servmsg.txt"), "Welcome to %serverip% - %players% players, %pingkicks% ping kicks");
        // Has to follow the writes above, or the lists would be loaded without these entries.
        t->lists().loadAll();

        Scenario scenario(sim, t);
        QVERIFY(scenario.populate());

        t->windowLoad().Form_Load();
        QVERIFY(t.endedWith.isEmpty());
        // Qt calls the slots of a signal in the order they were connected, so what was connected
        // to this timer before runs ahead of the scenario.
        QObject::connect(&t->check().checkTimer(), &QTimer::timeout, &t->check().checkTimer(), [&] { scenario.afterTick(); });

        QElapsedTimer clock;
        QList<QPair<double, double>> curve; // seconds, MiB
        const double rssStart = residentMiB();
        double rssSettled = 0;
        curve << qMakePair(0.0, rssStart);
        double nextMark = 60;
        QTimer sampler;
        sampler.setInterval(1000);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const double at = clock.elapsed() / 1000.0;
            // Takes the first reading at or after the settling time; 0 means it has not been taken
            // yet.
            if (rssSettled == 0 && at >= settleSecs)
                rssSettled = residentMiB();
            if (at >= nextMark) {
                curve << qMakePair(at, residentMiB());
                nextMark += 60;
            }
        });

        clock.start();
        sampler.start();
        t->operation().cmdStart_Click();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        sampler.stop();
        // Measured before the shutdown, so that memory released there cannot hide growth.
        const double rssEnd = residentMiB();
        // A run that ends before the settling time, such as one of 10 seconds, has no earlier
        // reading and so shows no growth.
        if (rssSettled == 0)
            rssSettled = rssEnd;
        t->shutdown().Form_Unload();
        // Has to come after the shutdown and before the comparisons, or commands sent since the
        // last tick would be missing from kicks().
        scenario.finish();

        const int checks = t->stats().checks;
        const QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        const int noStatus = int(log.count(QStringLiteral("...couldn't get good status for TK check.")));
        const int refused = int(log.count(QStringLiteral("Error sending timed announcement.")));
        // arg() fills the lowest number left, so %11 takes the last argument although it stands in
        // the middle of the text.
        QString figures = QStringLiteral("soak %1 s: %2 checks (%3 without a good status), %4 kicks, %5 warnings, %6 announcements (%11 refused); "
                                         "RSS %7 MiB at start, %8 MiB at %9 s, %10 MiB at the end")
                              .arg(seconds)
                              .arg(checks)
                              .arg(noStatus)
                              .arg(scenario.kicks().size())
                              .arg(scenario.warnings())
                              .arg(scenario.announcements())
                              .arg(rssStart, 0, 'f', 1)
                              .arg(rssSettled, 0, 'f', 1)
                              .arg(settleSecs)
                              .arg(rssEnd, 0, 'f', 1)
                              .arg(refused);
        QStringList points;
        for (const auto &[at, mib] : curve)
            points << QStringLiteral("%1 s %2").arg(at, 0, 'f', 0).arg(mib, 0, 'f', 1);
        qInfo().noquote() << figures;
        qInfo().noquote() << "RSS curve (MiB):" << points.join(QStringLiteral(", "));

        QCOMPARE(t.endedWith, QList<int>{});
        QVERIFY(!QFile::exists(t.workFile(QStringLiteral("ErrLog.txt"))));
        QVERIFY2(scenario.problems().isEmpty(), qPrintable(scenario.problems().join(u'\n')));
        // Roughly one check every five seconds, and the scenario got its kicks through.
        QVERIFY2(checks >= seconds / 5 - 2, qPrintable(figures));
        // One completed episode per full minute is the least accepted: 1 for 60 seconds, 60 for an
        // hour. Shorter runs need none.
        if (seconds >= 60)
            QVERIFY2(scenario.episodes() >= seconds / 60, qPrintable(figures));
        // The kicks the server received are the provoked ones, once each, in order.
        QStringList received;
        // Collected again from the server's full record, independent of the batches examine() saw,
        // so a kick lost between two batches would show.
        for (const QString &cmd : sim.commands())
            if (cmd.startsWith(QStringLiteral("clientkick ")) || cmd.startsWith(QStringLiteral("kick \"")))
                received << cmd;
        QCOMPARE(received, scenario.kicks());
        // Kicks that matched no episode are in the list but not in this count, so the two agree
        // only if each kick closed one.
        QCOMPARE(received.size(), scenario.episodes());
        // Every ban decision is in the list files, after what was there.
        QCOMPARE(t.readWorkFile(QStringLiteral("banned.txt")), QString::fromLatin1(appended(InitialNames, scenario.expectedNames())));
        QCOMPARE(t.readWorkFile(QStringLiteral("bannedIP.txt")),
                 QString::fromLatin1(appended(InitialAddresses, scenario.expectedAddresses())));
        // Growth is counted from the settled reading, not from the start, and must stay under 5
        // MiB.
        QVERIFY2(rssEnd - rssSettled < 5.0, qPrintable(figures));
    }
};

// Written out instead of using a QTest main macro because the timeout must be in the environment
// before qExec() runs. A 60 second soak gets 180000 ms; a value already set by the caller is kept.
// The 64-bit arithmetic keeps very long runs from overflowing.
int main(int argc, char *argv[])
{
    // QtTest's watchdog ends a test function after five minutes; a soak lasts as long as asked.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((qint64(soakSeconds()) + 120) * 1000));
    QCoreApplication app(argc, argv);
    TestSoak test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_soak.moc"
