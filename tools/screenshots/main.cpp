// Shows each dialog of Brimvale on a settings store and working directory of its own and saves a
// picture of it: brimvale-shots DIR writes DIR/dialog-NAME.png.
#include "app/Assembly.h"
#include "core/Clock.h"
#include "ui/AboutBox.h"
#include "ui/ActivityChartWindow.h"
#include "ui/AnnounceDialog.h"
#include "ui/FileEditorDialog.h"
#include "ui/GameCodesWindow.h"
#include "ui/OtherCommandDialog.h"
#include "ui/PlayersWindow.h"
#include "ui/SettingsDialog.h"
#include "ui/SplashWindow.h"
#include "ui/ToleranceDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Lets the window system map, frame and paint the window before the picture is taken.
void settle(QWidget *window)
{
    // The timer can fire only inside the exec() below, where its quit ends that one run of the
    // event loop. The loop can be entered again afterwards, which is how main calls this once per
    // window.
    QTimer::singleShot(300, qApp, &QCoreApplication::quit);
    window->show();
    window->raise();
    QApplication::exec();
}

// The pictures' own time, so the chart shows a day that ends where it should.
class ShotClock : public Clock
{
public:
    // Time stands still between assignments to at: now() gives the same answer until fillPlayers
    // or main moves it.
    QDateTime now() const override { return at; }
    QDateTime at;
};

// A day of a busy evening server for the chart and the players window: a sample every 40 s,
// a few kicks and bans, a player under three names from two addresses.
void fillPlayers(Assembly &engine, ShotClock &clock, const QDateTime &end)
{
    // The end is excluded: 86400 s in steps of 40 s make 2160 samples, from 23:30:00 up to
    // 23:29:20 the next day.
    for (QDateTime t = end.addDays(-1); t < end; t = t.addSecs(40)) {
        // The record calls below take no time argument, so the clock has to be moved before them.
        clock.at = t;
        const double hour = t.time().hour() + t.time().minute() / 60.0;
        // A bell curve that is 1 at 21:00 and falls to about 0.37 at 17:30, which is 3.5 hours
        // away.
        const double evening = std::exp(-std::pow((hour - 21.0) / 3.5, 2));
        // Stays within 1 to 61 players: about 4 at night, up to 58 at the peak, and a ripple of 3
        // either way that repeats about every 94 minutes. At 17:30 that is roughly 24 before the
        // ripple. Ping follows the same curve within 60 to 120.
        const int players = int(4 + 54 * evening + 3 * std::sin(t.toSecsSinceEpoch() / 900.0));
        const int ping = int(70 + 40 * evening + 10 * std::sin(t.toSecsSinceEpoch() / 1300.0));
        QList<PlayerStore::Seen> seen;
        // Names are passed in minutes 0, 20 and 40 only; the other samples carry an empty list but
        // still a player count, which is independent of the names listed.
        if (t.time().minute() % 20 == 0)
            seen = {{QStringLiteral("Ace"), QStringLiteral("10.0.0.1")}, {QStringLiteral("Medic"), QStringLiteral("10.0.0.7")}};
        engine.players().recordScan(seen, players, ping);
        // Samples fall on seconds 0, 20 or 40, and a minute that has one at 40 also has one at 0,
        // so the test on seconds lets one through per minute. The minutes that match are 7 and 57.
        // As hour includes the minutes, 15:07 already counts, which gives 18 kicks over the day,
        // and 6 bans from hours 15, 18 and 21.
        if (t.time().second() < 40 && t.time().minute() % 50 == 7 && hour > 15) {
            engine.history().record(History::Kick, QStringLiteral("3"), QStringLiteral("LaggyLarry"),
                                  QStringLiteral("10.0.0.9"), QStringLiteral("high ping"));
            if (t.time().hour() % 3 == 0)
                engine.history().record(History::Ban, QStringLiteral("3"), QStringLiteral("xXGrieferXx"),
                                      QStringLiteral("10.0.0.3"), QStringLiteral("banned name"));
        }
    }
    clock.at = end.addSecs(-600);
    engine.players().recordScan({{QStringLiteral("Ace2"), QStringLiteral("10.0.0.1")}}, 40, 90);
    clock.at = end.addSecs(-300);
    engine.players().recordScan({{QStringLiteral("Ace2"), QStringLiteral("10.0.0.2")}, {QStringLiteral("Deuce"), QStringLiteral("10.0.0.2")}}, 40, 90);
    // The windows are built after this, so they see the end of the day as the present.
    clock.at = end;
}

} // namespace

