#include "app/Assembly.h"
#include "app/CommandLine.h"
#include "app/ProcessSignals.h"
#include "core/SystemClock.h"
#include "daemon/HeadlessFace.h"

#include <QCoreApplication>
#include <malloc.h>

// brimvaled: the same Brimvale without a window. It reads the same store and working folder,
// writes the same files and takes the same signals; checking starts at once.
int main(int argc, char *argv[])
{
    // Every check builds and frees the same few hundred kilobytes: the heap keeps them for the
    // next one instead of handing the pages back and faulting them in again seconds later.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    if (const int code = CommandLine::answerWithoutStarting(CommandLine::Face::Daemon, argc, argv); code >= 0)
        return code;
    // At once: from here a signal waits for the program instead of ending it.
    ProcessSignals::install();

    // Nothing here uses glib's main loop, and Qt's own dispatcher does less at each wake-up.
    const bool noGlibGiven = qEnvironmentVariableIsSet("QT_NO_GLIB");
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    // Chosen once, at the application's making: what the program starts inherits the
    // environment it was given.
    if (!noGlibGiven)
        qunsetenv("QT_NO_GLIB");
    QCoreApplication::setApplicationName(QStringLiteral("Brimvale"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRIMVALE_VERSION));

    SystemClock clock;
    HeadlessDialogs dialogs;
    HeadlessView view;
    Assembly::Environment env;
    env.clock = &clock;
    env.dialogs = &dialogs;
    env.view = &view;
    CommandLine::locate(env);
    Assembly engine(env);
    // No activity box: the replies are not kept for one.
    engine.output().setShown(false);
    SignalActions signalActions(engine.windowLoad(), engine.hangupReload(), engine.waits(), [&engine] {
        engine.shutdown().Form_Unload();
        QCoreApplication::quit();
    });

    // The start-up entry of the server log names the command line; without a window every
    // start is an automatic one.
    engine.windowLoad().setCommandLine({QStringLiteral("-a")});
    // The start-up goes on from the event loop below where it waits.
    // Queued: the start-up can be abandoned before the loop runs (a stop seen in its first
    // steps), and an exit asked for then would be lost.
    engine.startUp().startupAbandoned = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    engine.startUp().startupDone = [&signalActions] { signalActions.startUpDone(); };
    engine.startUp().Main();
    // Closed while starting up: there is nothing left to run.
    if (engine.closing())
        return 0;
    return application.exec();
}
