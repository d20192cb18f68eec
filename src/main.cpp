#include "app/Assembly.h"
#include "app/CommandLine.h"
#include "app/ProcessSignals.h"
#include "core/SystemClock.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <ctime>

int main(int argc, char *argv[])
{
    // Before any window: these must work on a machine without a display.
    if (const int code = CommandLine::answerWithoutStarting(CommandLine::Face::Window, argc, argv); code >= 0)
        return code;
    // At once: from here a signal waits for the program instead of ending it.
    ProcessSignals::install();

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
    CommandLine::locate(env);
    Assembly engine(env);
    window.attach(engine.windowParts());
    // SIGTERM and SIGINT close the main window exactly as Quit does, so a service manager's
    // stop keeps the settings and the log's summary.
    SignalActions signalActions(engine.windowLoad(), engine.hangupReload(), engine.waits(), [&window] { window.close(); });

    engine.windowLoad().setCommandLine(application.arguments().mid(1));
    // The start-up goes on from the event loop below where it waits (its splash, a question).
    // Queued: the start-up can be abandoned before the loop runs (a stop seen in its first
    // steps), and an exit asked for then would be lost.
    engine.startUp().startupAbandoned = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    engine.startUp().startupDone = [&signalActions, &window] {
        signalActions.startUpDone();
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
    };
    engine.startUp().Main();
    // Closed while starting up: there is no window left to wait for.
    if (engine.closing())
        return 0;
    return application.exec();
}
