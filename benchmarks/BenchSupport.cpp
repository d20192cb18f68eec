/*
 * Surrounds a measurement with what it needs: an isolated environment, an engine on temporary
 * directories, repeatable input, clocks and the printing of results. A program calls privateHome
 * and takes its own options out of argv before Qt reads either, then sets up engines and switches
 * their rules on. Pairs of clock readings become differences, median reduces them, duration and
 * fixed turn them into text, and writeRows puts the rows out. The readers of other processes share
 * no state and report failure as a negative number.
 */
#include "BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace bench {

namespace {

QString clean(QString text)
{
    // A tab or line break inside a cell would split the row.
    text.replace(u'\t', u' ');
    text.replace(u'\n', u' ');
    return text;
}

const char *verdictText(Row::Verdict v)
{
    // Info falls through to the dash, as would a value outside the enum.
    switch (v) {
    case Row::Pass: return "PASS";
    case Row::Fail: return "FAIL";
    case Row::Info: break;
    }
    return "-";
}

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    // Files under /proc report no size: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool writeRows(const QString &path, const QList<Row> &rows)
{
    QFile file(path);
    // Appending lets several runs collect their rows in one file. A stream opened from stdout
    // stays open when the QFile goes away.
    const bool open = path.isEmpty() ? file.open(stdout, QIODevice::WriteOnly)
                                     : file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (!open)
        return false;
    QTextStream out(&file);
    for (const Row &row : rows)
        out << row.number << '\t' << clean(row.figure) << '\t' << clean(row.value) << '\t' << clean(row.bound) << '\t'
            << verdictText(row.verdict) << '\n';
    // The stream buffers, so a failed write may show in status() only after the flush.
    out.flush();
    return out.status() == QTextStream::Ok;
}

QString takeOption(int &argc, char **argv, const char *name)
{
    // The bound demands a value after the name: a name standing last is left in argv. Only the
    // first occurrence is taken.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0)
            continue;
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        // Moves the tail down by two, including the null pointer at argv[argc]. With argc 5 and
        // the name at 1, entries 3, 4 and 5 land in 1, 2 and 3, and argc becomes 3.
        for (int j = i; j + 2 <= argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        return value;
    }
    return {};
}

QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

QString duration(double seconds)
{
    // Thresholds compare plain seconds, before scaling: 0.25 gives "250 ms", 0.0123 gives "12.30
    // ms", 0.00025 gives "250 us" and 0 gives "0.0 us".
    if (seconds >= 1.0)
        return fixed(seconds, 3) + QStringLiteral(" s");
    if (seconds >= 1e-3)
        return fixed(seconds * 1e3, seconds >= 0.1 ? 0 : 2) + QStringLiteral(" ms");
    return fixed(seconds * 1e6, seconds >= 1e-4 ? 0 : 1) + QStringLiteral(" us");
}

BenchEngine::BenchEngine()
{
    Assembly::Environment env;
    env.configDir = config.path();
    env.exeDir = exe.path();
    env.dataDir = exe.path() + QStringLiteral("/data");
    env.endProcess = [](int code) {
        std::fprintf(stderr, "bench: a fault would have ended Brimvale with %d\n", code);
        std::abort();
    };
    // The directories are declared before the engine, so they exist by now and are removed only
    // after it is destroyed.
    engine = std::make_unique<Assembly>(env);
    engine->settings().FileLoc = exe.path() + u'/';
}

bool connectEngine(Assembly &engine, quint16 simPort, const QString &password, double commandDelay)
{
    Settings &s = engine.settings();
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = simPort;
    engine.transport().setServerPort(QString::number(simPort));
    s.Pwd = password;
    s.CommandDelay = commandDelay;
    // freeUdpPort has released its port by the time it returns, so another process can take it
    // before bind; a lost race costs one attempt of ten.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const quint16 port = freeUdpPort();
        if (port == 0 || port == simPort)
            continue;
        s.LocalPort = port;
        if (engine.transport().bind(port))
            return true;
    }
    return false;
}

