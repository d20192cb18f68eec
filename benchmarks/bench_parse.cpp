// Brimvale's status parse side by side with two yardsticks on the same 256-row text: a Python 3
// parser of the kind admin scripts use (status_regex.py, run here as a child process) and a
// fixed-column scan in C++ that allocates nothing per row, the limit for this work.
//
//     bench_parse [--rows FILE] [--python SCRIPT]
//     bench_parse --profile parse|scores|merge|check [--times N]
//
// A per-figure report goes to standard error; the rows of ./bench's table go to FILE (standard
// output when not given). Every time is the thread's CPU time; the figures are taken in rounds,
// each ratio within its round, and the medians over the rounds are reported.

#include "BenchSupport.h"
#include "core/Clock.h"
#include "core/TextFormats.h"
#include "link/Framing.h"
#include "state/RosterMerge.h"
#include "state/Scan.h"
#include "ui/MainWindow.h"
#include "ui/OutputBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#ifndef BRIMVALE_BENCH_DIR
#define BRIMVALE_BENCH_DIR "."
#endif

using bench::Row;

namespace {

constexpr int Figure = 7;
constexpr int Players = 256;
constexpr int SmallRoster = 64;
const QString Full = QStringLiteral("status");

// One call timed in batches long enough for the clock: the batch size is found once, then
// each reading is the median of a few batches.
class Timed
{
public:
    explicit Timed(std::function<void()> call) : m_call(std::move(call))
    {
        for (;;) {
            const double start = bench::threadCpuSeconds();
            for (int i = 0; i < m_n; ++i)
                m_call();
            if (bench::threadCpuSeconds() - start >= 0.01 || m_n >= (1 << 20))
                break;
            m_n *= 2;
        }
    }
    double perCall(int batches = 3) const
    {
        std::vector<double> times;
        for (int b = 0; b < batches; ++b) {
            const double start = bench::threadCpuSeconds();
            for (int i = 0; i < m_n; ++i)
                m_call();
            times.push_back((bench::threadCpuSeconds() - start) / m_n);
        }
        return bench::median(times);
    }

private:
    std::function<void()> m_call;
    int m_n = 1;
};

// Seconds per call when each call needs a set-up that is not timed: the median of many calls.
double perCallPrepared(const std::function<void()> &prepare, const std::function<void()> &call, int calls)
{
    std::vector<double> times;
    for (int i = 0; i < calls; ++i) {
        prepare();
        const double start = bench::threadCpuSeconds();
        call();
        times.push_back(bench::threadCpuSeconds() - start);
    }
    return bench::median(times);
}

// The fixed-column limit: the table found by its header, each row cut at the columns the
// server prints, every field a view into the text, nothing allocated.
struct FixedRow
{
    QStringView slot, score, ping, name, lastmsg, ip, port, qport, rate;
};

QStringView trimmed(QStringView row, qsizetype from, qsizetype to)
{
    from = std::clamp<qsizetype>(from, 0, row.size());
    to = std::clamp<qsizetype>(to, from, row.size());
    while (from < to && row[from] == u' ')
        ++from;
    while (to > from && row[to - 1] == u' ')
        --to;
    return row.sliced(from, to - from);
}

int fixedColumnScan(QStringView text, std::array<FixedRow, Players> &rows)
{
    const qsizetype header = text.indexOf(u"num score ping");
    if (header < 0)
        return 0;
    qsizetype at = text.indexOf(u"\r\n", text.indexOf(u"\r\n", header) + 2) + 2; // past the dashes
    int count = 0;
    while (count < Players) {
        const qsizetype end = text.indexOf(u"\r\n", at);
        if (end <= at)
            break;
        const QStringView row = text.sliced(at, end - at);
        at = end + 2;
        const qsizetype L = row.size();
        if (L < 55)
            continue;
        FixedRow &r = rows[size_t(count++)];
        r.slot = trimmed(row, 0, 3);
        r.score = trimmed(row, 3, 9);
        r.ping = trimmed(row, 9, 14);
        r.name = trimmed(row, 14, L - 41);
        r.lastmsg = trimmed(row, L - 41, L - 34);
        const QStringView address = trimmed(row, L - 34, L - 12);
        const qsizetype colon = address.lastIndexOf(u':');
        r.ip = colon < 0 ? address : address.first(colon);
        r.port = colon < 0 ? QStringView() : address.sliced(colon + 1);
        r.qport = trimmed(row, L - 12, L - 6);
        r.rate = trimmed(row, L - 6, L);
    }
    return count;
}

// What stands in the output before a check: the last few announcements.
QString standingActivity()
{
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("\r\n12:00:00>say [Brimvale]: Welcome to the server\r\n") + QString(47, u'=')
                + QStringLiteral("\r\nconsole: [Brimvale]: Welcome to the server\r\n");
    return text;
}

QString echoOf(Assembly &e) { return QStringLiteral("\r\n") + Framing::echo(TextFormats::longTime(e.clock().timeOfDay()), Full); }

// The output as a check leaves it: the standing activity, the echo, the reply.
void standing(Assembly &e, const QString &table)
{
    e.output().clear();
    e.output().append(standingActivity());
    e.output().appendEcho(Full, echoOf(e));
    e.output().append(table);
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_parse: %s\n", what);
    std::exit(1);
}

// Each time is the median over the rounds; each ratio the median of the rounds' own ratios.
struct Figures
{
    double python = -1, fixed = 0, parse = 0, scoresRules = 0, check = 0, repaint = 0, grow64 = 0, grow256 = 0;
    double parseRatio = 0, scoresRatio = 0, checkRatio = 0, repaintRatio = 0, grow = 0;
    QString pythonWhy;
};

// takeStatusReply' own road without the merge: the command's echo in the output, the scan of
// the reply into a warm scan.
bool parseOnly(Assembly &e, StatusScan &scan)
{
    const QString &all = e.output().text();
    const qsizetype at = e.output().echoAt(Full);
    if (at < 0)
        return false;
    StatusReply::read(ScanKind::Full, QStringView(all).sliced(at), scan);
    return scan.outcome == StatusScan::Outcome::Rows;
}

// An engine with every rule on whose output holds the status table after its echo, merged once.
struct ScoresFixture
{
    bench::BenchEngine b;
    StatusScan scan;
    // The reply the merge's scan was read from, kept apart: the rules may write to the output.
    QString reply;
    StatusScan parsed;

