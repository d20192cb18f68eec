/*
 * Runs pairs of real Brimvale processes against simulated game servers and checks that their
 * settings, logs and data stay apart. The first test installs the build into a scratch home, gives
 * each instance a set-up run, then starts it with the command and environment parsed from the
 * installed template unit; the test launches the processes itself, without systemd. The second
 * test starts the built program directly, with separate XDG folders. An Instance ties together one
 * server, one process and the folders derived from its home and name, so those fields, the port
 * and the unit must be filled in before its methods are used.
 */
#include "Files.h"
#include "SimServer.h"
#include "StoreFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

namespace {

using Files::readText;

// Without QDir::Hidden the walk would not enter .config and .local, where the instances keep their
// files. The paths returned begin with dir, so callers can compare them by prefix.
QStringList filesUnder(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The template unit as installed, read the way the user manager reads it for one instance.
struct Unit
{
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;

    // Looks only at Environment= and ExecStart= lines, whatever section they stand in, and returns
    // false if none of them named a program.
    bool read(const QString &path, const QString &home, const QString &instance)
    {
        for (QString line : readText(path).split(u'\n')) {
            // Expanded before the line is taken apart, so keys, values and arguments come out
            // ready for use: with instance europe, a value ending in "/brimvale/%i" becomes one
            // ending in "/brimvale/europe".
            line.replace(QStringLiteral("%h"), home).replace(QStringLiteral("%i"), instance);
            if (line.startsWith(QStringLiteral("Environment="))) {
                const QString assignment = line.mid(12);
                // Only the first '=' separates: "A=b=c" gives key A and value "b=c". A key that
                // comes twice keeps its last value.
                environment.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
            } else if (line.startsWith(QStringLiteral("ExecStart="))) {
                // Splits at spaces with no regard for quotes, so the home path put in for %h must
                // not contain a space.
                arguments = line.mid(10).split(u' ', Qt::SkipEmptyParts);
                program = arguments.takeFirst();
            }
        }
        return !program.isEmpty();
    }
};

// One administrator per game server, set up and started as the README says.
struct Instance
{
    QString name;
    QString map;
    QString maxPing;
    QString home;
    QString runtime;
    SimServer sim;
    quint16 localPort = 0;
    Unit unit;
    // Used first for the set-up run and then for the service, so the first must have finished
    // before startService() is called.
    QProcess process;

    // Both instances have the same home; the name alone keeps their folders apart.
    QString config() const { return home + "/.config/brimvale/" + name; }
    // The last "brimvale" is the folder the program adds below its XDG_DATA_HOME. For europe the
    // log is .local/share/brimvale/europe/brimvale/servlog.txt under home.
    QString work() const { return home + "/.local/share/brimvale/" + name + "/brimvale/"; }
    QString log() const { return readText(work() + "servlog.txt"); }
    QString stored(const char *key) const
    {
        // The fallback text tells a key that is absent from one stored with a blank value.
        return storedValue(config(), QLatin1String(key), QStringLiteral("<missing>"));
    }

    // The store written by hand with the keys the README lists, and one of this instance's own.
    void writeSettings() const
    {
        // Takes the port and password from sim, so the server has to be started first and
        // localPort assigned.
        writeStore(config(), {{QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                              {QStringLiteral("Port"), QString::number(sim.port())},
                              {QStringLiteral("Pwd"), sim.password()},
                              {QStringLiteral("LocalPort"), QString::number(localPort)},
                              {QStringLiteral("SaveLog"), QStringLiteral("True")},
                              {QStringLiteral("MaxPing"), maxPing}});
    }

    QProcessEnvironment baseEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // Values inherited from the tester's session would lead the program out of the scratch
        // home.
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
            env.remove(QLatin1String(variable));
        return env;
    }

    // The set-up run: the two folders of the unit on the command line, no "-a".
    void setUp(const QString &program)
    {
        QProcessEnvironment env = baseEnvironment();
        // Must name the same folder as config(), or the program would not find what
        // writeSettings() wrote.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + "/.local/share/brimvale/" + name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        // Puts stderr into the output that the failure messages print with readAll().
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {});
    }

    // As systemctl --user start brimvale@NAME runs it.
    void startService()
    {
        QProcessEnvironment env = baseEnvironment();
        // A user manager on a machine without a display: no display and no platform set.
        for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(variable));
        // Inserted last, so the unit's values win over inherited ones. The config and data folders
        // are not set here: they have to come from the unit, which is how the later checks on
        // config() and work() test it.
        for (auto it = unit.environment.cbegin(); it != unit.environment.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(unit.program, unit.arguments);
    }
};

} // namespace

