// One accepted status reply end to end (the activity text as it stands, takeStatusReply, the merge
// into a full roster), and the refresh of a 256-row grid on the real main window.

#include "BenchSupport.h"
#include "app/Assembly.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QPixmap>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Synthetic server replies are placed in an engine's activity output behind the echo of their
// command, and the loops time either reading that text or refreshing the grid from the roster. A
// full reply fills the roster once before timing, so the timed merges meet players who are already
// known. Input is built outside the loops, and each iteration reads the same standing text. A
// setup that does not merge completely aborts the run instead of yielding a number.
const QString Header = QStringLiteral("num score ping name            lastmsg address               qport rate");
const QString Separator = QStringLiteral("--- ----- ---- --------------- ------- --------------------- ----- -----");

QString right(const QString &text, int width) { return text.rightJustified(width, u' '); }
QString left(const QString &text, int width) { return text.leftJustified(width, u' '); }

QString name(int i) { return QStringLiteral("[Clan]Player%1").arg(i); }

// Rows must line up with Header and Separator: the name is padded to 16 and the address to 22, one
// more than their dashes, which supplies the blank between columns. The longest name at 256
// players, "[Clan]Player255", has 15 characters and just fits; padding does not cut longer text.
QString fullReply(int players)
{
    QString text = QStringLiteral("map: obj/obj_team2\r\n") + Header + "\r\n" + Separator + "\r\n";
    for (int i = 0; i < players; ++i) {
        const QString address = QStringLiteral("10.0.%1.%2:12203").arg(i / 256).arg(i % 256);
        // Scores run from -5 to 34 and pings from 40 to 239, so widths and signs vary. Player 45
        // gets score 0, ping 85 and lastmsg 315.
        text += right(QString::number(i), 3) + u' ' + right(QString::number(i % 40 - 5), 5) + u' '
            + right(QString::number(40 + i % 200), 4) + u' ' + left(name(i), 16) + right(QString::number(i * 7), 7)
            + u' ' + left(address, 22) + right(QString::number(20000 + i), 5) + u' ' + right(QStringLiteral("25000"), 5)
            + "\r\n";
    }
    return text + "\r\n";
}

QString lightReply(int players)
{
    // Latin-1 keeps each \xFF byte as one character; read as UTF-8 these bytes would be invalid.
    QString text = QString::fromLatin1("\xFF\xFF\xFF\xFF\x01statusResponse\r\n")
        + "\\sv_hostname\\Bench\\g_gametype\\1\\mapname\\obj/obj_team2\\cheats\\0\\sv_maxclients\\256\r\n";
    // Ping and name follow the same formulas as in fullReply, so both replies describe the same
    // players.
    for (int i = 0; i < players; ++i)
        text += QString::number(40 + i % 200) + " \"" + name(i) + "\"\r\n";
    return text;
}

// The underline is as long as the stamped line: "12:00:00>status" gives 15 equals signs.
QString echo(const QString &cmd)
{
    const QString line = QStringLiteral("12:00:00>") + cmd;
    return "\r\n" + line + "\r\n" + QString(line.size(), u'=') + "\r\n";
}

// An engine on throw-away directories; a fault aborts the run.
struct BenchEngine
{
    // Declared before engine, so the directories are removed only after the engine is destroyed.
    QTemporaryDir config, exe;
    std::unique_ptr<Assembly> engine;

    BenchEngine()
    {
        Assembly::Environment env;
        env.configDir = config.path();
        env.exeDir = exe.path();
        env.endProcess = [](int code) {
            std::fprintf(stderr, "fault, process would end with %d\n", code);
            std::abort();
        };
        engine = std::make_unique<Assembly>(env);
        engine->settings().FileLoc = exe.path() + u'/';
    }

    // Earlier activity (a say, its reply) before the request, then the echo and the reply.
    void standing(const QString &cmd, const QString &reply)
    {
        // Without this, the reply from fillRoster would still stand in front of the one being
        // timed.
        engine->output().clear();
        const QString say = QStringLiteral("say [Brimvale]: Welcome to the server");
        for (int i = 0; i < 40; ++i) {
            engine->output().appendEcho(say, echo(say));
            engine->output().append(QStringLiteral("Welcome\r\n"));
        }
        engine->output().appendEcho(cmd, echo(cmd));
        engine->output().append(reply);
    }
};

// Uses the full form even for the light benchmark, because a light reply naming several unknown
// players can end in NeedsFullStatus instead of a merge.
void fillRoster(BenchEngine &b, int players)
{
    b.standing(QStringLiteral("status"), fullReply(players));
    if (takeEchoedStatusReply(b.engine->output(), b.engine->parser(), QStringLiteral("status")) != ScanResult::Merged || b.engine->server().PlayerCount != players)
        std::abort();
}

void runReply(benchmark::State &state, bool full)
{
    const int players = int(state.range(0));
    BenchEngine b;
    fillRoster(b, players);
    const QString cmd = full ? QStringLiteral("status") : QStringLiteral("getStatus");
    b.standing(cmd, full ? fullReply(players) : lightReply(players));
    for (auto _ : state) {
        const ScanResult r = takeEchoedStatusReply(b.engine->output(), b.engine->parser(), cmd);
        benchmark::DoNotOptimize(r);
        if (r != ScanResult::Merged || b.engine->server().PlayerCount != players)
            state.SkipWithError("reply not accepted");
    }
    // The inverted rate reads as time per player: 64 players in 32 microseconds per iteration show
    // as 0.5 microseconds.
    state.counters["per_player"] = benchmark::Counter(double(players), benchmark::Counter::kIsIterationInvariantRate
                                                                      | benchmark::Counter::kInvert);
    // Counts the whole activity text, including the 40 say rounds, not just the reply.
    state.counters["chars"] = double(b.engine->output().size());
}

void BM_FullReply(benchmark::State &state) { runReply(state, true); }
void BM_LightReply(benchmark::State &state) { runReply(state, false); }

void BM_GridRefresh(benchmark::State &state, bool paint)
{
    const int players = int(state.range(0));
    BenchEngine b;
    fillRoster(b, players);
    MainWindow window;
    window.attach(b.engine->windowParts());
    window.show();
    // Handles the events pending from show() now, so the first iteration does not pay for them.
    QApplication::processEvents();
    for (auto _ : state) {
        b.engine->status().refreshRoster();
        if (paint)
            benchmark::DoNotOptimize(window.gridPlayers->grab()); // renders what the grid shows
    }
    state.counters["per_row"] = benchmark::Counter(double(players), benchmark::Counter::kIsIterationInvariantRate
                                                                   | benchmark::Counter::kInvert);
}

void BM_GridRefreshModel(benchmark::State &state) { BM_GridRefresh(state, false); }
void BM_GridRefreshPainted(benchmark::State &state) { BM_GridRefresh(state, true); }

} // namespace

BENCHMARK(BM_FullReply)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightReply)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridRefreshModel)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridRefreshPainted)->Arg(256)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin on construction; a platform the
    // caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing here may touch the real user's configuration.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    // Takes its own flags out of argv, as QApplication did before it, so whatever remains is
    // unknown and ends the run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
