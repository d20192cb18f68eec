#pragma once

#include "app/Assembly.h"

#include <QString>
#include <QStringList>

// The command line both programs take. It is answered before any window or display is
// needed: --help, --version, --check and an unknown option end here.
namespace CommandLine {

// The face a program shows: the window, or brimvaled without one.
enum class Face { Window, Daemon };

enum class Action {
    Run,     // start (the window: with -a, checking at once; brimvaled always checks at once)
    Help,    // -h, --help
    Version, // -v, --version
    Check,   // --check
    StatusUrl, // --status-url: the status page's address with its token, from the settings
    Unknown, // anything else: exit 2
};

struct Parsed
{
    Action action = Action::Run;
    QString unknown; // the first option not understood
};

// The arguments after the program's name. The window also takes Qt's own options (-platform,
// -style, -session as a session manager restarts it, ...), which Qt reads itself.
Parsed parse(Face face, const QStringList &arguments);

// Where the settings, the executable and the per-user data are; needs the application object
// for the executable's folder.
void locate(Assembly::Environment &env);

// What the program answers without starting, and its exit code; -1 when it is to start.
// Builds what --check needs itself, before any window.
int answerWithoutStarting(Face face, int argc, char *argv[]);

} // namespace CommandLine
