/*
 * Turns the arguments of both programs into one action and carries out the ones that end without a
 * start, handing back an exit code or -1 to go on. The arguments are first parsed without an
 * application object. Help and version then only print, while the two answers that depend on the
 * settings build a short-lived application object and Assembly, read the stored settings and run
 * one answer function over them. What was asked for goes to standard output; the complaint about
 * an unknown option goes to standard error.
 */
#include "app/CommandLine.h"

#include "core/SettingsStore.h"
#include "core/StartupCheck.h"
#include "web/AccessToken.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdio>

namespace {

// The text is converted to the locale's 8-bit encoding and written by byte count. Flushing at once
// keeps lines on the two streams in the order they were printed, even when standard output is a
// buffered pipe.
void print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

// The generic location carries no organisation or application name, so it can be asked before an
// application object exists and is the same for both programs.
QString configDir() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

// A temporary store is asked for the path, so the help names the same file that check reports
// through the engine's store.
QString settingsPath()
{
    return SettingsStore(configDir()).filePath(QString::fromLatin1(SettingsStore::CurrentApp));
}

QString usage(CommandLine::Face face)
{
    const bool window = face == CommandLine::Face::Window;
    QString text = window ? QStringLiteral("Usage: brimvale [-a | --check | --status-url | --help | --version]\n"
                                           "Keeps one game server in order through its remote console.\n"
                                           "\n"
                                           "  -a, /a         start checking at once\n")
                          : QStringLiteral("Usage: brimvaled [--check | --status-url | --help | --version]\n"
                                           "Keeps one game server in order through its remote console, without a\n"
                                           "window: checking starts at once and goes on until SIGTERM or SIGINT.\n"
                                           "\n"
                                           "  -a, /a         accepted; checking starts at once anyway\n");
    text += QStringLiteral("  --check        report, one line each, what would stop unattended use, and exit:\n"
                           "                 0 when nothing is wrong, 1 otherwise\n"
                           "  --status-url   print the status page's address with its token (one is made\n"
                           "                 and stored if the page is on without one) and exit; 1 when\n"
                           "                 the page is off (WebPort=0)\n"
                           "  -h, --help     show this help and exit\n"
                           "  -v, --version  show the version and exit\n");
    if (window)
        text += QStringLiteral("Qt's own options (-platform NAME, -style NAME, -session ID, ...) go to Qt.\n");
    // arg applies to this literal alone, before it is appended, so a percent sign in the text
    // gathered so far is never taken for a placeholder.
    text += QStringLiteral(
                           "\n"
                           "Settings: %1\n"
                           "Working folder: FileLoc in the settings; when blank, the program's folder if it\n"
                           "is writable and not a bin folder (a build), else $XDG_DATA_HOME/brimvale/\n"
                           "(default ~/.local/share/brimvale/)\n"
                           "\n"
                           "Environment:\n"
                           "  XDG_CONFIG_HOME  where the settings file is (default ~/.config)\n"
                           "  XDG_DATA_HOME    where the working folder is while FileLoc is blank\n"
                           "                   (default ~/.local/share)\n"
                           "  HOME             the base of both defaults\n")
                .arg(settingsPath());
    if (window)
        text += QStringLiteral("  QT_QPA_PLATFORM  offscreen: the window without a display (brimvaled needs\n"
                               "                   none)\n");
    text += QStringLiteral("\n"
                           "Signals: SIGTERM and SIGINT stop as Quit does, storing the settings; SIGHUP\n"
                           "reopens the logs and reads the list files again.\n");
    return text;
}

// For the options that answer from the settings: the application object, the store as the
// start reads it, and the working folder it would use.
template <typename Answer>
int withSettings(int argc, char *argv[], Answer answer)
{
    // This comes first because locate asks for the executable's folder, and it outlives the
    // engine, which is destroyed before it. It keeps a reference to argc, here the function's own
    // copy, which lives just as long.
    QCoreApplication core(argc, argv);
    Assembly::Environment env;
    CommandLine::locate(env);
    Assembly engine(env);
    Settings settings = engine.store().read(QString::fromLatin1(SettingsStore::CurrentApp));
    // A FileLoc of blanks alone counts as empty. The default goes into this local copy only; the
    // engine's own settings are not touched.
    if (settings.FileLoc.trimmed().isEmpty())
        settings.FileLoc = engine.settingsLife().defaultFileLoc();
    return answer(engine, settings);
}

// The result becomes the exit code: 0 with one reassuring line, or 1 after a line for each
// problem.
int check(const Assembly &engine, const Settings &settings)
{
    const QStringList problems = StartupCheck::problems(engine.store(), QString::fromLatin1(SettingsStore::CurrentApp), settings, settings.FileLoc);
    for (const QString &problem : problems)
        print(stdout, problem + u'\n');
    if (problems.isEmpty())
        print(stdout, QStringLiteral("Nothing stops unattended use (settings %1, working folder %2)\n")
                          .arg(engine.store().filePath(QString::fromLatin1(SettingsStore::CurrentApp)), settings.FileLoc));
    return problems.isEmpty() ? 0 : 1;
}

// The address comes from the store; the settings passed in only choose the explanation when there
// is none. With WebPort=0 the page is reported as off, with any other port as having no usable
// address, and both exit with 1.
int statusUrl(const Assembly &engine, const Settings &settings)
{
    const QString store = engine.store().filePath(QString::fromLatin1(SettingsStore::CurrentApp));
    const QString url = AccessToken::storedPageUrl(engine.store());
    if (url.isEmpty()) {
        print(stdout, settings.WebPort == 0 ? QStringLiteral("The status page is off (WebPort=0 in %1)\n").arg(store)
                                            : QStringLiteral("The status page has no usable address (WebPort=%1, WebAddress=%2 in %3)\n")
                                                  .arg(QString::number(settings.WebPort), settings.WebAddress, store));
        return 1;
    }
    print(stdout, url + u'\n');
    return 0;
}

// Qt's options for a program with a window, those followed by a value first.
const char *const QtValueOptions[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                      "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-session",
                                      "-display", "-geometry", "-style", "-stylesheet"};
// These take no value, so a form such as -sync=1 is not matched here and parse reports it as
// unknown.
const char *const QtFlagOptions[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// 0: not one of Qt's options; otherwise how many arguments it takes, itself included.
int qtOption(const QString &argument)
{
    // Two dashes are reduced to one, so --style=fusion is compared as -style and takes 1 argument,
    // while -style fusion takes 2. The comparison is case-sensitive, unlike that of the program's
    // own options in parse.
    QString name = argument.startsWith(u"--") ? argument.mid(1) : argument;
    const qsizetype equals = name.indexOf(u'=');
    const bool valueAttached = equals > 0;
    if (valueAttached)
        name.truncate(equals);
    for (const char *option : QtValueOptions)
        if (name == QLatin1String(option))
            return valueAttached ? 1 : 2;
    for (const char *option : QtFlagOptions)
        if (name == QLatin1String(option) && !valueAttached)
            return 1;
    return 0;
}

} // namespace

// An unknown option ends the parse at once and overrides an earlier answer: --help --foo gives
// Unknown, while --version --help gives Version.
CommandLine::Parsed CommandLine::parse(Face face, const QStringList &arguments)
{
    Parsed parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (face == Face::Window) {
            // Tested before the program's own options so that a Qt option's value is never read as
            // one of them. For -platform offscreen, taken is 2: i moves on by 1 here and by 1 in
            // the loop. If the value is missing at the end, the loop simply stops.
            if (const int taken = qtOption(argument); taken > 0) {
                i += taken - 1;
                continue;
            }
        }
        // Only this copy is trimmed and lowered; an unknown option is reported as it was typed.
        const QString option = argument.trimmed().toLower();
        Action action = Action::Run;
        // -a is the start's own to read (WindowLoad::automaticStart).
        if (option == u"-a" || option == u"/a")
            continue;
        if (option == u"-h" || option == u"--help")
            action = Action::Help;
        else if (option == u"-v" || option == u"--version")
            action = Action::Version;
        else if (option == u"--check")
            action = Action::Check;
        else if (option == u"--status-url")
            action = Action::StatusUrl;
        else if (option.isEmpty())
            continue;
        else {
            parsed.action = Action::Unknown;
            parsed.unknown = argument;
            return parsed;
        }
        // The first answer asked for wins; -a goes with any of them.
        if (action != Action::Run && parsed.action == Action::Run)
            parsed.action = action;
    }
    return parsed;
}