void everyRuleOn(Assembly &e)
{
    Settings &s = e.settings();
    s.KickTK = s.KickBanned = s.KickTeleFrag = s.KickPing = s.QPort = s.Rate = s.NameCheck = s.KickImpersonators
        = s.Warn = true;
    // The limits enclose what statusTable produces: scores from -5 to 34, pings from 40 to 239,
    // rate 25000.
    s.TKLimit = -1000;
    s.MaxPing = 900;
    s.QPortMin = 0;
    s.QPortMax = 65535;
    s.RateMin = 0;
    s.RateMax = 100000;
    s.SaveLog = false;
    s.Ban = false;
    ListFiles &l = e.lists();
    // These append, so a second call on the same engine would double the lists and the work of
    // walking them.
    for (int i = 0; i < 20; ++i) {
        l.BannedNames.append(QStringLiteral("Banned Name %1").arg(i));
        l.BannedIPs.append(QStringLiteral("192.168.77.%1").arg(i));
        l.BadNames.append(QStringLiteral("badword%1").arg(i));
    }
    l.ImmuneIPs = {QStringLiteral("192.168.1.1"), QStringLiteral("192.168.1.2")};
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    // Port 0 lets the system choose. The socket closes on return, so the number is free but not
    // reserved.
    if (!probe.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
        return 0;
    return probe.localPort();
}

QString statusTable(int players)
{
    const auto right = [](const QString &text, int width) { return text.rightJustified(width, u' '); };
    const auto left = [](const QString &text, int width) { return text.leftJustified(width, u' '); };
    QString text = QStringLiteral("map: obj/obj_team2\r\n"
                                  "num score ping name            lastmsg address               qport rate\r\n"
                                  "--- ----- ---- --------------- ------- --------------------- ----- -----\r\n");
    // Every row is 72 characters plus CR LF while the slot number fits three digits. For 256
    // players that is 256 * 74 = 18,944, and the 169 characters around the rows make 19,113. A
    // scan by fixed columns depends on these widths.
    for (int i = 0; i < players; ++i) {
        const QString address = QStringLiteral("10.0.%1.%2:12203").arg(i / 256).arg(i % 256);
        text += right(QString::number(i), 3) + u' ' + right(QString::number(i % 40 - 5), 5) + u' '
            + right(QString::number(40 + i % 200), 4) + u' ' + left(QStringLiteral("[Clan]Player%1").arg(i), 16)
            + right(QString::number(i * 7), 7) + u' ' + left(address, 22) + right(QString::number(20000 + i), 5) + u' '
            + right(QStringLiteral("25000"), 5) + QStringLiteral("\r\n");
    }
    return text + QStringLiteral("\r\n");
}

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadCpuSeconds()
{
    timespec now{};
    // Counts this thread alone, so both readings of a difference must be taken on the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    // Sorts its own copy; the caller's values keep their order.
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double processRunSeconds(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return -1;
    double ns = 0;
    // A thread that ends after the listing adds nothing, and time of threads already gone is not
    // in the sum.
    for (const QString &thread : threads) {
        QFile file(tasks + u'/' + thread + QStringLiteral("/schedstat"));
        // The first field: nanoseconds on a core.
        if (file.open(QIODevice::ReadOnly))
            ns += file.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e9;
}

double pythonSeconds(const QString &script, const QString &path, int expectedPlayers, QString *why)
{
    QProcess python;
    // Nine batches of 200 parses: with three of 40 the median moved by half between runs on one core.
    python.start(QStringLiteral("python3"), {script, path, QStringLiteral("--repeat"), QStringLiteral("200"),
                                             QStringLiteral("--batches"), QStringLiteral("9")});
    // The wait comes first, since the exit status means something only once the process has ended.
    // It also fails when python3 cannot start or runs beyond five minutes.
    if (!python.waitForFinished(300000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *why = QStringLiteral("python3 failed: ") + QString::fromLocal8Bit(python.readAllStandardError()).trimmed();
        return -1;
    }
    const QString out = QString::fromLocal8Bit(python.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("players=(\\d+) seconds=([0-9.eE+-]+)")).match(out);
    // A parser that missed rows would look faster than it is, so its time counts only with the
    // expected number of players.
    if (!m.hasMatch() || m.captured(1).toInt() != expectedPlayers) {
        *why = QStringLiteral("python3 read ") + out.trimmed();
        return -1;
    }
    return m.captured(2).toDouble();
}

double residentBytes(qint64 pid)
{
    const QByteArray status = readProcFile(pid, "status");
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("VmRSS:"))
            continue;
        // "VmRSS:   5120 kB" becomes three parts, and 5120 * 1024 gives 5,242,880 bytes. An
        // unreadable file has no such line and ends at -1.
        const QList<QByteArray> parts = line.simplified().split(' ');
        return parts.size() >= 2 ? parts.at(1).toDouble() * 1024.0 : -1;
    }
    return -1;
}

void privateHome(const QString &dir)
{
    const auto set = [&](const char *name, const QString &sub) {
        const QString path = dir + sub;
        QDir().mkpath(path);
        // Child processes inherit these variables. Set them before anything looks up its
        // directories, as paths already resolved would not follow.
        qputenv(name, QFile::encodeName(path));
    };
    set("HOME", QString());
    set("XDG_CONFIG_HOME", QStringLiteral("/config"));
    set("XDG_DATA_HOME", QStringLiteral("/data"));
    set("XDG_CACHE_HOME", QStringLiteral("/cache"));
    set("XDG_RUNTIME_DIR", QStringLiteral("/runtime"));
    // The XDG rules want the runtime directory open to its owner alone, and Qt checks for that.
    QFile::setPermissions(dir + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace bench