    explicit ScoresFixture(const QString &table, int players)
    {
        bench::everyRuleOn(*b);
        standing(*b, table);
        reply = b->output().text().mid(b->output().echoAt(Full));
        parsed = StatusReply::read(ScanKind::Full, reply);
        if (takeEchoedStatusReply(b->output(), b->parser(), Full) != ScanResult::Merged || b->server().PlayerCount != players)
            fail("the status table was not merged");
    }
    void parse()
    {
        if (!parseOnly(*b, scan))
            fail("the parse failed");
    }
    void scoresAndRules()
    {
        if (takeEchoedStatusReply(b->output(), b->parser(), Full) != ScanResult::Merged)
            fail("GetScores failed");
        b->check().runRules();
    }
    // The scan parsed once beforehand.
    void mergeAndRules()
    {
        if (!b->merge().mergeScan(parsed, b->clock().now()).merged)
            fail("the merge refused the scan");
        b->check().runRules();
    }
};

// The whole check on a shown main window, as runCheck runs it less its waits: the notice and
// echo, the reply as the server cuts it into datagrams, takeStatusReply, the grid, the rules, the grid
// again. The repaint that follows on the event loop is timed on its own.
struct CheckFixture
{
    bench::BenchEngine b;
    MainWindow window;
    QStringList datagrams;
    QString standingText = standingActivity();
    PlayerGrid gridBefore;

    explicit CheckFixture(const QString &table)
    {
        window.attach(b.engine->windowParts());
        window.restoreWindow({QSize(window.px(9240), window.px(7860)), 0});
        window.show();
        QApplication::processEvents();
        bench::everyRuleOn(*b);
        for (int twips : {500, 950, 500, 550, 950, 1000, 550, 550})
            gridBefore.leastWidths << window.px(twips);
        gridBefore.header = {QStringLiteral("Client"), QStringLiteral("Name"), QStringLiteral("Ping"),
                             QStringLiteral("Score"),  QStringLiteral("IP"),   QStringLiteral("Joined"),
                             QStringLiteral("Status"), QStringLiteral("Warn")};
        QString wire = table;
        wire.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QString prefix = QString::fromLatin1("\xFF\xFF\xFF\xFF\x01print\n");
        for (qsizetype at = 0; at < wire.size(); at += 8000)
            datagrams.append(prefix + wire.mid(at, 8000));
        prepare();
        check();
        if (b->server().PlayerCount != Players || !b->queue().isEmpty())
            fail("the check did not keep every player");
    }
    // Where a check finds the box: earlier activity, caret and view at the end.
    void prepare()
    {
        b->output().clear();
        b->output().append(standingText);
        window.txtOutput->caretToEnd();
        // The grid as a scan ago: other rows than this check's, as pings and scores change from
        // scan to scan, so its first refresh has every row to show.
        window.showPlayers(gridBefore);
        QApplication::processEvents();
    }
    // Kept out of line so that a profiler can collect this call alone (callgrind --toggle-collect).
    [[gnu::noinline]] void check()
    {
        Assembly &e = *b;
        e.output().append(QStringLiteral("\r\nRunning a TK check.....\r\n"));
        e.output().appendEcho(Full, echoOf(e));
        for (const QString &d : datagrams)
            e.output().appendReply(Framing::replyText(d));
        if (takeEchoedStatusReply(e.output(), e.parser(), Full) != ScanResult::Merged)
            fail("the check's reply was not accepted");
        e.status().refreshRoster();
        e.check().runRules();
        e.status().refreshRoster();
        // The caret the replies left for the event loop counts with the check.
        e.output().flushCaret();
    }
    // What the window does once the check has returned to the event loop: the repaint.
    void repaint() { QApplication::processEvents(); }
};

Figures measure(const QString &script)
{
    Figures f;
    const QString table = bench::statusTable(Players);

    // The same text for the Python parser, as 8-bit bytes.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/status.txt");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(table.toLatin1()) != table.size())
            fail("cannot write the status text");
    }
    std::fprintf(stderr, "status text: %lld bytes, %d players\n", static_cast<long long>(table.size()), Players);

