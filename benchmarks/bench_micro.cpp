// The in-process figures: what a wait costs both ways, one check's work at three roster sizes,
// the grid's redraws during a refresh, and a reply appended to a full activity output.
//
//     bench_micro [--rows FILE] [Google Benchmark options]
//
// The usual benchmark report goes to standard output; the rows of ./bench's table go to FILE
// (standard output when not given) after the run.

#include "BenchSupport.h"
#include "ServerModel.h"
#include "core/Clock.h"
#include "core/TextFormats.h"
#include "link/Framing.h"
#include "ui/MainWindow.h"
#include "ui/OutputBox.h"
#include "ui/PlayerGridModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

using bench::Row;

namespace {

constexpr int Sizes[] = {16, 64, 256};
constexpr double WaitLength = 2.0;
constexpr int ReplyChars = 1024;
constexpr int FullChars = 23000;

// The console text per datagram, as the server cuts long output.
constexpr int Split = 8000;
const QByteArray PrintPrefix("\xFF\xFF\xFF\xFF\x01print\n", 11);

ServerModel serverWith(int players)
{
    ServerModel model;
    model.setMap("obj/obj_team2");
    model.setCvar("sv_maxclients", "256");
    for (int i = 0; i < players; ++i) {
        model.addPlayer("[Clan]Soldier" + QByteArray::number(i));
        SimPlayer &p = model.players.last();
        p.ping = 40 + i % 200;
        p.score = i % 40 - 5;
        p.lastmsg = (i * 7) % 1000;
    }
    return model;
}

// The reply datagrams as they arrive, already read as 8-bit text.
QStringList replyFor(const ServerModel &model, bool full)
{
    if (!full)
        return {QString::fromLatin1(model.statusResponse())};
    const QByteArray text = model.statusText();
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += Split)
        pieces.append(QString::fromLatin1(PrintPrefix + text.mid(at, Split)));
    return pieces;
}

// A main window on a bench engine, shown headless, with every rule switched on and lists
// that match nobody: each rule walks the whole roster and no kick goes to the queue.
struct Window
{
    bench::BenchEngine b;
    MainWindow window;

    Window()
    {
        window.attach(b.engine->windowParts());
        window.restoreWindow({QSize(window.px(9240), window.px(7860)), 0});
        window.show();
        QApplication::processEvents();

        bench::everyRuleOn(*b);
    }

    // Where the last reply left the box: caret and view on the newest line.
    void showNewest()
    {
        window.txtOutput->caretToEnd();
        QApplication::processEvents();
    }
};

// What stands in the output before a check: the last few announcements.
QString standingActivity()
{
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("\r\n12:00:00>say [Brimvale]: Welcome to the server\r\n") + QString(47, u'=')
                + QStringLiteral("\r\nconsole: [Brimvale]: Welcome to the server\r\n");
    return text;
}

struct CheckFixture : Window
{
    QString cmd;
    QStringList reply;
    QString standing = standingActivity();

    CheckFixture(int players, bool full)
        : cmd(full ? QStringLiteral("status") : QStringLiteral("getStatus")),
          reply(replyFor(serverWith(players), full))
    {
        // The first scan brings everyone in; the timed ones merge into a known roster.
        if (!(prepare(), check()) || b->server().PlayerCount != players) {
            std::fprintf(stderr, "bench: the %s reply for %d players was not accepted\n", qPrintable(cmd), players);
            std::abort();
        }
    }

    void prepare()
    {
        b->output().clear();
        b->output().append(standing);
        showNewest();
    }

    // runCheck's road less its waits: the echo, the reply datagrams, takeStatusReply (which merges),
    // the grid, every rule in its order, and the grid again after the (empty) drain.
    bool check()
    {
        Assembly &e = *b;
        e.output().append(QStringLiteral("\r\nRunning a TK check.....\r\n"));
        e.output().appendEcho(cmd, QStringLiteral("\r\n") + Framing::echo(TextFormats::longTime(e.clock().timeOfDay()), cmd));
        for (const QString &piece : reply)
            e.output().appendReply(Framing::replyText(piece));
        if (takeEchoedStatusReply(e.output(), e.parser(), cmd) != ScanResult::Merged)
            return false;
        e.status().refreshRoster();
        RuleTable &r = e.rules();
        r.run(RuleTable::Rule::TeamKills);
        r.run(RuleTable::Rule::Banned);
        r.run(RuleTable::Rule::HighPing);
        r.run(RuleTable::Rule::QPort);
        r.run(RuleTable::Rule::Rate);
        r.run(RuleTable::Rule::BadWords);
        e.rules().run(RuleTable::Rule::Impersonators);
        e.status().refreshRoster();
        return e.queue().isEmpty();
    }
};

