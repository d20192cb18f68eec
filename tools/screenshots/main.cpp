// Shows each dialog of Brimvale on a settings store and working directory of its own and saves a
// picture of it: brimvale-shots DIR writes DIR/dialog-NAME.png.
#include "app/Assembly.h"
#include "ui/AboutBox.h"
#include "ui/AnnounceDialog.h"
#include "ui/FileEditorDialog.h"
#include "ui/GameCodesWindow.h"
#include "ui/OtherCommandDialog.h"
#include "ui/SettingsDialog.h"
#include "ui/SplashWindow.h"
#include "ui/ToleranceDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Lets the window system map, frame and paint the window before the picture is taken.
void settle(QWidget *window)
{
    QTimer::singleShot(300, qApp, &QCoreApplication::quit);
    window->show();
    window->raise();
    QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimvale"));
    QApplication::setApplicationVersion(QStringLiteral(BRIMVALE_VERSION));
    if (argc != 2) {
        std::fprintf(stderr, "usage: brimvale-shots DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    QTemporaryDir home;
    Assembly::Environment env;
    env.configDir = home.path();
    env.exeDir = home.path();
    env.dataDir = home.path() + "/data";
    Assembly engine(env);
    QDir(home.path()).mkpath(QStringLiteral("work"));
    engine.settings.FileLoc = home.path() + "/work/";
    QFile banned(engine.settings.FileLoc + "banned.txt");
    if (banned.open(QIODevice::WriteOnly))
        banned.write("xXGrieferXx\r\nTeamKiller\r\n");
    banned.close();
    engine.lists.loadAll();

    const QList<std::pair<const char *, std::function<std::unique_ptr<QWidget>()>>> windows{
        {"tolerances", [&] { return std::make_unique<ToleranceDialog>(engine); }},
        {"settings", [&] { return std::make_unique<SettingsDialog>(engine); }},
        {"announcement", [&] { return std::make_unique<AnnounceDialog>(engine); }},
        {"other-command", [&] { return std::make_unique<OtherCommandDialog>(engine); }},
        {"file-editor",
         [&] {
             auto editor = std::make_unique<FileEditorDialog>(engine);
             editor->Edit_File(QStringLiteral("banned.txt"), QStringLiteral("Editing Banned Names"));
             return editor;
         }},
        {"game-codes", [] { return std::make_unique<GameCodesWindow>(); }},
        {"about", [&] { return std::make_unique<AboutBox>(engine); }},
        {"splash", [] { return std::make_unique<SplashWindow>(); }},
    };
    int failed = 0;
    for (const auto &[name, make] : windows) {
        std::unique_ptr<QWidget> window = make();
        settle(window.get());
        const QString file = out.filePath(QStringLiteral("dialog-%1.png").arg(QString::fromLatin1(name)));
        if (window->grab().save(file)) {
            std::printf("wrote %s\n", qPrintable(QDir::current().relativeFilePath(file)));
        } else {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