void CommandLine::locate(Assembly::Environment &env)
{
    env.configDir = configDir();
    env.exeDir = QCoreApplication::applicationDirPath();
    // The generic data location has no program name in it, so the folder is added by hand and both
    // programs share it.
    env.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/brimvale";
}

// Must be called before the caller creates its application object, since withSettings makes its
// own and Qt allows only one at a time. That one is gone again on return.
int CommandLine::answerWithoutStarting(Face face, int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Parsed parsed = parse(face, arguments);
    const char *program = face == Face::Window ? "brimvale" : "brimvaled";
    switch (parsed.action) {
    case Action::Run:
        return -1;
    case Action::Help:
        print(stdout, usage(face));
        return 0;
    case Action::Version:
        print(stdout, QStringLiteral("Brimvale " BRIMVALE_VERSION "\n"));
        return 0;
    case Action::Check:
        return withSettings(argc, argv, check);
    case Action::StatusUrl:
        return withSettings(argc, argv, statusUrl);
    case Action::Unknown:
        break;
    }
    // Both values are filled in by one arg call, so an option that itself contains %1 is printed
    // unchanged.
    print(stderr, QStringLiteral("%1: unknown option '%2'; see %1 --help\n").arg(QLatin1String(program), parsed.unknown));
    return 2;
}