void BM_Check(benchmark::State &state, int players, bool full)
{
    CheckFixture f(players, full);
    for (auto _ : state) {
        state.PauseTiming();
        f.prepare();
        state.ResumeTiming();
        if (!f.check())
            state.SkipWithError("the check condemned someone or lost the reply");
    }
    state.counters["per_player"] = benchmark::Counter(double(players), benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
}

Task<> waitOnce(Waits &waits) { co_await waits.WaitSecs(WaitLength); }

void BM_WaitSuspended(benchmark::State &state)
{
    // The program's wait: the work suspended, the event loop idle until the timer.
    bench::BenchEngine b;
    for (auto _ : state) {
        const Task<> wait = waitOnce(b->waits());
        while (!wait.done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void BM_WaitProcessEvents(benchmark::State &state)
{
    // The naive reading of the wait: let events run, look at the clock, again.
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        while (clock.nsecsElapsed() < qint64(WaitLength * 1e9))
            QCoreApplication::processEvents();
    }
}

// Keeps every result while the console shows them as usual.
class Collector : public benchmark::ConsoleReporter
{
public:
    struct Result
    {
        double realSeconds = 0;
        double cpuSeconds = 0;
        bool failed = false;
    };
    std::map<std::string, Result> results;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Repeated benchmarks are judged on their median.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            Result &r = results[run.run_name.function_name];
            r.realSeconds = run.GetAdjustedRealTime() / unit;
            r.cpuSeconds = run.GetAdjustedCPUTime() / unit;
            r.failed = run.error_occurred;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const Result *find(const std::string &name) const
    {
        const auto it = results.find(name);
        return it == results.end() || it->second.failed ? nullptr : &it->second;
    }
};

std::string checkName(bool full, int players)
{
    return std::string("check/") + (full ? "full/" : "light/") + std::to_string(players);
}

void registerAll()
{
    for (const bool full : {true, false})
        for (const int players : Sizes)
            benchmark::RegisterBenchmark(checkName(full, players).c_str(), BM_Check, players, full)
                ->Repetitions(5)
                ->MinTime(0.2)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("wait/suspended", BM_WaitSuspended)
        ->Iterations(1)
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("wait/processEvents", BM_WaitProcessEvents)
        ->Iterations(1)
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
}

QList<Row> waitRows(const Collector &c)
{
    const auto *suspended = c.find("wait/suspended");
    const auto *naive = c.find("wait/processEvents");
    if (!suspended || !naive)
        return {{1, QStringLiteral("WaitSecs(2): CPU"), QStringLiteral("not measured"), {}, Row::Fail}};
    const double share = suspended->cpuSeconds / suspended->realSeconds;
    const QString wall = QStringLiteral(" CPU in ");
    return {
        {1, QStringLiteral("WaitSecs(2), work suspended"),
         bench::duration(suspended->cpuSeconds) + wall + bench::duration(suspended->realSeconds) + QStringLiteral(" (")
             + bench::fixed(share * 100, 3) + QStringLiteral("%)"),
         QStringLiteral("CPU < 1% of the wait"), bench::verdict(share < 0.01)},
        {1, QStringLiteral("WaitSecs(2), processEvents() loop"),
         bench::duration(naive->cpuSeconds) + wall + bench::duration(naive->realSeconds),
         QStringLiteral("reference"), Row::Info},
        {1, QStringLiteral("CPU, processEvents() loop / suspended wait"),
         bench::fixed(naive->cpuSeconds / std::max(suspended->cpuSeconds, 1e-9), 0) + QStringLiteral(" x"),
         QStringLiteral("reference"), Row::Info},
    };
}

QList<Row> checkRows(const Collector &c)
{
    QList<Row> rows;
    for (const bool full : {true, false}) {
        const QString kind = full ? QStringLiteral("full") : QStringLiteral("light");
        for (const int players : Sizes) {
            const auto *r = c.find(checkName(full, players));
            const QString figure = QStringLiteral("Check, %1 status, %2 players").arg(kind).arg(players);
            if (!r) {
                rows.append({3, figure, QStringLiteral("not measured"), {}, Row::Fail});
                continue;
            }
            rows.append({3, figure,
                         bench::duration(r->realSeconds) + QStringLiteral(" (") + bench::duration(r->realSeconds / players)
                             + QStringLiteral(" per player)"),
                         QStringLiteral("reference"), Row::Info});
        }
        const auto *t64 = c.find(checkName(full, 64));
        const auto *t256 = c.find(checkName(full, 256));
        const QString figure = QStringLiteral("Check, %1 status: t(256) / t(64)").arg(kind);
        if (t64 && t256) {
            const double ratio = t256->realSeconds / t64->realSeconds;
            rows.append({3, figure, bench::fixed(ratio, 2), QStringLiteral("<= 16 (the merge's own bound)"),
                         bench::verdict(ratio <= 16)});
        } else {
            rows.append({3, figure, QStringLiteral("not measured"), {}, Row::Fail});
        }
    }
    return rows;
}

// A 1 KiB reply as the box takes it (kept, shown in the widget, the caret moved) on an empty
// box and on one holding 23,000 characters. The two alternate in rounds, each of its own
// appends timed alone, so that a busy spell of a shared machine falls on both alike.
Row appendRow()
{
    Window w;
    QString filler;
    while (filler.size() < FullChars)
        filler += QStringLiteral("console: [Brimvale]: Welcome to the server, the next map is obj/obj_team2   \r\n");
    // Whole lines, as the box holds them: a reply that went on the last one would make it the
    // widest and bring up the horizontal scroll bar, a cost of its own.
    filler.truncate(FullChars - 2);
    filler += QStringLiteral("\r\n");
    QString piece;
    while (piece.size() < ReplyChars)
        piece += QStringLiteral("broadcast: print \"[Clan]Soldier12 was kicked\\n\" - a line of the reply   \r\n");
    piece.truncate(ReplyChars - 2);
    piece += QStringLiteral("\r\n");

    ActivityOutput &output = w.b->output();
    // The window is painted once a round, not before each append: painting the box's lines
    // just before would leave the caches cold for one case and not the other, and the figure
    // is about the append.
    const auto appendAt = [&](const QString &standing) {
        std::vector<double> times;
        for (int i = 0; i < 200; ++i) {
            output.clear();
            if (!standing.isEmpty())
                output.append(standing);
            w.window.txtOutput->caretToEnd();
            const double start = bench::threadCpuSeconds();
            output.appendReply(piece);
            output.flushCaret();
            times.push_back(bench::threadCpuSeconds() - start);
        }
        QApplication::processEvents();
        return bench::median(times);
    };
    std::vector<double> empty, full, ratios;
    for (int round = 0; round < 15; ++round) {
        empty.push_back(appendAt(QString()));
        full.push_back(appendAt(filler));
        ratios.push_back(full.back() / empty.back());
    }
    const QString figure = QStringLiteral("Append 1 KiB reply: at 23,000 chars / empty");
    // The box took the reply without emptying itself first, so both sizes were measured, and
    // the widget shows what the output holds.
    if (output.size() != FullChars + ReplyChars
        || QString(output.text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) != w.window.txtOutput->toPlainText())
        return {4, figure, QStringLiteral("the box was emptied before the append"), {}, Row::Fail};
    const double ratio = bench::median(ratios);
    return {4, figure,
            bench::fixed(ratio, 2) + QStringLiteral(" x (") + bench::duration(bench::median(full)) + QStringLiteral(" vs ")
                + bench::duration(bench::median(empty)) + u')',
            QStringLiteral("<= 2 x"), bench::verdict(ratio <= 2.0)};
}

// Counts what one refresh of a full grid does to the view: model resets, cell changes, and
// the paints of the grid's viewport once the window has caught up.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

Row gridRow()
{
    CheckFixture f(256, true);
    QApplication::processEvents();
    int resets = 0;
    int changed = 0;
    int structural = 0;
    PlayerGridModel *model = f.window.gridModel;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    int signalled = 0;
    // The cells the signals name: a column's changed cells come as runs of rows.
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
        changed += (to.row() - from.row() + 1) * (to.column() - from.column() + 1);
        ++signalled;
    });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++structural; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++structural; });
    QObject::connect(model, &QAbstractItemModel::layoutChanged, [&] { ++structural; });
    PaintCounter counter;
    f.window.gridPlayers->viewport()->installEventFilter(&counter);

    // Other pings, as the next scan brings them: one cell of every row changes.
    ServerState &server = f.b->server();
    for (int i = 1; i <= server.PlayerCount; ++i)
        server.Players[i].Ping = QString::number(server.Players[i].Ping.toInt() + 1);
    const int rowCount = model->rowCount();
    f.b->status().refreshRoster();
    QApplication::processEvents();
    const int otherResets = resets, otherChanged = changed, otherStructural = structural, otherPaints = counter.paints;
    const int otherSignals = signalled;
    // The same rows again, as the second refresh of a check whose rules changed nothing.
    f.b->status().refreshRoster();
    QApplication::processEvents();
    const int sameSignals = resets + changed + structural - otherResets - otherChanged - otherStructural;
    const int samePaints = counter.paints - otherPaints;

    f.window.gridPlayers->viewport()->removeEventFilter(&counter);
    // Every ping cell named once, none of the rest of the grid, in one run; one paint of what
    // changed.
    const bool ok = otherResets == 0 && otherChanged == rowCount && otherSignals == 1 && otherStructural == 0 && otherPaints <= 1
                    && sameSignals == 0 && samePaints == 0;
    return {3, QStringLiteral("Grid refresh, 256 players"),
            QStringLiteral("other rows: %1 model reset, %2 cells changed in %7 dataChanged, %3 row/layout signals, "
                           "%4 viewport paint; the same rows: %5 signals, %6 paints")
                .arg(otherResets)
                .arg(otherChanged)
                .arg(otherStructural)
                .arg(otherPaints)
                .arg(sameSignals)
                .arg(samePaints)
                .arg(otherSignals),
            QStringLiteral("no reset, each changed cell named once, a column's run in one dataChanged, <= 1 paint; then nothing"),
            bench::verdict(ok)};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    bench::privateHome(home.path());
    const QString rowsPath = bench::takeOption(argc, argv, "--rows");
    QApplication app(argc, argv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    registerAll();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    QList<Row> rows = waitRows(collector);
    rows += checkRows(collector);
    rows.append(gridRow());
    rows.append(appendRow());
    return bench::writeRows(rowsPath, rows) ? 0 : 1;
}