    static std::array<FixedRow, Players> fixedRows;
    if (fixedColumnScan(table, fixedRows) != Players)
        fail("the fixed-column scan did not find every row");
    ScoresFixture s(table, Players);
    // The yardstick and Brimvale read the same fields.
    for (int i = 0; i < Players; ++i) {
        const PlayerRecord &p = s.b->server().Players[i + 1];
        const FixedRow &r = fixedRows[size_t(i)];
        if (p.Name != r.name || p.IP != r.ip || p.PlayerPort != r.port || p.PlayerRate != r.rate || p.Score != r.score)
            fail("the fixed-column scan reads other fields than Brimvale");
    }
    ScoresFixture small(bench::statusTable(SmallRoster), SmallRoster);
    ScoresFixture large(table, Players);
    CheckFixture c(table);

    const Timed fixed([&] {
        benchmark::DoNotOptimize(fixedColumnScan(table, fixedRows));
        benchmark::ClobberMemory();
    });
    const Timed parse([&] { s.parse(); });
    const Timed scoresRules([&] { s.scoresAndRules(); });
    const Timed grow64([&] { small.mergeAndRules(); });
    const Timed grow256([&] { large.mergeAndRules(); });

    // A shared machine has busy spells that slow whatever runs in them: every figure is taken
    // once a round, its yardstick next to it, and each ratio is read within its own round.
    constexpr int Rounds = 9;
    struct Round
    {
        double python, fixed, parse, scoresRules, check, repaint, grow64, grow256;
    };
    std::vector<Round> rounds;
    for (int r = 0; r < Rounds; ++r) {
        Round t{};
        t.python = bench::pythonSeconds(script, path, Players, &f.pythonWhy);
        if (t.python <= 0)
            return f;
        t.fixed = fixed.perCall();
        t.parse = parse.perCall();
        t.scoresRules = scoresRules.perCall();
        t.grow64 = grow64.perCall();
        t.grow256 = grow256.perCall();
        t.check = perCallPrepared([&] { c.prepare(); }, [&] { c.check(); }, 9);
        t.repaint = perCallPrepared(
            [&] {
                c.prepare();
                c.check();
            },
            [&] { c.repaint(); }, 5);
        rounds.push_back(t);
    }
    if (!s.b->queue().isEmpty())
        fail("a rule queued a command");

    const auto over = [&](auto of) {
        std::vector<double> v;
        for (const Round &t : rounds)
            v.push_back(of(t));
        return bench::median(v);
    };
    f.python = over([](const Round &t) { return t.python; });
    f.fixed = over([](const Round &t) { return t.fixed; });
    f.parse = over([](const Round &t) { return t.parse; });
    f.scoresRules = over([](const Round &t) { return t.scoresRules; });
    f.check = over([](const Round &t) { return t.check; });
    f.repaint = over([](const Round &t) { return t.repaint; });
    f.grow64 = over([](const Round &t) { return t.grow64; });
    f.grow256 = over([](const Round &t) { return t.grow256; });
    f.parseRatio = over([](const Round &t) { return t.parse / t.fixed; });
    f.scoresRatio = over([](const Round &t) { return t.scoresRules / t.python; });
    f.checkRatio = over([](const Round &t) { return t.check / t.python; });
    f.repaintRatio = over([](const Round &t) { return t.repaint / t.python; });
    f.grow = over([](const Round &t) { return t.grow256 / t.grow64; });
    return f;
}

