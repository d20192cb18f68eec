// A sequence of status replies, each parsed and merged by takeStatusReply and mergeScan, then the
// rules of one check on the resulting roster. The kicks queue into the command queue, which
// nothing drains: after every check its entries are taken out and examined, as a drain would
// send them.
//
// Input: eight setting bytes, then scans separated by a line of "~~~". The first byte of a scan
// picks the command (bit 0: "getStatus") and the seconds that pass before it (the other bits);
// the rest is the reply text after its prefix.

#include "EchoedReply.h"
#include "FuzzEngine.h"

#include "core/TextFormats.h"
#include "link/Framing.h"
#include "link/Transport.h"

#include <QSet>

namespace fuzz_scans {

constexpr int MaxScans = 16;
const QByteArray Separator("\n~~~\n");
const QString Voice = QStringLiteral("[Brimvale]");
// What a name may not bring into a console command.
const QString Forbidden = QStringLiteral(";\r\n");

bool holdsAny(QStringView text, const QString &chars)
{
    for (const QChar c : text)
        if (chars.contains(c))
            return true;
    return false;
}

void setUp(FuzzEngine &fe, const uint8_t *h)
{
    Settings &s = fe->settings();
    s.KickTK = h[0] & 1;
    s.KickBanned = h[0] & 2;
    s.KickPing = h[0] & 4;
    s.QPort = h[0] & 8;
    s.Rate = h[0] & 16;
    s.NameCheck = h[0] & 32;
    s.KickImpersonators = h[0] & 64;
    s.Ban = h[0] & 128;
    s.TellPlayers = h[1] & 1;
    s.SkipMap = h[1] & 2;
    s.SaveLog = h[1] & 4;
    s.BanType = h[2] & 3;
    static const int banFor[] = {10, 1, 11, 1000, 100, 0};
    s.BanFor = banFor[h[3] % 6];
    s.MaxPing = h[4] * 8;
    s.PingPasses = 1 + h[5] % 6;
    s.TKLimit = static_cast<int8_t>(h[6]);
    s.QPortMin = 100 * (h[7] & 15);
    s.QPortMax = s.QPortMin + 256 * (h[7] >> 4);
    s.RateMin = 1000 * (h[7] & 7);
    s.RateMax = 25000;
    s.Voice = Voice;
    s.TellPause = 0;

    // Lists that meet the seed replies: a banned name and address, bad words, an immune address.
    fe.writeWorkFile(QStringLiteral("banned.txt"), "\r\nAlice\r\n  Bob  ");
    fe.writeWorkFile(QStringLiteral("bannedIP.txt"), "\r\n10.0.0.9\r\n172.16.4.2 ");
    fe.writeWorkFile(QStringLiteral("badnames.txt"), "lag\r\n\xe9t");
    fe.writeWorkFile(QStringLiteral("immuneIP.txt"), "10.2.0.1");
    fe.writeWorkFile(QStringLiteral("highping.txt"), "%name% lagged\r\nToo slow, %name%");
    fe.writeWorkFile(QStringLiteral("servmsg.txt"), "");
    QFile::remove(fe.workFile(QStringLiteral("ReasonBanned.txt")));
    fe->lists().loadAll();
}

struct Drained
{
    QStringList commands;
    int kicks = 0;
};

// What a drain would send, in order; the queue is empty afterwards.
Drained drain(Assembly &e)
{
    Drained d;
    CommandQueue &q = e.queue();
    FUZZ_CHECK(q.pending() <= CommandQueue::Capacity);
    for (int i = 0; i < q.pending(); ++i) {
        const SrvCmd &entry = q.entry(i);
        // Everything the rules queue goes in the rcon form.
        FUZZ_CHECK(entry.bRconCmd);
        d.commands << entry.Cmd;
    }
    q.clear();
    return d;
}

// The names the commands carry must be clean; the kick commands must match the marked rows.
void checkCommands(const Drained &d, const QSet<QString> &kickedSlots, int kickedRows)
{
    int kicks = 0;
    for (const QString &cmd : d.commands) {
        if (cmd.startsWith(QStringLiteral("clientkick "))) {
            ++kicks;
            FUZZ_CHECK(kickedSlots.contains(cmd.mid(11)));
        } else if (cmd.startsWith(QStringLiteral("kick \""))) {
            ++kicks;
            // One quoted argument: the name can neither close it nor start a new command.
            FUZZ_CHECK(cmd.endsWith(u'"') && cmd.count(u'"') == 2);
            FUZZ_CHECK(!holdsAny(cmd, Forbidden));
        } else {
            FUZZ_CHECK(cmd.startsWith(QStringLiteral("say ")));
            FUZZ_CHECK(!holdsAny(cmd, Forbidden + u'"'));
        }
    }
    // One kick per row marked in this check: the re-kick guard drops the second rule's.
    FUZZ_CHECK(kicks == kickedRows);
}

QStringList readList(FuzzEngine &fe, const QString &file)
{
    QStringList lines;
    for (const QString &line : ListFiles::splitLines(fe.readWorkFile(file)))
        if (!Latin1::trimBlanks(line).isEmpty())
            lines << line;
    return lines;
}

void oneScan(FuzzEngine &fe, uint8_t mode, QByteArrayView body)
{
    Assembly &e = *fe;
    ServerState &server = e.server();
    const bool full = (mode & 1) == 0;
    const QString cmd = full ? QStringLiteral("status") : QStringLiteral("getStatus");
    fe.clock.advanceSecs(mode >> 1);

    // The reply as the server frames it: rcon output after its print prefix, the light status
    // as a bare connectionless answer.
    const QByteArray datagram = (full ? QByteArray("\xff\xff\xff\xff\x01print\n") : QByteArray("\xff\xff\xff\xff"))
                                + body.toByteArray();
    e.output().appendEcho(cmd, QStringLiteral("\r\n") + Framing::echo(TextFormats::longTime(e.clock().timeOfDay()), cmd));
    e.output().appendReply(Framing::replyText(Latin1::fromBytes(datagram)));

    const int before = server.PlayerCount;
    const int totalBefore = e.stats().totalplayers;
    const ScanResult r = takeEchoedStatusReply(e.output(), e.parser(), cmd);
    fe.usedRows(std::max(server.ScanCount, server.PlayerCount));
    fe.checkNoFault();
    FUZZ_CHECK(server.ScanCount >= 0 && server.ScanCount <= ServerState::MaxPlayers);
    if (r != ScanResult::Merged) {
        // Nothing merged: the roster stays as it was, and no rule runs on it.
        FUZZ_CHECK(server.PlayerCount == before);
        return;
    }

    // Every scan row became exactly one roster row, in the order of the reply.
    FUZZ_CHECK(server.PlayerCount == server.ScanCount && e.stats().players == server.PlayerCount);
    FUZZ_CHECK(e.stats().totalplayers - totalBefore >= 0 && e.stats().totalplayers - totalBefore <= server.ScanCount);
    for (int i = 1; i <= server.PlayerCount; ++i) {
        const PlayerRecord &p = server.Players[i];
        FUZZ_CHECK(p.ScanIndex == i);
        FUZZ_CHECK(p.Name == server.ScanPlayers[i].Name && p.Ping == server.ScanPlayers[i].Ping);
    }

    std::vector<QDateTime> kickTimes;
    for (int i = 1; i <= server.PlayerCount; ++i)
        kickTimes.push_back(server.Players[i].KickTime);
    const QStringList namesBefore = e.lists().BannedNames;
    const QStringList addressesBefore = e.lists().BannedIPs;

    // The rules of one check, in the check's order.
    e.check().runRules();
    fe.checkNoFault();

    QSet<QString> kickedSlots;
    QSet<QString> kickedNames;
    QSet<QString> kickedAddresses;
    int kickedRows = 0;
    for (int i = 1; i <= server.PlayerCount; ++i) {
        const PlayerRecord &p = server.Players[i];
        FUZZ_CHECK(p.Status == QStringLiteral("Ok")
                   || (p.Status.startsWith(QStringLiteral("Kicked (")) && p.Status.endsWith(u')')));
        FUZZ_CHECK(p.PingStrikes >= 0);
        if (p.KickTime == kickTimes[static_cast<size_t>(i - 1)])
            continue;
        FUZZ_CHECK(p.KickTime == e.clock().now() && p.Status != QStringLiteral("Ok"));
        ++kickedRows;
        kickedSlots << Latin1::trimBlanks(p.ClientNum);
        kickedNames << p.Name;
        kickedAddresses << Latin1::trimBlanks(p.IP);
    }
    checkCommands(drain(e), kickedSlots, kickedRows);

    // The ban lists follow their files, keep every earlier entry, and gain only what a kicked
    // player of this check brought.
    const QStringList names = e.lists().BannedNames;
    const QStringList addresses = e.lists().BannedIPs;
    FUZZ_CHECK(names == readList(fe, QStringLiteral("banned.txt")));
    FUZZ_CHECK(addresses.size() == readList(fe, QStringLiteral("bannedIP.txt")).size());
    FUZZ_CHECK(names.mid(0, namesBefore.size()) == namesBefore);
    FUZZ_CHECK(addresses.mid(0, addressesBefore.size()) == addressesBefore);
    for (const QString &name : names.mid(namesBefore.size()))
        FUZZ_CHECK(kickedNames.contains(name));
    for (const QString &address : addresses.mid(addressesBefore.size()))
        FUZZ_CHECK(kickedAddresses.contains(address));
}

int testOneInput(const uint8_t *data, size_t size)
{
    uint8_t header[8] = {};
    const size_t headerSize = std::min<size_t>(size, sizeof header);
    std::copy(data, data + headerSize, header);
    FuzzEngine &fe = FuzzEngine::instance();
    fe.reset();
    setUp(fe, header);

    const QByteArrayView rest(reinterpret_cast<const char *>(data + headerSize), static_cast<qsizetype>(size - headerSize));
    qsizetype from = 0;
    for (int scan = 0; scan < MaxScans && from < rest.size(); ++scan) {
        qsizetype end = rest.indexOf(Separator, from);
        if (end < 0)
            end = rest.size();
        const QByteArrayView chunk = rest.sliced(from, end - from);
        if (!chunk.isEmpty())
            oneScan(fe, static_cast<uint8_t>(chunk.at(0)), chunk.sliced(1));
        from = end + Separator.size();
    }
    fe.checkNoFault();
    return 0;
}

} // namespace fuzz_scans

#ifndef BRIMVALE_FUZZ_REPLAY
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEngine::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz_scans::testOneInput(data, size);
}
#endif
