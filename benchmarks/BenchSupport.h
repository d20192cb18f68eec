#pragma once

// What the benchmark programs share: an engine on throw-away directories, the rows of the
// table that ./bench prints, and small readers of a running process.

#include "app/Assembly.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace bench {

// One line of the table: the figure, what was measured, its bound and the verdict.
struct Row
{
    enum Verdict { Info, Pass, Fail };
    int number = 0; // which of the figures it belongs to: the table's order
    QString figure;
    QString value;
    QString bound;
    Verdict verdict = Info;
};

inline Row::Verdict verdict(bool ok) { return ok ? Row::Pass : Row::Fail; }

// The rows, tab-separated, one per line, the number first: to the file, or to standard output when path is empty.
bool writeRows(const QString &path, const QList<Row> &rows);

// Removes "name VALUE" from the command line and returns VALUE (empty when absent).
QString takeOption(int &argc, char **argv, const char *name);

// Numbers for the table: fixed decimals, and a duration in the unit that suits it.
QString fixed(double value, int decimals);
QString duration(double seconds);

// An engine on throw-away directories with the system clock; a fault aborts the run, so a
// figure is never taken from a program that would have shut down.
struct BenchEngine
{
    QTemporaryDir config;
    QTemporaryDir exe;
    std::unique_ptr<Assembly> engine;

    BenchEngine();
    Assembly &operator*() { return *engine; }
    Assembly *operator->() { return engine.get(); }
};

// Points the engine at a simulator on 127.0.0.1 and binds a free local port.
bool connectEngine(Assembly &engine, quint16 simPort, const QString &password, double commandDelay);

// A free UDP port on this machine.
quint16 freeUdpPort();

// The full status table the parse figures read (map line, header, dashes, one row per player,
// the closing empty line), CR LF: 19,113 characters for 256 players.
QString statusTable(int players);

// Every rule on, lists that match nobody: each rule walks the whole roster and no kick is queued.
void everyRuleOn(Assembly &e);

// Monotonic clock, seconds.
double monotonicSeconds();
// CPU time of the calling thread, seconds: what a figure taken in-process costs, whatever else
// the machine runs.
double threadCpuSeconds();
// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

// The CPU time of a process, seconds to the nanosecond: the run time the scheduler counted for
// each of its threads; negative when it cannot be read.
double processRunSeconds(qint64 pid);

// The Python parser's median seconds per parse of the status text in path (8-bit); negative
// when it failed, with the reason in *why.
double pythonSeconds(const QString &script, const QString &path, int expectedPlayers, QString *why);
// Resident set size of a process, bytes; negative when it cannot be read.
double residentBytes(qint64 pid);

// Nothing run from here may touch the real user's files: HOME and the XDG directories
// point into dir, for this process and every process it starts.
void privateHome(const QString &dir);

} // namespace bench

// The reply to cmd as the activity box shows it, from the latest echo of cmd on, taken in by
// the parser, as the tests' harnesses do it.
inline ScanResult takeEchoedStatusReply(const ActivityOutput &output, StatusParser &parser, const QString &cmd)
{
    const qsizetype at = output.echoAt(cmd);
    if (at < 0)
        return ScanResult::Unusable;
    return parser.takeStatusReply(cmd, QStringView(output.text()).sliced(at));
}