// One figure's work over and over with no timing, for a profiler (valgrind --tool=callgrind,
// perf record) to look at: parse, scores (takeStatusReply and the rules), merge, check.
int profile(const QString &what, int times)
{
    const QString table = bench::statusTable(Players);
    if (what == QStringLiteral("check")) {
        CheckFixture c(table);
        for (int i = 0; i < times; ++i) {
            c.prepare();
            c.check();
            c.repaint();
        }
        return 0;
    }
    ScoresFixture s(table, Players);
    for (int i = 0; i < times; ++i) {
        if (what == QStringLiteral("parse"))
            s.parse();
        else if (what == QStringLiteral("scores"))
            s.scoresAndRules();
        else if (what == QStringLiteral("merge"))
            s.mergeAndRules();
        else
            return 2;
    }
    return 0;
}

QList<Row> rows(const Figures &f)
{
    const auto ms = [](double s) { return bench::duration(s); };
    const auto times = [](double r) { return bench::fixed(r, r < 1 ? 3 : 2) + QStringLiteral(" x"); };
    QList<Row> out;
    const QString n = QString::number(Players);
    if (f.python <= 0) {
        out.append({Figure, QStringLiteral("Python 3 regex parser, %1 rows").arg(n), f.pythonWhy, {}, Row::Fail});
        return out;
    }
    out.append({Figure, QStringLiteral("Parse %1 rows: Python 3 regex parser").arg(n), ms(f.python),
                QStringLiteral("reference"), Row::Info});
    out.append({Figure, QStringLiteral("Parse %1 rows: fixed-column C++ limit").arg(n), ms(f.fixed),
                QStringLiteral("reference"), Row::Info});
    const double parseRatio = f.parseRatio;
    out.append({Figure, QStringLiteral("Parse %1 rows: Brimvale / fixed-column limit").arg(n),
                times(parseRatio) + QStringLiteral(" (") + ms(f.parse) + u')', QStringLiteral("<= 3 x"),
                bench::verdict(parseRatio <= 3.0)});
    const double scoresRatio = f.scoresRatio;
    out.append({Figure, QStringLiteral("takeStatusReply + mergeScan + every rule / Python"),
                times(scoresRatio) + QStringLiteral(" (") + ms(f.scoresRules) + u')', QStringLiteral("<= 0.2 x"),
                bench::verdict(scoresRatio <= 0.2)});
    const double checkRatio = f.checkRatio;
    out.append({Figure, QStringLiteral("Whole check, output and grid (offscreen) / Python"),
                times(checkRatio) + QStringLiteral(" (") + ms(f.check) + u')', QStringLiteral("<= 1 x"),
                bench::verdict(checkRatio <= 1.0)});
    out.append({Figure, QStringLiteral("Repaint after the check (offscreen) / Python"),
                times(f.repaintRatio) + QStringLiteral(" (") + ms(f.repaint) + u')', QStringLiteral("reference"),
                Row::Info});
    const double grow = f.grow;
    out.append({Figure, QStringLiteral("Merge + every rule: t(256) / t(64)"),
                bench::fixed(grow, 2) + QStringLiteral(" (") + ms(f.grow256) + QStringLiteral(" vs ") + ms(f.grow64)
                    + u')',
                QStringLiteral("<= 5"), bench::verdict(grow <= 5.0)});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    bench::privateHome(home.path());
    const QString rowsPath = bench::takeOption(argc, argv, "--rows");
    QString script = bench::takeOption(argc, argv, "--python");
    if (script.isEmpty())
        script = QStringLiteral(BRIMVALE_BENCH_DIR "/status_regex.py");
    const QString profiled = bench::takeOption(argc, argv, "--profile");
    const QString times = bench::takeOption(argc, argv, "--times");
    QApplication app(argc, argv);
    if (!profiled.isEmpty())
        return profile(profiled, times.isEmpty() ? 200 : times.toInt());

    const Figures f = measure(script);
    std::fprintf(stderr,
                 "python %.1f us, fixed %.1f us, parse %.1f us, takeStatusReply+rules %.1f us, check %.1f us, repaint %.1f us, "
                 "merge+rules 64: %.1f us, 256: %.1f us\n",
                 f.python * 1e6, f.fixed * 1e6, f.parse * 1e6, f.scoresRules * 1e6, f.check * 1e6, f.repaint * 1e6, f.grow64 * 1e6,
                 f.grow256 * 1e6);
    return bench::writeRows(rowsPath, rows(f)) ? 0 : 1;
}