// Prepares the store, lists and history first, then builds, shows and saves one window after
// another. A picture that can't be saved doesn't stop the rest. Returns 2 for wrong usage, 1 when
// a picture failed, else 0.
int main(int argc, char *argv[])
{
    // QApplication removes the options it knows, such as -platform, from argc and argv, so the
    // count below must be checked after it.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimvale"));
    QApplication::setApplicationVersion(QStringLiteral(BRIMVALE_VERSION));
    if (argc != 2) {
        std::fprintf(stderr, "usage: brimvale-shots DIR\n");
        return 2;
    }
    // The directory has to exist already; nothing here creates it, and without it the saves fail.
    const QDir out(QString::fromLocal8Bit(argv[1]));

    // Declared before clock and engine, so it is destroyed after them: the directory is deleted
    // once the engine is gone, and the clock outlives the engine that was given its address.
    QTemporaryDir home;
    ShotClock clock;
    const QDateTime end(QDate(2026, 12, 18), QTime(23, 30));
    clock.at = end;
    Assembly::Environment env;
    env.clock = &clock;
    env.configDir = home.path();
    env.exeDir = home.path();
    env.dataDir = home.path() + "/data";
    Assembly engine(env);
    QDir(home.path()).mkpath(QStringLiteral("work"));
    // The trailing slash matters, because file names are appended directly, as in the next line.
    engine.settings().FileLoc = home.path() + "/work/";
    QFile banned(engine.settings().FileLoc + "banned.txt");
    // Opened without the Text flag, so the \r\n line ends are written exactly as given on any
    // platform.
    if (banned.open(QIODevice::WriteOnly))
        banned.write("xXGrieferXx\r\nTeamKiller\r\n");
    // Closing flushes the names to disk before loadAll is called.
    banned.close();
    engine.lists().loadAll();
    fillPlayers(engine, clock, end);

    // Holds functions that make the windows rather than the windows themselves, so a dialog is
    // built only when its turn comes. The first member also names the picture: "about" becomes
    // dialog-about.png.
    const QList<std::pair<const char *, std::function<std::unique_ptr<QWidget>()>>> windows{
        {"tolerances",
         [&] {
             return std::make_unique<ToleranceDialog>(
                 engine.settings(), engine.dialogs(), [&](int ms) { engine.check().setCheckInterval(ms); },
                 engine.listEditing(), engine.banExpiry());
         }},
        {"settings", [&] { return std::make_unique<SettingsDialog>(engine.settings(), engine.serverLog(), engine.dialogs()); }},
        {"announcement",
         [&] {
             return std::make_unique<AnnounceDialog>(engine.settings(), engine.listEditing(), engine.announcer(),
                                                     engine.dialogs(), [&] { return engine.operation().running(); });
         }},
        {"other-command",
         [&] {
             return std::make_unique<OtherCommandDialog>(
                 engine.console(), OtherCommandDialog::Cycle{[&] { return engine.operation().running(); },
                                                         [&] { engine.operation().cmdStart_Click(); }});
         }},
        {"file-editor",
         [&] {
             auto editor = std::make_unique<FileEditorDialog>(engine.listEditing(), engine.banExpiry());
             // Opens the banned.txt written above, so the editor has names to show.
             editor->Edit_File(QStringLiteral("banned.txt"), QStringLiteral("Editing Banned Names"));
             return editor;
         }},
        {"game-codes", [] { return std::make_unique<GameCodesWindow>(); }},
        {"about", [&] { return std::make_unique<AboutBox>(engine.dialogs()); }},
        {"splash", [] { return std::make_unique<SplashWindow>(); }},
        {"chart", [&] { return std::make_unique<ActivityChartWindow>(engine.players(), engine.clock()); }},
        {"players",
         [&] {
             auto players = std::make_unique<PlayersWindow>(engine.players(), engine.bans());
             players->txtSearch->setText(QStringLiteral("Ace"));
             return players;
         }},
    };
    int failed = 0;
    for (const auto &[name, make] : windows) {
        // The window is destroyed at the end of each pass, so one dialog is gone before the next
        // is made.
        std::unique_ptr<QWidget> window = make();
        settle(window.get());
        const QString file = out.filePath(QStringLiteral("dialog-%1.png").arg(QString::fromLatin1(name)));
        // grab() paints the widget itself, without the window system's frame, and save() picks PNG
        // from the file's suffix.
        if (window->grab().save(file)) {
            std::printf("wrote %s\n", qPrintable(QDir::current().relativeFilePath(file)));
        } else {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            ++failed;
        }
    }
    // The count is reduced to 0 or 1, since two failures returned as they are would look like the
    // usage error 2.
    return failed == 0 ? 0 : 1;
}
