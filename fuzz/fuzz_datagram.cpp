// One arriving datagram, cleaned by Framing::replyText, behind the echo of "status" or "getStatus" in
// the activity output, then read by takeStatusReply. First byte: bit 0 picks "getStatus", bit 1 fills
// the output to its bound first, so the reply empties it. The rest is the datagram.

#include "EchoedReply.h"
#include "FuzzEngine.h"

#include "core/Numbers.h"
#include "core/TextFormats.h"
#include "link/Framing.h"
#include "link/Transport.h"
#include "state/Scan.h"

namespace fuzz_datagram {

// The fields of a full-status row besides the name.
QString PlayerRecord::*const FullColumns[] = {
    &PlayerRecord::ClientNum,  &PlayerRecord::Score,       &PlayerRecord::Ping,    &PlayerRecord::PlayerRate,
    &PlayerRecord::PlayerQPort, &PlayerRecord::LastMsg,    &PlayerRecord::IP,      &PlayerRecord::PlayerPort,
};
QString PlayerRecord::*const AllFields[] = {
    &PlayerRecord::ClientNum, &PlayerRecord::Ping,        &PlayerRecord::Name,
    &PlayerRecord::Score,     &PlayerRecord::IP,          &PlayerRecord::PlayerPort,
    &PlayerRecord::PlayerQPort, &PlayerRecord::PlayerRate, &PlayerRecord::LastMsg,
};

int testOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzEngine &fe = FuzzEngine::instance();
    fe.reset();
    Assembly &e = *fe;
    const bool full = (data[0] & 1) == 0;
    const QString cmd = full ? QStringLiteral("status") : QStringLiteral("getStatus");
    const QString raw = fuzzText(data + 1, size - 1);

    if (data[0] & 2)
        e.output().append(QString(ActivityOutput::Bound, u'x'));
    e.output().appendEcho(cmd, QStringLiteral("\r\n") + Framing::echo(TextFormats::longTime(e.clock().timeOfDay()), cmd));

    const QString piece = Framing::replyText(raw);
    // Only line feeds grow the text; every one of them now ends a CR LF pair.
    FUZZ_CHECK(piece.size() <= 2 * raw.size());
    for (qsizetype i = 0; i < piece.size(); ++i)
        if (piece.at(i) == u'\n')
            FUZZ_CHECK(i > 0 && piece.at(i - 1) == u'\r');
    e.output().appendReply(piece);

    const ScanResult r = takeEchoedStatusReply(e.output(), e.parser(), cmd);
    const ServerState &server = e.server();
    // The scan the parser read, made again from the same text.
    const StatusScan scan = StatusReply::read(full ? ScanKind::Full : ScanKind::Light,
                                              QStringView(e.output().text()).sliced(e.output().echoAt(cmd)));
    fe.usedRows(std::max(server.ScanCount, server.PlayerCount));
    fe.checkNoFault();

    FUZZ_CHECK(server.ScanCount >= 0 && server.ScanCount <= ServerState::MaxPlayers);
    FUZZ_CHECK(server.PlayerCount >= 0 && server.PlayerCount <= ServerState::MaxPlayers);
    FUZZ_CHECK(r == ScanResult::Unusable || r == ScanResult::NeedsFullStatus || r == ScanResult::Merged);
    if (r == ScanResult::Merged) {
        // A fresh roster: every row of the scan is a new player, in the order of the reply.
        FUZZ_CHECK(server.ScanCount >= 1);
        FUZZ_CHECK(server.PlayerCount == server.ScanCount);
        FUZZ_CHECK(e.stats().players == server.PlayerCount);
        FUZZ_CHECK(e.stats().totalplayers == server.ScanCount);
        for (int i = 1; i <= server.PlayerCount; ++i) {
            const PlayerRecord &p = server.Players[i];
            FUZZ_CHECK(p.ScanIndex == i);
            FUZZ_CHECK(p.Name == server.ScanPlayers[i].Name && p.Ping == server.ScanPlayers[i].Ping);
            FUZZ_CHECK(p.Status == QStringLiteral("Ok"));
        }
    } else if (r == ScanResult::NeedsFullStatus) {
        FUZZ_CHECK(!full && server.ScanCount >= 2 && scan.outcome == StatusScan::Outcome::NeedsFullStatus);
        FUZZ_CHECK(server.PlayerCount == 0 && e.stats().players == 0);
    } else {
        FUZZ_CHECK(server.PlayerCount == 0 && e.stats().players == 0 && e.stats().totalplayers == 0);
    }

    // Rows are cut at their line ends, fields out of the rows. A table header of the wrong
    // length shifts the fixed columns, so the first row may start on the LF of the line end
    // before it; the name, which reaches commands, lies far from there.
    const qsizetype limit = raw.size();
    for (int i = 1; i <= server.ScanCount; ++i) {
        const PlayerRecord &row = server.ScanPlayers[i];
        for (QString PlayerRecord::*field : AllFields) {
            FUZZ_CHECK((row.*field).size() <= limit || row.*field == PlayerRecord::Unknown);
            FUZZ_CHECK(!(row.*field).contains(QStringLiteral("\r\n")));
        }
        FUZZ_CHECK(!row.Name.contains(u'\n'));
        // A full row is read by its blank-separated fields, whatever their widths: each but the
        // name is one word.
        if (full)
            for (QString PlayerRecord::*field : FullColumns)
                FUZZ_CHECK(!(row.*field).contains(u' '));
    }
    // The scan's rows are the records' rows, its numbers their texts read as the rules read them.
    if (scan.hasRowsPart()) {
        FUZZ_CHECK(int(scan.rows.size()) == server.ScanCount);
        const auto sameNumber = [](const std::optional<int> &number, const QString &text) {
            int value = 0;
            const bool numeric = Numbers::toInt32(text, &value);
            return number.has_value() == numeric && (!numeric || *number == value);
        };
        for (int i = 1; i <= server.ScanCount; ++i) {
            const ScanRow &s = scan.rows[size_t(i - 1)];
            const PlayerRecord &p = server.ScanPlayers[i];
            FUZZ_CHECK(sameNumber(s.slot, p.ClientNum) && sameNumber(s.score, p.Score) && sameNumber(s.ping, p.Ping)
                       && sameNumber(s.qport, p.PlayerQPort) && sameNumber(s.rate, p.PlayerRate)
                       && sameNumber(s.port, p.PlayerPort));
            FUZZ_CHECK(s.name.isNull() ? p.Name == PlayerRecord::Unknown : p.Name == s.name);
            FUZZ_CHECK(s.ip.isNull() ? p.IP == PlayerRecord::Unknown : p.IP == s.ip);
        }
    } else {
        FUZZ_CHECK(r == ScanResult::Unusable);
    }
    FUZZ_CHECK(e.stats().map.size() <= limit && !e.stats().map.contains(u'\n'));
    // The first map read is no change of map.
    FUZZ_CHECK(e.stats().totalmaps == 0);
    return 0;
}

} // namespace fuzz_datagram

#ifndef BRIMVALE_FUZZ_REPLAY
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEngine::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz_datagram::testOneInput(data, size);
}
#endif
