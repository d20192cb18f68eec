#include "Files.h"
#include "Headless.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Files::readText;

// The uid an installed program runs as when these tests run as root: root may write anywhere,
// which would hide where an ordinary user's files go.
constexpr uid_t Nobody = 65534;

struct Run
{
    int code = -1;
    QString out;
};

Run runIn(const QProcessEnvironment &env, const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

Run run(const QString &program, const QStringList &args)
{
    return runIn(QProcessEnvironment::systemEnvironment(), program, args);
}

QString debField(const QString &deb, const QString &field)
{
    return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, field}).out.trimmed();
}

QStringList execStarts(const QString &unitText)
{
    QStringList lines;
    for (const QString &line : unitText.split(u'\n'))
        if (line.startsWith(QStringLiteral("ExecStart=")))
            lines << line;
    return lines;
}

QString desktopValue(const QString &text, const QString &key)
{
    for (const QString &line : text.split(u'\n'))
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

} // namespace

// The Debian package as a user gets it: its name and dependencies as apt reads them, its files
// as dpkg lays them out, and a first start of the program from there by an ordinary user.
class TestInstall : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_scratch;
    QString m_deb;
    QString m_root;

private slots:
    void initTestCase()
    {
        const QStringList debs = QDir(QStringLiteral(BRIMVALE_PACKAGE_DIR))
                                     .entryList({QStringLiteral("brimvale_*.deb")}, QDir::Files, QDir::Time);
        if (debs.isEmpty())
            QFAIL("no package in " BRIMVALE_PACKAGE_DIR "; build it with: cmake --build <build dir> --target package");
        m_deb = QStringLiteral(BRIMVALE_PACKAGE_DIR "/") + debs.first();
        m_root = m_scratch.path() + "/root";
        const Run extracted = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(extracted.code == 0, qPrintable(extracted.out));
    }

    void controlFieldsAreWhatAptNeeds()
    {
        const QString arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
        QCOMPARE(QFileInfo(m_deb).fileName(),
                 QStringLiteral("brimvale_%1_%2.deb").arg(QStringLiteral(BRIMVALE_PACKAGE_VERSION), arch));
        QCOMPARE(debField(m_deb, QStringLiteral("Package")), QStringLiteral("brimvale"));
        QCOMPARE(debField(m_deb, QStringLiteral("Version")), QStringLiteral(BRIMVALE_PACKAGE_VERSION));
        QCOMPARE(debField(m_deb, QStringLiteral("Architecture")), arch);

        QStringList depends;
        for (const QString &dep : debField(m_deb, QStringLiteral("Depends")).split(u','))
            depends << dep.trimmed().section(u' ', 0, 0);
        for (const char *needed : {"libqt6core6", "libqt6gui6", "libqt6network6", "libqt6widgets6", "qt6-qpa-plugins"})
            QVERIFY2(depends.contains(QLatin1String(needed)), qPrintable(depends.join(u' ')));
    }

    // What a menu needs: a valid entry whose Exec and Icon find the program and its picture.
    void desktopEntryStartsTheProgram()
    {
        const QString entry = m_root + "/usr/share/applications/brimvale.desktop";
        const Run validated = run(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY2(validated.code == 0, qPrintable(validated.out));
        QVERIFY2(!validated.out.contains(QStringLiteral("error:")) && !validated.out.contains(QStringLiteral("warning:")),
                 qPrintable(validated.out));

        const QString text = readText(entry);
        const QString exec = desktopValue(text, QStringLiteral("Exec")).section(u' ', 0, 0);
        const QFileInfo program(m_root + "/usr/bin/" + exec);
        QVERIFY2(program.isFile() && program.isExecutable(), qPrintable(exec));

        const QString icon = desktopValue(text, QStringLiteral("Icon"));
        QFile svg(m_root + "/usr/share/icons/hicolor/scalable/apps/" + icon + ".svg");
        QVERIFY2(svg.open(QIODevice::ReadOnly), qPrintable(svg.fileName()));
        QXmlStreamReader xml(&svg);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QLatin1String("svg"));
        QVERIFY(!xml.attributes().value(QLatin1String("viewBox")).isEmpty());
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

        if (BRIMVALE_ICON_PNG) {
            const QImage png(m_root + "/usr/share/icons/hicolor/48x48/apps/" + icon + ".png");
            QCOMPARE(png.size(), QSize(48, 48));
        }
    }

    // Built as Debian builds its packages: a stack protector, checked string and memory calls,
    // and the relocations read-only once the program has started (full RELRO, bound at once).
    void binaryIsHardened()
    {
#ifndef BRIMVALE_HARDENED_BUILD
        QSKIP("this build leaves out the hardening flags (sanitizer, fuzzing or unoptimised)");
#endif
        const QString binary = m_root + "/usr/bin/brimvale";
        const Run dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-dW"), binary});
        const Run segments = run(QStringLiteral("readelf"), {QStringLiteral("-lW"), binary});
        const Run symbols = run(QStringLiteral("readelf"), {QStringLiteral("--dyn-syms"), QStringLiteral("-W"), binary});
        QVERIFY2(dynamic.code == 0 && segments.code == 0 && symbols.code == 0, qPrintable(dynamic.out));

        QVERIFY2(segments.out.contains(QStringLiteral("GNU_RELRO")), qPrintable(segments.out));
        const QRegularExpression bindNow(QStringLiteral("\\((FLAGS|FLAGS_1)\\)[^\\n]*\\b(BIND_NOW|NOW)\\b"));
        QVERIFY2(dynamic.out.contains(bindNow), qPrintable(dynamic.out));
        QVERIFY2(segments.out.contains(QStringLiteral("Position-Independent Executable")), qPrintable(segments.out));
        QVERIFY2(symbols.out.contains(QStringLiteral(" __stack_chk_fail@")), "no stack protector");
        // Calls _FORTIFY_SOURCE=2 turned into their checked forms, such as __fprintf_chk.
        QVERIFY2(symbols.out.contains(QRegularExpression(QStringLiteral(" __\\w+_chk@"))), "no _FORTIFY_SOURCE");
    }

    // The package's units start the packaged program by its absolute path; the package carries
    // its copyright file and a manual page that renders cleanly and names the options, the
    // files and the signals.
    void packageUnitsCopyrightAndManualPage()
    {
        for (const char *unit : {"brimvale.service", "brimvale@.service"}) {
            const QString text = readText(m_root + "/usr/lib/systemd/user/" + QLatin1String(unit));
            QCOMPARE(execStarts(text), QStringList{QStringLiteral("ExecStart=/usr/bin/brimvale -a")});
            QVERIFY(text.contains(QStringLiteral("\nExecReload=/bin/kill -HUP $MAINPID\n")));
        }

        const QString copyright = readText(m_root + "/usr/share/doc/brimvale/copyright");
        QVERIFY2(copyright.startsWith(QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")),
                 qPrintable(copyright));
        for (const char *field : {"\nFiles: *\n", "\nCopyright: ", "\nLicense: "})
            QVERIFY2(copyright.contains(QLatin1String(field)), field);

        const QString page = m_root + "/usr/share/man/man1/brimvale.1.gz";
        QVERIFY(QFile::exists(page));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
        QProcess man;
        man.setProcessEnvironment(env);
        man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("ascii"),
                                          QStringLiteral("-l"), page});
        QVERIFY(man.waitForFinished(60000));
        const QString warnings = QString::fromLocal8Bit(man.readAllStandardError());
        QVERIFY2(man.exitCode() == 0 && warnings.isEmpty(), qPrintable(warnings));
        QString text = QString::fromLocal8Bit(man.readAllStandardOutput());
        text.replace(QRegularExpression(QStringLiteral(".\b")), QString()); // overstrike bold
        for (const char *needed : {"NAME", "SYNOPSIS", "OPTIONS", "FILES", "SIGNALS", "-a, /a", "SIGTERM, SIGINT",
                                   "SIGHUP", "brimvale12.ini", "servlog.1.txt", "LogMaxKiB", "banned.txt"})
            QVERIFY2(text.contains(QLatin1String(needed)), needed);
    }

    // cmake --install with a prefix puts the user units where the user manager of that prefix
    // looks, their ExecStart the installed program's absolute path.
    void installedUnitsFollowThePrefix_data()
    {
        QTest::addColumn<QString>("prefix"); // "~" is the scratch home
        QTest::addColumn<bool>("underHome");
        QTest::addColumn<QString>("unitDir");
        QTest::addRow("~/.local") << "~/.local" << true << "share/systemd/user";
        QTest::addRow("/usr/local") << "/usr/local" << false << "lib/systemd/user";
        QTest::addRow("/opt/brimvale") << "/opt/brimvale" << false << "share/systemd/user";
    }
    void installedUnitsFollowThePrefix()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, underHome);
        QFETCH(QString, unitDir);
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const QString destdir = scratch.path() + "/dest";
        QVERIFY(QDir().mkpath(home));
        prefix.replace(u'~', home);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_DATA_DIRS"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        QProcessEnvironment installEnv = env;
        if (!underHome)
            installEnv.insert(QStringLiteral("DESTDIR"), destdir);
        const Run installed = runIn(installEnv, QStringLiteral(BRIMVALE_CMAKE),
                                    {QStringLiteral("--install"), QStringLiteral(BRIMVALE_BUILD_DIR), QStringLiteral("--prefix"), prefix});
        QVERIFY2(installed.code == 0, qPrintable(installed.out));
        const QString root = underHome ? QString() : destdir;

        const QString program = prefix + "/bin/brimvale";
        QVERIFY(QFileInfo(root + program).isExecutable());
        const QString units = prefix + u'/' + unitDir;
        for (const char *unit : {"brimvale.service", "brimvale@.service"})
            QCOMPARE(execStarts(readText(root + units + u'/' + QLatin1String(unit))),
                     QStringList{QStringLiteral("ExecStart=") + program + QStringLiteral(" -a")});

        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty())
            QSKIP("no systemd-analyze here: the unit files' paths and contents are checked above");
        const Run paths = runIn(env, analyze, {QStringLiteral("--user"), QStringLiteral("unit-paths")});
        QVERIFY2(paths.code == 0, qPrintable(paths.out));
        if (prefix != u"/opt/brimvale")
            QVERIFY2(paths.out.split(u'\n').contains(units), qPrintable(paths.out));
        if (underHome) {
            // The user manager's own check, with the program in place.
            const Run verified = runIn(env, analyze, {QStringLiteral("--user"), QStringLiteral("verify"),
                                                      units + "/brimvale.service", units + "/brimvale@europe.service"});
            QVERIFY2(verified.code == 0 && verified.out.trimmed().isEmpty(), qPrintable(verified.out));
        }
    }

    // The installed program cannot write beside itself, so its first start must put the list
    // files and its log in the user's data directory, and SIGTERM must close it cleanly.
    // Root may write to the program's folder too, and still gets the per-user data directory.
    void firstStartUsesThePerUserDataDirectory_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addRow("an ordinary user") << false;
        QTest::addRow("root") << true;
    }
    void firstStartUsesThePerUserDataDirectory()
    {
        QFETCH(bool, root);
        if (root && ::geteuid() != 0)
            QSKIP("needs root");
        // As root the ordinary user is played by nobody.
        const bool asNobody = ::geteuid() == 0 && !root;
        const QString bin = m_root + "/usr/bin";
        if (!asNobody && !root)
            QVERIFY(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                   | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(::chmod(QFile::encodeName(m_scratch.path()).constData(), 0755) == 0);

        const QString home = m_scratch.path() + (root ? QStringLiteral("/root-home") : QStringLiteral("/home"));
        const QString config = home + "/.config";
        const QString data = home + "/.local/share";
        const QString runtime = home + "/runtime";
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(data) && QDir().mkpath(runtime));
        writeStore(config, {{QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("Port"), QStringLiteral("9")},
                            {QStringLiteral("LocalPort"), QString::number(freeUdpPort())},
                            {QStringLiteral("SaveLog"), QStringLiteral("True")},
                            {QStringLiteral("CommandDelay"), QStringLiteral("0.05")},
                            {QStringLiteral("RunBefore"), QStringLiteral("1")}});
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QStringList command{m_root + "/usr/bin/brimvale", QStringLiteral("-a")};
        if (asNobody) {
            const Run owned = run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(Nobody), home});
            QVERIFY2(owned.code == 0, qPrintable(owned.out));
            command = QStringList{QStringLiteral("--reuid=%1").arg(Nobody), QStringLiteral("--regid=%1").arg(Nobody),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--")}
                      + command;
            command.prepend(QStringLiteral("setpriv"));
        }

        QProcess brimvale;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        brimvale.setProcessEnvironment(env);
        brimvale.setProcessChannelMode(QProcess::MergedChannels);
        brimvale.start(command.takeFirst(), command);
        QVERIFY(brimvale.waitForStarted());

        const QString work = data + "/brimvale/";
        QTRY_VERIFY2_WITH_TIMEOUT(readText(work + "servlog.txt").contains(QStringLiteral("Automatically starting TK check")),
                                  qPrintable(QString::fromLocal8Bit(brimvale.readAll())), 15000);
        for (const char *list : {"servmsg.txt", "highping.txt", "banned.txt", "bannedIP.txt", "badnames.txt", "immuneIP.txt"})
            QVERIFY2(QFile::exists(work + QLatin1String(list)), list);
        QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("brimvale")});

        brimvale.terminate();
        QVERIFY(brimvale.waitForFinished(8000));
        QCOMPARE(brimvale.exitStatus(), QProcess::NormalExit);
        QCOMPARE(brimvale.exitCode(), 0);
        QVERIFY(readText(work + "servlog.txt").contains(QStringLiteral("Shutting down and closing log.")));
        QVERIFY(!QFile::exists(work + "ErrLog.txt"));
        // Stored on the way out (a default only the program writes is there), with FileLoc left
        // blank: the per-user folder it stands for is found again at the next start.
        QSettings ini(config + "/brimvale12.ini", QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("Settings/CheckInt")).toString(), QStringLiteral("20000"));
        QVERIFY(ini.contains(QStringLiteral("Settings/FileLoc")));
        QCOMPARE(ini.value(QStringLiteral("Settings/FileLoc")).toString(), QString());
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
