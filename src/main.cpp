#include "app/Assembly.h"
#include "core/StartupCheck.h"
#include "core/SystemClock.h"
#include "log/ServerLog.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
// A pipe of its own: a byte waiting in signalPipe already counts as a stop for the waits.
int hangupPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void onHangup(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(hangupPipe[1], &byte, 1);
}

// SIGHUP, as log rotators and service managers send it, reopens the logs and reloads the lists.
void reloadOnHangup(QWidget *window, Assembly &engine)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, hangupPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(hangupPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [&engine] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(hangupPipe[0], &byte, 1);
        // Before the window is loaded no log is open and the lists have just been read.
        if (engine.app.loaded() && !engine.closing())
            engine.app.reopenLogsAndReloadLists();
    });
    struct sigaction action = {};
    action.sa_handler = onHangup;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
}

// SIGTERM and SIGINT close the main window exactly as Quit does, so a service manager's stop
// keeps the settings and the log's summary.
void closeOnSignals(QWidget *window, Assembly &engine)
{
    // A write to a closed pipe reports an error instead of ending the process; the user signals
    // mean nothing here and must not end it without the log's summary.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGUSR1, SIG_IGN);
    std::signal(SIGUSR2, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    engine.setStopWakeFd(signalPipe[0]);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notifier, &engine] {
        // First: the waits of a check in progress end now, so the close below is not held off.
        engine.requestStop();
        engine.setStopWakeFd(-1);
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        // Before the window is loaded there is nothing to stop or store: start-up just ends.
        if (engine.app.loaded())
            window->close();
        else
            engine.setClosing();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Where the settings, the executable and the per-user data are, for the window and --check alike.
void locate(Assembly::Environment &env)
{
    env.configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    env.exeDir = QCoreApplication::applicationDirPath();
    env.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/brimvale";
}

void print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

const char Usage[] = "Usage: brimvale [-a | --check | --help | --version]\n"
                     "Keeps one game server in order through its remote console.\n"
                     "\n"
                     "  -a, /a      start checking at once\n"
                     "  --check     report, one line each, what would stop unattended use, and exit:\n"
                     "              0 when nothing is wrong, 1 otherwise\n"
                     "  --help      show this help and exit\n"
                     "  --version   show the version and exit\n";

// The options that answer and end without a window; -1 for every other command line.
int answerWithoutWindow(int argc, char *argv[])
{
    if (argc < 2)
        return -1;
    const QByteArray option = argv[1];
    if (option == "--help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (option == "--version") {
        std::fputs("Brimvale " BRIMVALE_VERSION "\n", stdout);
        return 0;
    }
    if (option != "--check")
        return -1;
    QCoreApplication core(argc, argv);
    Assembly::Environment env;
    locate(env);
    Assembly engine(env);
    Settings settings = engine.store.read(QString::fromLatin1(SettingsStore::CurrentApp));
    if (settings.FileLoc.trimmed().isEmpty())
        settings.FileLoc = engine.app.defaultFileLoc();
    const QStringList problems = StartupCheck::problems(engine.store, QString::fromLatin1(SettingsStore::CurrentApp),
                                                        settings, settings.FileLoc);
    for (const QString &problem : problems)
        print(stdout, problem + u'\n');
    if (problems.isEmpty())
        print(stdout, QStringLiteral("Nothing stops unattended use (settings %1, working folder %2)\n")
                          .arg(engine.store.filePath(QString::fromLatin1(SettingsStore::CurrentApp)), settings.FileLoc));
    std::fflush(stdout);
    return problems.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    ServerLog::ignoreFileSizeSignal();
    // Before any window: these must work on a machine without a display.
    if (const int code = answerWithoutWindow(argc, argv); code >= 0)
        return code;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimvale"));
    QApplication::setApplicationVersion(QStringLiteral(BRIMVALE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("brimvale")); // docks match the window to its menu entry
    QApplication::setQuitOnLastWindowClosed(true);

    SystemClock clock;
    MessageBoxes dialogs;
    MainWindow window;
    dialogs.setParent(&window);
    const QString platform = QGuiApplication::platformName();
    dialogs.setUnattended(platform == u"offscreen" || platform == u"minimal");

    Assembly::Environment env;
    env.clock = &clock;
    env.dialogs = &dialogs;
    env.view = &window;
    locate(env);
    Assembly engine(env);
    window.attach(&engine);
    closeOnSignals(&window, engine);
    reloadOnHangup(&window, engine);

    engine.app.setCommandLine(application.arguments().mid(1));
    engine.app.Main();
    // Closed while starting up: there is no window left to wait for.
    if (engine.closing())
        return 0;
    // Opt-in, for the start-up benchmark: the monotonic clock once the shown window's first
    // events have run, so the time from exec can be taken outside.
    if (qEnvironmentVariableIsSet("BRIMVALE_TRACE_STARTUP"))
        QTimer::singleShot(0, &window, [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "brimvale: main window shown at %lld.%09ld\n", static_cast<long long>(now.tv_sec),
                         now.tv_nsec);
            std::fflush(stderr);
        });
    return application.exec();
}
