// The figures of a whole program against the simulator on 127.0.0.1:
//
//     bench_process startup    [--rows FILE] [--runs N]     exec to the main window shown
//     bench_process idle       [--rows FILE] [--seconds N]  CPU of an unattended run, 64 players
//     bench_process memory     [--rows FILE] [--seconds N]  resident memory over N s of checks, 256 players
//     bench_process quiet      [--rows FILE] [--seconds N]  CPU at idle, a quiet server, CheckInt 20 s
//     bench_process checks     [--rows FILE] [--only daemon|shown|minimised|few]
//                                                          CPU per check of the whole program, next to
//                                                          the Python parse of the same status text
//     bench_process responsive [--rows FILE]                a 10 ms timer while SendCommands waits
//
// The real brimvale runs headless on a private settings store and working directory, with
// BRIMVALE_TRACE_STARTUP set so that it tells when its window is up.

#include "BenchSupport.h"
#include "SimServer.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using bench::Row;

namespace {

// Taken off each measured start, because the program spends this long on its splash. A start
// traced at 1.9 s after exec is reported as 0.4 s and meets the 0.5 s bound.
constexpr double SplashWait = 1.5;
constexpr double MiB = 1024.0 * 1024.0;

// Lets events run for that long without spinning.
void pause(double seconds)
{
    // The memory run passes the time left until a set moment, which is negative once that moment
    // has gone by. Such a wait ends at once.
    if (seconds <= 0)
        return;
    QEventLoop loop;
    // The timer is created before the loop is entered and its quit arrives as an event, so even a
    // wait that rounds down to 0 ms still lets the loop run and then return.
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The real program on its own settings store, working directory and home.
class Brimvale
{
public:
    Brimvale()
    {
        QDir().mkpath(configDir());
        QDir().mkpath(workDir());
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
    }
    // Stopping here covers the early returns of the measuring functions, so a failed figure leaves
    // no program running into the next one.
    ~Brimvale() { stop(); }

    QString configDir() const { return m_home.path() + QStringLiteral("/config"); }
    // Ends in a slash, unlike configDir(), because writeWorkFile() and readWorkFile() append the
    // bare file name to it. The same string goes to the program as FileLoc.
    QString workDir() const { return m_home.path() + QStringLiteral("/work/"); }

    // Keys of the settings store beyond the ones every run gets; program: the window
    // program when empty.
    void start(const QMap<QString, QString> &settings, const QStringList &arguments, const QString &program = {})
    {
        {
            // The inner scope matters: QSettings writes its pending values to disk when destroyed,
            // so the file is complete before the process is launched and reads it.
            QSettings ini(configDir() + QStringLiteral("/brimvale12.ini"), QSettings::IniFormat);
            ini.beginGroup(QStringLiteral("Settings"));
            ini.setValue(QStringLiteral("RunBefore"), QStringLiteral("1"));
            ini.setValue(QStringLiteral("FileLoc"), workDir());
            // A free port is picked for each start.
            ini.setValue(QStringLiteral("LocalPort"), QString::number(bench::freeUdpPort()));
            ini.setValue(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
            // Applied after the common keys, so a caller's value for one of them, such as Host,
            // replaces the one set above.
            for (auto it = settings.begin(); it != settings.end(); ++it)
                ini.setValue(it.key(), it.value());
        }
        // Starts from the caller's environment, so library paths and the like still apply, then
        // redirects home and the XDG directories into the temporary directory. The user's own
        // files are left out of the run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/cache"));
        const QString runtime = m_home.path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        // The XDG rules want the runtime directory open to its owner alone, and Qt complains about
        // one with wider permissions, which would add noise to the captured output.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("BRIMVALE_TRACE_STARTUP"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        // Standard error is folded into standard output, so read() finds the trace line whichever
        // stream it is written to, and output() holds the error messages shown when a run fails.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Taken before the process is launched, so the cost of creating it is part of the start-up
        // figure. It must use the same clock as the time the program prints, as the two are
        // subtracted.
        m_startedAt = bench::monotonicSeconds();
        const QString exe = program.isEmpty() ? QStringLiteral(BRIMVALE_EXE_PATH) : program;
        // BRIMVALE_BENCH_WRAP="valgrind --tool=callgrind" (for one) runs the program beneath a
        // profiler; its CPU figures then mean nothing, its profile does.
        QStringList wrap = qEnvironmentVariable("BRIMVALE_BENCH_WRAP").split(u' ', Qt::SkipEmptyParts);
        if (wrap.isEmpty())
            m_process.start(exe, arguments);
        else {
            // Taken first: the order in which a call's arguments are made is not defined.
            const QString wrapper = wrap.takeFirst();
            m_process.start(wrapper, wrap + QStringList{exe} + arguments);
        }
    }

    // Waits for the trace of the shown window; false when it does not come.
    bool waitShown(double timeoutSeconds)
    {
        QElapsedTimer waited;
        waited.start();
        while (m_shownAt < 0 && m_process.state() != QProcess::NotRunning && waited.elapsed() < timeoutSeconds * 1000)
            pause(0.005);
        // Judged by the trace alone, so a program that printed it and then ended still counts as
        // shown. Callers that need it alive test running() afterwards.
        return m_shownAt >= 0;
    }

    // Seconds from exec to the window shown.
    double startupSeconds() const { return m_shownAt - m_startedAt; }
    double startedAt() const { return m_startedAt; }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QByteArray output() const { return m_output; }

    void stop()
    {
        // Makes a second call harmless: the destructor runs this again after a measuring function
        // has already stopped the program.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // SIGTERM closes the window as Quit does
        // Ten seconds are left for an orderly close, which lets the program finish its files. Only
        // then is it killed, and the second wait collects the dead process before QProcess is
        // destroyed.
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void writeWorkFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(workDir() + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    QString readWorkFile(const QString &name) const
    {
        QFile file(workDir() + name);
        // A file that cannot be opened reads as empty text, so counts taken from it are 0. Latin-1
        // maps each byte to one character, so no byte sequence can fail to decode.
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

private:
    void read()
    {
        // Output is added up over calls because a pipe may deliver one line in several pieces. The
        // search runs over the whole text, so a trace cut in the middle is found once the rest
        // arrives.
        m_output += m_process.readAllStandardOutput();
        static const QByteArray trace("brimvale: main window shown at ");
        const qsizetype at = m_output.indexOf(trace);
        if (m_shownAt < 0 && at >= 0) {
            const qsizetype end = m_output.indexOf('\n', at);
            // Waits for the line's end before reading the number. Without that, "12.3" of a line
            // still on its way, "12.345", would be taken as the time.
            if (end > at)
                m_shownAt = m_output.mid(at + trace.size(), end - at - trace.size()).trimmed().toDouble();
        }
    }

    // Declared before the process so that it is destroyed after it: the directory is removed once
    // the program that uses it is gone.
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_output;
    double m_startedAt = 0;
    // Negative until the trace has been read. waitShown() and read() both rely on this sign, and
    // startupSeconds() means something only after waitShown() has returned true.
    double m_shownAt = -1;
};

// Builds a scenario with the same players each time, so runs can be compared. With prefix "Idler",
// i = 5 gives Idler005, ping 40 + 185 % 160 = 65, score 1 and lastmsg 65. Pings stay within 40 to
// 199 and scores within -4 to 25, which the limits in checkCost() depend on.
QString players(int count, const QString &prefix)
{
    QString scenario = QStringLiteral("map obj/obj_team2\ncvar sv_maxclients 256\n");
    for (int i = 0; i < count; ++i)
        scenario += QStringLiteral("add %1%2 ping=%3 score=%4 lastmsg=%5\n")
                        .arg(prefix)
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(40 + (i * 37) % 160)
                        .arg(i % 30 - 4)
                        .arg((i * 13) % 400);
    return scenario;
}

// Counts since the simulator started, so a figure for a window of time is the difference of two
// calls. The whole command must match; one that merely contains "status" is not counted.
int checksSeen(const SimServer &sim)
{
    const QStringList commands = sim.commands();
    return int(std::count_if(commands.begin(), commands.end(), [](const QString &c) {
        return c == QStringLiteral("status") || c.compare(QStringLiteral("getStatus"), Qt::CaseInsensitive) == 0;
    }));
}

// Each pass makes a new Brimvale with an empty home, so no start profits from files left by the
// one before. One failed start fails the whole figure. At least one run is needed, since the
// median is read from the list.
QList<Row> startup(int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        Brimvale b;
        b.start({}, {});
        if (!b.waitShown(30)) {
            std::fprintf(stderr, "bench: brimvale showed no window:\n%s\n", b.output().constData());
            return {{6, QStringLiteral("Start-up"), QStringLiteral("no window within 30 s"), {}, Row::Fail}};
        }
        times.append(b.startupSeconds() - SplashWait);
        b.stop();
    }
    QList<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    // With 3 runs this is index 1, the middle one. With an even number it is the upper of the two
    // middle values: index 2 of 4.
    const double median = sorted.at(sorted.size() / 2);
    QStringList each;
    for (const double t : times)
        each.append(bench::fixed(t, 3));
    // The single times are listed in the order they ran, not sorted, so a slow first start can be
    // told from scattered noise.
    return {{6, QStringLiteral("Start-up: exec to window shown, less the 1.5 s splash"),
             bench::fixed(median, 3) + QStringLiteral(" s (median of ") + QString::number(runs)
                 + QStringLiteral(" plain starts: ") + each.join(QStringLiteral(", ")) + u')',
             QStringLiteral("< 0.5 s"), bench::verdict(median < 0.5)}};
}

// The CPU an unattended run costs from outside: the program checking a simulator that runs
// scenario, every checkInt ms, measured for seconds once its window is up (and settle more).
struct RunShare
{
    QString failure; // empty when measured
    double cpu = 0;  // seconds of CPU over the window
    double wall = 0;
    int checks = 0; // status requests within the window
    double share() const { return cpu / wall; }
    QString text() const
    {
        return bench::fixed(share() * 100, 3) + QStringLiteral("% (") + bench::duration(cpu) + QStringLiteral(" CPU in ")
               + bench::fixed(wall, 1) + QStringLiteral(" s; ") + QString::number(checks)
               + QStringLiteral(" status requests)");
    }
};

// CPU, clock and request count are each read at both ends of the same pause and subtracted, so
// what the program did before the window opens is left out. The CPU time is that of the child's
// process id; what this process spends is not in it.
RunShare runShare(const QString &scenario, int checkInt, double settle, double seconds)
{
    RunShare r;
    SimServer sim;
    if (!sim.start(scenario)) {
        r.failure = QStringLiteral("simulator: ") + sim.errorString();
        return r;
    }
    Brimvale b;
    b.start({{QStringLiteral("Port"), QString::number(sim.port())},
             {QStringLiteral("Pwd"), sim.password()},
             {QStringLiteral("CheckInt"), QString::number(checkInt)}},
            {QStringLiteral("-a")});
    if (!b.waitShown(30)) {
        r.failure = QStringLiteral("no window within 30 s");
        return r;
    }
    // From the shown window on: operation runs, start-up is its own figure.
    pause(settle);
    const double cpu0 = bench::processRunSeconds(b.pid());
    const double t0 = bench::monotonicSeconds();
    const int checks0 = checksSeen(sim);
    pause(seconds);
    const double cpu1 = bench::processRunSeconds(b.pid());
    r.wall = bench::monotonicSeconds() - t0;
    r.checks = checksSeen(sim) - checks0;
    // Must be read before stop(), after which the program is no longer running in any case. It
    // tells an early end from a full run.
    const bool alive = b.running();
    b.stop();
    if (cpu0 < 0 || cpu1 < 0 || !alive)
        r.failure = QStringLiteral("brimvale ended early");
    r.cpu = cpu1 - cpu0;
    return r;
}

QList<Row> idle(double seconds)
{
    constexpr int CheckInt = 5000;
    const QString figure = QStringLiteral("CPU of an unattended run: %1 s, 64 players, CheckInt 5 s")
                               .arg(bench::fixed(seconds, 0));
    const RunShare r = runShare(players(64, QStringLiteral("Idler")), CheckInt, 0, seconds);
    if (!r.failure.isEmpty())
        return {{1, figure, r.failure, {}, Row::Fail}};
    // A run that made no checks proves nothing about their cost.
    const bool checked = r.checks >= int(seconds * 1000 / CheckInt) / 2;
    return {{1, figure, r.text(), QStringLiteral("< 1% of wall time"), bench::verdict(r.share() < 0.01 && checked)}};
}

// The program without a window, where it is built.
QString daemonPath()
{
#ifdef BRIMVALED_EXE_PATH
    return QStringLiteral(BRIMVALED_EXE_PATH);
#else
    return {};
#endif
}

// What one check costs the whole program, measured from outside: the process's CPU time (all
// threads) over many checks against a server whose players' pings change at every scan, with
// every rule on; beside it the Python parser of the same status text, in the same run.
struct CheckCost
{
    // Stays negative unless the measurement ran to its end. checks() tells a failure by this sign
    // and then prints why.
    double perCheck = -1; // seconds of CPU
    int checks = 0;
    QString why;
};

// Lets the program settle for three checks, then divides the CPU time of at least twenty more by
// their number. An empty program means the window program; window is passed on as WinState. With 5
// s between checks one call takes roughly two minutes.
CheckCost checkCost(int playerCount, const QString &program, const QStringList &arguments, int window)
{
    constexpr int CheckInt = 5000;
    constexpr int Warm = 3;
    constexpr int Measured = 20;
    CheckCost cost;
    SimServer sim;
    if (!sim.start(players(playerCount, QStringLiteral("Regular")))) {
        cost.why = QStringLiteral("simulator: ") + sim.errorString();
        return cost;
    }
    Brimvale b;
    // Every rule on, with lists that match nobody, as in the in-process figures.
    QByteArray banned, bannedIp, bad;
    for (int i = 0; i < 20; ++i) {
        banned += "Banned Name " + QByteArray::number(i) + "\r\n";
        bannedIp += "192.168.77." + QByteArray::number(i) + "\r\n";
        bad += "badword" + QByteArray::number(i) + "\r\n";
    }
    // Written before start(), so the lists are in the working directory whenever the program comes
    // to read them.
    b.writeWorkFile(QStringLiteral("banned.txt"), banned);
    b.writeWorkFile(QStringLiteral("bannedIP.txt"), bannedIp);
    b.writeWorkFile(QStringLiteral("badnames.txt"), bad);
    b.writeWorkFile(QStringLiteral("immuneIP.txt"), "192.168.1.1\r\n192.168.1.2\r\n");
    const QString on = QStringLiteral("True");
    // The limits are set so that the rules have to be evaluated but the simulated players stay
    // within them: scores start at -4 against -1000, pings end at 199 against 900, and the port
    // range is the full 0 to 65535. Kicks would shrink the player list and make the cost per check
    // drift.
    b.start({{QStringLiteral("Port"), QString::number(sim.port())},
             {QStringLiteral("Pwd"), sim.password()},
             {QStringLiteral("CheckInt"), QString::number(CheckInt)},
             {QStringLiteral("WinState"), QString::number(window)},
             {QStringLiteral("KickTK"), on}, {QStringLiteral("TKLimit"), QStringLiteral("-1000")},
             {QStringLiteral("KickBanned"), on}, {QStringLiteral("KickPing"), on},
             {QStringLiteral("MaxPing"), QStringLiteral("900")}, {QStringLiteral("QPort"), on},
             {QStringLiteral("QPortMin"), QStringLiteral("0")}, {QStringLiteral("QPortMax"), QStringLiteral("65535")},
             {QStringLiteral("Rate"), on}, {QStringLiteral("RateMin"), QStringLiteral("0")},
             {QStringLiteral("RateMax"), QStringLiteral("100000")}, {QStringLiteral("NameCheck"), on},
             {QStringLiteral("KickImpersonators"), on}, {QStringLiteral("Warn"), on},
             {QStringLiteral("Ban"), QStringLiteral("False")}},
            arguments, program);
    // The pings move once a check interval, so every scan finds other pings.
    int round = 0;
    QTimer jitter;
    QObject::connect(&jitter, &QTimer::timeout, [&] {
        ++round;
        for (int i = 0; i < playerCount; ++i)
            sim.setPing(i, 40 + (i * 37 + round * 11) % 160);
    });
    jitter.start(CheckInt);
    // count is a total since the simulator started, not a number of further checks. The time limit
    // allows five intervals more than count needs: 40 s for 3 checks. The waiting itself runs the
    // events, which also keeps the jitter timer going.
    const auto waitChecks = [&](int count) {
        QElapsedTimer waited;
        waited.start();
        while (checksSeen(sim) < count && b.running() && waited.elapsed() < qint64(count + 5) * CheckInt)
            pause(0.05);
        return checksSeen(sim) >= count;
    };
    if (!waitChecks(Warm)) {
        cost.why = QStringLiteral("%1 status requests, program %2: ").arg(checksSeen(sim)).arg(b.running() ? QStringLiteral("running") : QStringLiteral("ended"))
                   + QString::fromLocal8Bit(b.output().right(300)).simplified()
                   + b.readWorkFile(QStringLiteral("ErrLog.txt")).right(300).simplified();
        return cost;
    }
    const int checks0 = checksSeen(sim);
    // Read just after a request was seen, up to one 50 ms poll later, as the closing reading is.
    // Both ends then cut the cycle at the same point, and the span holds whole checks.
    const double cpu0 = bench::processRunSeconds(b.pid());
    if (!waitChecks(checks0 + Measured)) {
        cost.why = QStringLiteral("checks stopped");
        return cost;
    }
    // Taken right after a request went out: the check it starts is not counted, the one before is.
    const double cpu1 = bench::processRunSeconds(b.pid());
    cost.checks = checksSeen(sim) - checks0;
    b.stop();
    if (cpu0 < 0 || cpu1 < 0) {
        cost.why = QStringLiteral("no CPU time");
        return cost;
    }
    // Divides by the requests really seen, not by the planned number, so one arriving just before
    // the last count does not distort the result.
    cost.perCheck = (cpu1 - cpu0) / cost.checks;
    return cost;
}

// only: one of daemon, shown, minimised, few to take that figure alone (with the yardstick).
QList<Row> checks(const QString &only)
{
    // An empty choice selects all figures. A name that matches none of them leaves only the
    // yardstick row.
    const auto wanted = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    QList<Row> rows;
    const auto fail = [&](const QString &figure, const QString &why) { rows.append({8, figure, why, {}, Row::Fail}); };
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/status.txt");
    {
        // The block closes the file before the Python parser is started; text still held in
        // QFile's buffer would otherwise be missing from what it reads.
        const QString table = bench::statusTable(256);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(table.toLatin1()) != table.size()) {
            fail(QStringLiteral("CPU per check"), QStringLiteral("cannot write the status text"));
            return rows;
        }
    }
    QString why;
    const double python = bench::pythonSeconds(QStringLiteral(BRIMVALE_BENCH_DIR "/status_regex.py"), path, 256, &why);
    // The other rows are stated as multiples of this time, so without a positive value nothing
    // further can be judged and the function ends here.
    if (python <= 0) {
        fail(QStringLiteral("CPU per check"), why);
        return rows;
    }
    rows.append({8, QStringLiteral("Python parse of the 256-player status text (the yardstick)"), bench::duration(python), {}, Row::Info});

    // limit is a multiple of the Python time. With Python at 1 ms and a limit of 4, a check may
    // cost up to 4 ms. A cost that was not measured becomes a failed row carrying its reason.
    const auto figure = [&](const QString &name, const CheckCost &c, const QString &bound, double limit) {
        if (c.perCheck < 0) {
            fail(name, c.why);
            return;
        }
        rows.append({8, name,
                     bench::duration(c.perCheck) + QStringLiteral(" (") + bench::fixed(c.perCheck / python, 2)
                         + QStringLiteral(" x Python; ") + QString::number(c.checks) + QStringLiteral(" checks)"),
                     bound, bench::verdict(c.perCheck <= limit * python)});
    };
    const QString daemon = daemonPath();
    CheckCost headless;
    // Also measured when only the minimised figure is asked for, since that one is bounded by the
    // daemon's cost. The daemon's own row then appears as well.
    if (!daemon.isEmpty() && (wanted("daemon") || wanted("minimised"))) {
        headless = checkCost(256, daemon, {}, 0);
        figure(QStringLiteral("CPU per check, brimvaled, 256 players, pings changing, every rule on"), headless,
               QStringLiteral("<= 2 x Python"), 2.0);
    }
    CheckCost shown;
    // The growth figure needs the cost at 256 players, so asking for few takes this measurement
    // too.
    if (wanted("shown") || wanted("few")) {
        shown = checkCost(256, {}, {QStringLiteral("-a")}, 0);
        figure(QStringLiteral("CPU per check, window shown, 256 players, pings changing, every rule on"), shown,
               QStringLiteral("<= 4 x Python"), 4.0);
    }
    // The empty branch lets the next condition declare minimised, which stays in scope for the
    // last branch as well. The measurement takes minutes and is made only when wanted.
    if (!wanted("minimised"))
        ;
    else if (const CheckCost minimised = checkCost(256, {}, {QStringLiteral("-a")}, 1); headless.perCheck > 0 && minimised.perCheck > 0)
        figure(QStringLiteral("CPU per check, window minimised, 256 players"), minimised,
               QStringLiteral("<= brimvaled + 10%"), 1.1 * headless.perCheck / python);
    else
        figure(QStringLiteral("CPU per check, window minimised, 256 players"), minimised, QStringLiteral("(no brimvaled to compare)"), 1e9);
    if (!wanted("few"))
        return rows;
    const CheckCost few = checkCost(64, {}, {QStringLiteral("-a")}, 0);
    if (shown.perCheck > 0 && few.perCheck > 0) {
        // Four times the players would give 4 if the cost grew in step with them, and less where
        // part of it is fixed. The bound of 5 leaves some room for noise but catches growth with
        // the square, which would come near 16.
        const double growth = shown.perCheck / few.perCheck;
        rows.append({8, QStringLiteral("Growth of the window program's CPU per check, 64 -> 256 players"),
                     bench::fixed(growth, 2) + QStringLiteral(" x (") + bench::duration(few.perCheck) + QStringLiteral(" -> ")
                         + bench::duration(shown.perCheck) + u')',
                     QStringLiteral("<= 5"), bench::verdict(growth <= 5.0)});
    }
    return rows;
}

// A quiet server and a check every 20 s: what waiting costs.
QList<Row> quiet(double seconds)
{
    const QString figure = QStringLiteral("CPU at idle: %1 s, a quiet server (no players), CheckInt 20 s").arg(bench::fixed(seconds, 0));
    // The 2 s settle keeps the tail of the start-up out of a figure this small: 0.05% of 60 s is
    // only 30 ms of CPU.
    const RunShare r = runShare(QStringLiteral("map obj/obj_team2\n"), 20000, 2, seconds);
    if (!r.failure.isEmpty())
        return {{1, figure, r.failure, {}, Row::Fail}};
    // At least two requests must fall into the window, or the low figure would only show that
    // nothing ran. The default of 60 s has room for about three.
    return {{1, figure, r.text(), QStringLiteral("<= 0.05% of a core"), bench::verdict(r.share() <= 0.0005 && r.checks >= 2)}};
}

QList<Row> memory(double seconds)
{
    constexpr double FirstMinute = 60;
    // Whole minutes from two upwards are written as minutes: 600 becomes "10 min", while 90 stays
    // "90 s".
    const QString figure = QStringLiteral("Resident memory, 256 players, %1 of checks (1 min -> end)")
                               .arg(seconds >= 120 && int(seconds) % 60 == 0
                                        ? QString::number(int(seconds) / 60) + QStringLiteral(" min")
                                        : bench::fixed(seconds, 0) + QStringLiteral(" s"));
    // 255 steady players and one who lags, is kicked and comes back; pings and names change,
    // and so does the map.
    QString scenario = players(255, QStringLiteral("Regular"));
    scenario += QStringLiteral("add Lagger ping=900\n"
                               "every 30 add Lagger ping=900\n"
                               "every 7 set #5 ping=180\n"
                               "every 11 set #5 ping=45\n"
                               "every 13 rename #9 \"Renamed One\"\n"
                               "every 17 rename #9 \"Renamed Two\"\n"
                               "every 19 set #20 score=-9\n"
                               "every 23 set #20 score=14\n"
                               "every 90 map dm/mohdm6\n"
                               "every 150 map obj/obj_team2\n");
    SimServer sim;
    if (!sim.start(scenario))
        return {{5, figure, QStringLiteral("simulator: ") + sim.errorString(), {}, Row::Fail}};
    Brimvale b;
    b.start({{QStringLiteral("Port"), QString::number(sim.port())},
             {QStringLiteral("Pwd"), sim.password()},
             {QStringLiteral("CheckInt"), QStringLiteral("5000")},
             {QStringLiteral("CommandDelay"), QStringLiteral("0.1")},
             {QStringLiteral("SaveLog"), QStringLiteral("True")}},
            {QStringLiteral("-a")});
    if (!b.waitShown(30))
        return {{5, figure, QStringLiteral("no window within 30 s"), {}, Row::Fail}};

    // The first sample is due one minute after exec, not after the window: if the window took 2 s,
    // this waits 58 s. Memory taken while starting and filling caches thus does not count as
    // growth.
    pause(b.startedAt() + FirstMinute - bench::monotonicSeconds());
    const double first = bench::residentBytes(b.pid());
    double peak = first;
    double last = first;
    // seconds is counted from exec too, so the first minute is part of it: 600 s leaves nine
    // minutes in which growth is measured.
    while (b.running() && bench::monotonicSeconds() < b.startedAt() + seconds) {
        // Samples every 10 s, with the last pause shortened so that the final sample falls at the
        // end. The peak is the highest of these samples, so a short rise between two of them does
        // not show.
        pause(std::min(10.0, b.startedAt() + seconds - bench::monotonicSeconds()));
        last = bench::residentBytes(b.pid());
        peak = std::max(peak, last);
    }
    const bool alive = b.running();
    const int checks = checksSeen(sim);
    b.stop();
    if (first < 0 || last < 0 || !alive)
        return {{5, figure, QStringLiteral("brimvale ended early"), {}, Row::Fail}};

    // Read after stop(), so lines the program writes while closing are in it. Both counts below
    // are plain text matches and are shown for information; the verdict does not use them.
    const QString log = b.readWorkFile(QStringLiteral("servlog.txt"));
    const int refused = int(log.count(QStringLiteral("couldn't get good status")));
    const int kicks = int(log.count(QStringLiteral("Kicked Lagger")));
    // Last minus first, so a rise that is given back before the end does not count. The verdict
    // takes the absolute value, and a fall of more than 5 MiB fails as well.
    const double growth = (last - first) / MiB;
    const bool checked = checks >= int(seconds / 5) / 2;
    return {{5, figure,
             (growth >= 0 ? QStringLiteral("+") : QString()) + bench::fixed(growth, 2) + QStringLiteral(" MiB (")
                 + bench::fixed(first / MiB, 1) + QStringLiteral(" -> ") + bench::fixed(last / MiB, 1)
                 + QStringLiteral(" MiB, peak ") + bench::fixed(peak / MiB, 1) + QStringLiteral("; ")
                 + QString::number(checks) + QStringLiteral(" status requests, ") + QString::number(refused)
                 + QStringLiteral(" refused, ") + QString::number(kicks) + QStringLiteral(" kicks)"),
             QStringLiteral("within 5 MiB"), bench::verdict(std::abs(growth) <= 5.0 && checked)}};
}

// Unlike the other figures this one runs the engine and the window in this process, because the
// probe timer has to share their event loop. Whatever blocks that loop while commands are sent
// makes the probe late, and the worst delay is kept.
QList<Row> responsive()
{
    constexpr int Commands = 20;
    constexpr int ProbeMs = 10;
    const QString figure = QStringLiteral("Timer set 10 ms ahead, during SendCommands (20 commands, 0.1 s)");
    bench::BenchEngine b;
    MainWindow window;
    window.attach(b.engine->windowParts());
    window.show();
    SimServer sim;
    if (!sim.start(QStringLiteral("add Alpha ping=40\nadd Bravo ping=60\n")))
        return {{2, figure, QStringLiteral("simulator: ") + sim.errorString(), {}, Row::Fail}};
    if (!bench::connectEngine(*b, sim.port(), sim.password(), 0.1))
        return {{2, figure, QStringLiteral("no local port"), {}, Row::Fail}};
    // All commands are queued before the drain begins, so one drain covers them. At 0.1 s each it
    // lasts about 2 s, time for close to 200 runs of the probe.
    for (int i = 0; i < Commands; ++i)
        b->queue().AddSrvCmd(QStringLiteral("say Notice number %1 to everyone").arg(i), true, false, true, 0);

    // Re-armed from its own run, so every run measures one fresh 10 ms.
    QElapsedTimer clock;
    clock.start();
    qint64 armedAt = 0;
    qint64 worst = 0;
    int runs = 0;
    bool draining = true;
    QTimer probe;
    probe.setSingleShot(true);
    probe.setInterval(ProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // Includes the 10 ms the timer was set for: a run 3 ms late counts as 13. The report
        // subtracts ProbeMs to show the lateness by itself.
        worst = std::max(worst, now - armedAt);
        ++runs;
        if (draining) {
            armedAt = clock.nsecsElapsed();
            probe.start();
        }
    });
    armedAt = clock.nsecsElapsed();
    // Started before the drain, so work done inside the call to drain() itself delays the probe
    // and is measured too.
    probe.start();
    // The drain is suspended between its commands; the loop runs until it is over.
    const Task<> drain = b->queue().drain();
    // Sleeps until something happens, without spinning. The probe re-arms itself while draining is
    // true, so the loop wakes at least about every 10 ms and done() is looked at again.
    while (!drain.done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    draining = false;
    probe.stop();

    const int received = int(sim.commands().size());
    const bool answered = !b->output().text().contains(QStringLiteral("timed out"));
    const double worstMs = double(worst) / 1e6;
    return {{2, figure,
             QStringLiteral("worst ") + bench::fixed(worstMs, 2) + QStringLiteral(" ms (") + bench::fixed(worstMs - ProbeMs, 2)
                 + QStringLiteral(" ms late) over ") + QString::number(runs) + QStringLiteral(" runs; ")
                 + QString::number(received) + QStringLiteral(" commands sent") + (answered ? QString() : QStringLiteral(", some unanswered")),
             QStringLiteral("runs within 20 ms"),
             bench::verdict(worstMs <= 20.0 && received == Commands && answered && runs > 100)}};
}

// A missing, unreadable, zero or negative number gives the fallback, so a result above 0 was
// either typed by the user or is the caller's default.
double numberOption(int &argc, char **argv, const char *name, double fallback)
{
    const QString text = bench::takeOption(argc, argv, name);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this has to come first. A
    // value already set is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application object and so removed after it, when nothing in this process
    // uses the private home any longer.
    QTemporaryDir home;
    bench::privateHome(home.path());
    const QString rowsPath = bench::takeOption(argc, argv, "--rows");
    // 0 stands for not given. The default differs by figure, 60 s or 600 s for memory, and is
    // filled in below once the figure is known.
    const double seconds = numberOption(argc, argv, "--seconds", 0);
    const int runs = int(numberOption(argc, argv, "--runs", 3));
    const QString only = bench::takeOption(argc, argv, "--only");
    QApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    QList<Row> rows;
    if (what == QStringLiteral("startup")) {
        rows = startup(runs);
    } else if (what == QStringLiteral("idle")) {
        rows = idle(seconds > 0 ? seconds : 60);
    } else if (what == QStringLiteral("memory")) {
        rows = memory(seconds > 0 ? seconds : 600);
    } else if (what == QStringLiteral("checks")) {
        rows = checks(only);
    } else if (what == QStringLiteral("quiet")) {
        rows = quiet(seconds > 0 ? seconds : 60);
    } else if (what == QStringLiteral("responsive")) {
        rows = responsive();
    } else {
        std::fprintf(stderr, "usage: bench_process startup|idle|quiet|checks|memory|responsive [--rows FILE] [--seconds N] [--runs N] [--only FIGURE]\n");
        return 2;
    }
    // Exit status 2 means wrong usage; otherwise writeRows() decides between 0 and 1.
    return bench::writeRows(rowsPath, rows) ? 0 : 1;
}