class TestInstances : public QObject
{
    Q_OBJECT
private slots:
    // Two instances of the template unit, installed with cmake --install --prefix ~/.local, set
    // up and started as the README says, run side by side and share no file.
    void twoInstancesShareNoFile()
    {
        // Declared first and so destroyed last: when a failed check returns early, the processes
        // are killed before their folder is deleted.
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const QString runtime = scratch.path() + "/runtime";
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime));
        // The XDG specification wants the runtime folder open to its owner only.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(BRIMVALE_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(BRIMVALE_BUILD_DIR), QStringLiteral("--prefix"), home + "/.local"});
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
        // Taken before any run, so that the last loop can tell installed files from those the runs
        // made.
        const QStringList installed = filesUnder(home);
        // Set up with the window program, run by the units as brimvaled.
        const QString program = home + "/.local/bin/brimvale";
        const QString daemon = home + "/.local/bin/brimvaled";
        const QString templateUnit = home + "/.local/share/systemd/user/brimvale@.service";

        auto a = std::make_unique<Instance>();
        auto b = std::make_unique<Instance>();
        // Name, map and ping limit differ between the two, so a value or log line that strays into
        // the other instance shows up.
        a->name = QStringLiteral("europe");
        a->map = QStringLiteral("obj/obj_team1");
        a->maxPing = QStringLiteral("400");
        b->name = QStringLiteral("usa");
        b->map = QStringLiteral("dm/mohdm6");
        b->maxPing = QStringLiteral("900");
        const QList<quint16> ports = freeUdpPorts(2);
        QVERIFY(ports.at(0) != 0 && ports.at(1) != 0);
        a->localPort = ports.at(0);
        b->localPort = ports.at(1);
        for (Instance *i : {a.get(), b.get()}) {
            i->home = home;
            i->runtime = runtime;
            QVERIFY2(i->sim.start(QStringLiteral("map %1\nadd Player ping=60").arg(i->map)), qPrintable(i->sim.errorString()));
            QVERIFY(i->unit.read(templateUnit, home, i->name));
            QCOMPARE(i->unit.program, daemon);
            // The store has to be in place before the program first starts, since that run reads
            // the server's address from it.
            i->writeSettings();
            i->setUp(program);
            QVERIFY(i->process.waitForStarted());
            QTRY_VERIFY2_WITH_TIMEOUT(i->log().contains(QStringLiteral("Application started successfully")),
                                      qPrintable(QString::fromLocal8Bit(i->process.readAll())), 15000);
            i->process.terminate();
            QVERIFY(i->process.waitForFinished(8000));
            QCOMPARE(i->process.exitCode(), 0);
            // The set-up run stored every setting, and the working folder as blank as it was.
            QCOMPARE(i->stored("CheckInt"), QStringLiteral("20000"));
            // Neither CheckInt nor FileLoc is written by writeSettings(), so both come from the
            // program. An empty string here means the key was stored blank; an absent one would
            // read "<missing>".
            QCOMPARE(i->stored("FileLoc"), QString());
        }

        // Both are started before either is waited for, so that their start-ups overlap.
        for (Instance *i : {a.get(), b.get()}) {
            i->startService();
            QVERIFY(i->process.waitForStarted());
        }
        // Both run at once, each talking to its own server.
        for (Instance *i : {a.get(), b.get()}) {
            QTRY_VERIFY2_WITH_TIMEOUT(i->sim.commands().contains(QStringLiteral("status")), qPrintable(i->name), 15000);
            QTRY_VERIFY2_WITH_TIMEOUT(i->log().contains(QStringLiteral("Automatically starting TK check")),
                                      qPrintable(QString::fromLocal8Bit(i->process.readAll())), 15000);
        }
        // Catches an instance that logged its start and then quit, for instance because of the
        // other one.
        QCOMPARE(a->process.state(), QProcess::Running);
        QCOMPARE(b->process.state(), QProcess::Running);
        for (Instance *i : {a.get(), b.get()})
            i->process.terminate();
        for (Instance *i : {a.get(), b.get()}) {
            QVERIFY(i->process.waitForFinished(8000));
            // Checked before the exit code, which means nothing if a signal ended the process.
            QCOMPARE(i->process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(i->process.exitCode(), 0);
        }

        // Goes through the pair both ways, so each instance is checked against the other's map.
        for (const auto &[self, other] : {std::pair{a.get(), b.get()}, std::pair{b.get(), a.get()}}) {
            QCOMPARE(self->stored("MaxPing"), self->maxPing);
            QCOMPARE(self->stored("LocalPort"), QString::number(self->localPort));
            const QString log = self->log();
            QVERIFY2(log.contains(QStringLiteral("Closed while on %1 map.").arg(self->map)), qPrintable(log));
            QVERIFY(!log.contains(other->map));
            QVERIFY(QFile::exists(self->work() + "servmsg.txt"));
            QVERIFY(!QFile::exists(self->work() + "ErrLog.txt"));
        }
        // Every file the runs made lies in one instance's two folders.
        for (const QString &file : filesUnder(home)) {
            if (installed.contains(file))
                continue;
            // The '/' closing each prefix keeps a folder that merely begins with the same name,
            // such as "europe2", from counting as europe's.
            bool owned = false;
            for (Instance *i : {a.get(), b.get()})
                owned = owned || file.startsWith(i->config() + u'/')
                        || file.startsWith(home + "/.local/share/brimvale/" + i->name + u'/');
            QVERIFY2(owned, qPrintable(file));
        }
    }

    // Two instances run straight from the build folder (build/src, writable, no portable
    // marker), each with its own XDG folders and a blank FileLoc: each keeps its files in its
    // own data folder and none beside the program, so they share no file.
    void twoInstancesFromTheBuildFolder()
    {
        QTemporaryDir scratch;
        const QString exeDir = QFileInfo(QStringLiteral(BRIMVALE_EXE_PATH)).absolutePath();
        // In a read-only folder the final comparison would pass without proving anything.
        QVERIFY(QFileInfo(exeDir).isWritable());
        QVERIFY(!QFile::exists(exeDir + "/brimvale.portable"));
        const QStringList before = QDir(exeDir).entryList(QDir::Files);
        // Kept outside the loop because destroying a QProcess kills its process; both must live on
        // until the checks below.
        std::vector<std::unique_ptr<QProcess>> runs;
        std::vector<std::unique_ptr<SimServer>> sims;
        QStringList data;
        for (const QString name : {QStringLiteral("one"), QStringLiteral("two")}) {
            auto sim = std::make_unique<SimServer>();
            QVERIFY2(sim->start(QStringLiteral("add Player ping=60")), qPrintable(sim->errorString()));
            const QString config = scratch.path() + u'/' + name + "/config";
            // There is no set-up run in this test, so RunBefore is written by hand. FileLoc is
            // left out of the store altogether.
            writeStore(config, {{QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                                {QStringLiteral("Port"), QString::number(sim->port())},
                                {QStringLiteral("Pwd"), sim->password()},
                                {QStringLiteral("LocalPort"), QStringLiteral("0")},
                                {QStringLiteral("SaveLog"), QStringLiteral("True")},
                                {QStringLiteral("RunBefore"), QStringLiteral("1")}});
            data << scratch.path() + u'/' + name + "/data";
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("HOME"), scratch.path() + u'/' + name);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
            env.insert(QStringLiteral("XDG_DATA_HOME"), data.last());
            auto run = std::make_unique<QProcess>();
            run->setProcessEnvironment(env);
            run->setProcessChannelMode(QProcess::MergedChannels);
            run->start(QStringLiteral(BRIMVALE_EXE_PATH), {QStringLiteral("-a")});
            QVERIFY(run->waitForStarted());
            runs.push_back(std::move(run));
            sims.push_back(std::move(sim));
        }
        // data and runs are filled in the same order, so one index finds a process and its folder.
        for (size_t i = 0; i < runs.size(); ++i)
            QTRY_VERIFY2_WITH_TIMEOUT(readText(data.at(int(i)) + "/brimvale/servlog.txt").contains(QStringLiteral("Automatically starting TK check")),
                                      qPrintable(QString::fromLocal8Bit(runs[i]->readAll())), 15000);
        for (auto &run : runs)
            run->terminate();
        for (auto &run : runs) {
            QVERIFY(run->waitForFinished(8000));
            QCOMPARE(run->exitCode(), 0);
        }
        // entryList() sorts by name, so the lists differ only if a file was added, removed or
        // renamed. It looks at visible files directly in the folder, not in subfolders.
        QCOMPARE(QDir(exeDir).entryList(QDir::Files), before);
    }
};

// The test itself needs no display; the window program gets the offscreen platform through its
// environment.
QTEST_GUILESS_MAIN(TestInstances)
#include "tst_instances.moc"
