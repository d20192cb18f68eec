/*
 * Checks the built Debian packages and the install step with the system's own tools, run as child
 * processes. initTestCase picks the newest package file of each name and unpacks both into one
 * scratch root, and the tests read either those files or that root, so it has to succeed first.
 * Two tests go further: one runs cmake --install into a scratch place of its own, the other starts
 * the unpacked programs. Where a hardened build, root, lintian, systemd-analyze or apt's package
 * lists are lacking, the tests concerned skip.
 */
#include "Files.h"
#include "Headless.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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

// What a tool printed, both streams together, and its exit code. As a default value it stands for
// a tool that is not installed or did not finish.
struct Run
{
    int code = -1;
    QString out;
};

Run runIn(const QProcessEnvironment &env, const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    // With the streams merged, a tool's complaint is part of the text that the failing checks
    // print.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    // A crash gives -1 but keeps the output, whereas a timeout above gives up both.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

Run run(const QString &program, const QStringList &args)
{
    return runIn(QProcessEnvironment::systemEnvironment(), program, args);
}

// Asks for one control field. Trimming drops the newline that dpkg-deb ends with, which would
// otherwise spoil the exact comparisons.
QString debField(const QString &deb, const QString &field)
{
    return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, field}).out.trimmed();
}

// Returns every such line whole, so that a caller comparing with a list of one also finds out
// about a second ExecStart.
QStringList execStarts(const QString &unitText)
{
    QStringList lines;
    for (const QString &line : unitText.split(u'\n'))
        if (line.startsWith(QStringLiteral("ExecStart=")))
            lines << line;
    return lines;
}

// The value of the first line with this key, or an empty string if there is none. The "=" is part
// of the match, so a translated key such as Icon[de] is not taken for Icon. For "Icon=abc" the
// value starts after 4 + 1 characters and is "abc".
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
    // Holds the unpacked packages and the homes of the first start tests, and is removed with the
    // test object.
    QTemporaryDir m_scratch;
    QMap<QString, QString> m_debs; // by package name
    QString m_root;                // both packages unpacked, as an install of the window has them

    QStringList depends(const QString &package) const
    {
        QStringList names;
        // Keeps bare names: "libfoo1 (>= 1.2)" becomes "libfoo1", and of alternatives such as "a |
        // b" only the first remains.
        for (const QString &dep : debField(m_debs.value(package), QStringLiteral("Depends")).split(u','))
            names << dep.trimmed().section(u' ', 0, 0);
        return names;
    }

private slots:
    void initTestCase()
    {
        m_root = m_scratch.path() + "/root";
        for (const QString &package : {QStringLiteral("brimvale"), QStringLiteral("brimvale-daemon")}) {
            // The underscore keeps brimvale_*.deb from also matching brimvale-daemon_*.deb.
            // Sorting by time puts the newest first, so packages left from earlier builds do no
            // harm.
            const QStringList debs = QDir(QStringLiteral(BRIMVALE_PACKAGE_DIR))
                                         .entryList({package + QStringLiteral("_*.deb")}, QDir::Files, QDir::Time);
            if (debs.isEmpty())
                QFAIL(qPrintable("no " + package + " package in " BRIMVALE_PACKAGE_DIR
                                 "; build it with: cmake --build <build dir> --target package"));
            m_debs.insert(package, QStringLiteral(BRIMVALE_PACKAGE_DIR "/") + debs.first());
            // Both packages go into the same root, as on a system that has both. If this fails, Qt
            // Test runs none of the tests that follow.
            const Run extracted = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_debs.value(package), m_root});
            QVERIFY2(extracted.code == 0, qPrintable(extracted.out));
        }
    }

    void controlFieldsAreWhatAptNeeds_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QStringList>("needed");
        QTest::addColumn<QStringList>("absent");
        QTest::addRow("brimvale") << "brimvale"
                                  << QStringList{"brimvale-daemon", "libqt6core6", "libqt6gui6", "libqt6network6",
                                                 "libqt6widgets6", "qt6-qpa-plugins"}
                                  << QStringList{};
        // The dependency goes one way only: the window needs the daemon package, and the daemon
        // must not bring the window back in.
        QTest::addRow("brimvale-daemon") << "brimvale-daemon" << QStringList{"libqt6core6", "libqt6network6"}
                                         << QStringList{"libqt6gui6", "libqt6widgets6", "qt6-qpa-plugins", "brimvale"};
    }
    void controlFieldsAreWhatAptNeeds()
    {
        QFETCH(QString, package);
        QFETCH(QStringList, needed);
        QFETCH(QStringList, absent);
        const QString deb = m_debs.value(package);
        const QString arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
        // The file name has to agree with the control fields compared below: package, version and
        // architecture, joined by underscores.
        QCOMPARE(QFileInfo(deb).fileName(), QStringLiteral("%1_%2_%3.deb").arg(package, QStringLiteral(BRIMVALE_PACKAGE_VERSION), arch));
        QCOMPARE(debField(deb, QStringLiteral("Package")), package);
        QCOMPARE(debField(deb, QStringLiteral("Version")), QStringLiteral(BRIMVALE_PACKAGE_VERSION));
        QCOMPARE(debField(deb, QStringLiteral("Architecture")), arch);
        const QStringList names = depends(package);
        // A minimum, not the whole list, so further dependencies are allowed. Names are compared
        // whole, so brimvale-daemon does not count as brimvale in the check for absent ones.
        for (const QString &name : needed)
            QVERIFY2(names.contains(name), qPrintable(name + " not in " + names.join(u' ')));
        for (const QString &name : absent)
            QVERIFY2(!names.contains(name), qPrintable(name + " in " + names.join(u' ')));
        // The window package must ask for the daemon of exactly its own version. depends() drops
        // versions, so the raw field is read again.
        if (package == u"brimvale")
            QVERIFY(debField(deb, QStringLiteral("Depends"))
                        .contains(QStringLiteral("brimvale-daemon (= " BRIMVALE_PACKAGE_VERSION ")")));
        // Debian's tools want the description's lines within 80 columns.
        for (const QString &line : debField(deb, QStringLiteral("Description")).split(u'\n'))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }

    // What apt would bring onto a server for brimvale-daemon, every dependency followed down:
    // nothing of X11, Wayland, GL or the Qt widgets.
    void daemonPullsInNoDisplayLibrary()
    {
        // The walk starts from the direct dependencies, since a package just built need not be in
        // apt's lists.
        const QStringList direct = depends(QStringLiteral("brimvale-daemon"));
        // The --no- switches leave out the relations that do not force an installation, so that a
        // mere suggestion of a display library does not count.
        const Run closure = run(QStringLiteral("apt-cache"),
                                QStringList{QStringLiteral("depends"), QStringLiteral("--recurse"), QStringLiteral("--no-recommends"),
                                            QStringLiteral("--no-suggests"), QStringLiteral("--no-conflicts"),
                                            QStringLiteral("--no-breaks"), QStringLiteral("--no-replaces"),
                                            QStringLiteral("--no-enhances")}
                                    + direct);
        // A machine with empty package lists would give nothing to search, and the test would pass
        // without having looked at anything.
        if (closure.code != 0 || !closure.out.contains(QStringLiteral("libqt6core6")))
            QSKIP(qPrintable("apt-cache knows no packages here: " + closure.out.left(200)));
        // Matches the start of a package name in the forms apt-cache prints: alone on its line,
        // after "Depends: " or "PreDepends: ", with "|" before an alternative and "<" before a
        // virtual package. The names are beginnings, so libwayland also finds libwayland-client0,
        // while libgl1 does not find libglib2.0-0.
        const QRegularExpression display(QStringLiteral("^\\s*(?:\\|?(?:Pre)?Depends: )?<?(libx11|libxcb|libgl1|libegl|libgles|"
                                                        "libopengl|libwayland|libqt6gui|libqt6widgets|qt6-qpa)"),
                                         QRegularExpression::MultilineOption);
        const QRegularExpressionMatch found = display.match(closure.out);
        QVERIFY2(!found.hasMatch(), qPrintable(found.captured(0)));
    }

    // Debian's own judge of a package, where it is installed.
    void lintianFindsNothing()
    {
#ifndef BRIMVALE_HARDENED_BUILD
        // QSKIP returns from the test, so nothing below it runs in such a build.
        QSKIP("this build leaves out the hardening flags (sanitizer, fuzzing or unoptimised), which lintian looks for");
#endif
        if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
            QSKIP("no lintian here");
        // Both packages are judged in one run. The exit code is not looked at; the tags picked out
        // below decide.
        const Run judged = run(QStringLiteral("lintian"), {m_debs.value(QStringLiteral("brimvale-daemon")),
                                                           m_debs.value(QStringLiteral("brimvale"))});
        QStringList tags;
        // Only errors and warnings count. Lines that begin otherwise, such as "I: " for
        // information, are passed over.
        for (const QString &line : judged.out.split(u'\n'))
            if (line.startsWith(QStringLiteral("E: ")) || line.startsWith(QStringLiteral("W: ")))
                tags << line;
        QVERIFY2(tags.isEmpty(), qPrintable(tags.join(u'\n')));
    }

    // What a menu needs: a valid entry whose Exec and Icon find the program and its picture.
    void desktopEntryStartsTheProgram()
    {
        const QString entry = m_root + "/usr/share/applications/brimvale.desktop";
        const Run validated = run(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY2(validated.code == 0, qPrintable(validated.out));
        // The text is searched as well, so that a warning fails the test even when the exit code
        // is 0.
        QVERIFY2(!validated.out.contains(QStringLiteral("error:")) && !validated.out.contains(QStringLiteral("warning:")),
                 qPrintable(validated.out));

        const QString text = readText(entry);
        // The first word alone is the program; arguments or field codes may follow it. It is a
        // bare name, looked for in the package's /usr/bin.
        const QString exec = desktopValue(text, QStringLiteral("Exec")).section(u' ', 0, 0);
        const QFileInfo program(m_root + "/usr/bin/" + exec);
        QVERIFY2(program.isFile() && program.isExecutable(), qPrintable(exec));

        // The entry gives a name without folder or ending, which a menu looks up in the icon
        // theme. The same name has to lead to both pictures below.
        const QString icon = desktopValue(text, QStringLiteral("Icon"));
        QFile svg(m_root + "/usr/share/icons/hicolor/scalable/apps/" + icon + ".svg");
        QVERIFY2(svg.open(QIODevice::ReadOnly), qPrintable(svg.fileName()));
        QXmlStreamReader xml(&svg);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QLatin1String("svg"));
        QVERIFY(!xml.attributes().value(QLatin1String("viewBox")).isEmpty());
        // Reads to the end because the reader finds faults only as it reaches them. After a fault
        // atEnd() is true too, so the loop ends and hasError() tells the two apart.
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

        if (BRIMVALE_ICON_PNG) {
            const QImage png(m_root + "/usr/share/icons/hicolor/48x48/apps/" + icon + ".png");
            // A picture that is missing or cannot be read has size 0 x 0, so this comparison
            // covers that case as well.
            QCOMPARE(png.size(), QSize(48, 48));
        }
    }

    // Built as Debian builds its packages: a stack protector, checked string and memory calls,
    // and the relocations read-only once the program has started (full RELRO, bound at once).
    void binaryIsHardened_data() { addProgramRows(); }
    void binaryIsHardened()
    {
#ifndef BRIMVALE_HARDENED_BUILD
        QSKIP("this build leaves out the hardening flags (sanitizer, fuzzing or unoptimised)");
#endif
        QFETCH(QString, program);
        const QString binary = m_root + "/usr/bin/" + program;
        // The "W" in the readelf calls keeps long entries on one line, which the patterns below
        // count on.
        const Run dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-dW"), binary});
        const Run segments = run(QStringLiteral("readelf"), {QStringLiteral("-lW"), binary});
        const Run symbols = run(QStringLiteral("readelf"), {QStringLiteral("--dyn-syms"), QStringLiteral("-W"), binary});
        QVERIFY2(dynamic.code == 0 && segments.code == 0 && symbols.code == 0, qPrintable(dynamic.out));

        // This segment alone means that only part of the relocations becomes read-only; together
        // with binding at once, checked next, it covers them all.
        QVERIFY2(segments.out.contains(QStringLiteral("GNU_RELRO")), qPrintable(segments.out));
        // Either form will do: BIND_NOW among the FLAGS or NOW among the FLAGS_1. The pattern does
        // not cross a line end, so a word from another entry cannot satisfy it.
        const QRegularExpression bindNow(QStringLiteral("\\((FLAGS|FLAGS_1)\\)[^\\n]*\\b(BIND_NOW|NOW)\\b"));
        QVERIFY2(dynamic.out.contains(bindNow), qPrintable(dynamic.out));
        QVERIFY2(segments.out.contains(QStringLiteral("Position-Independent Executable")), qPrintable(segments.out));
        // The "@" begins the symbol's version, so this is the function as imported from the C
        // library.
        QVERIFY2(symbols.out.contains(QStringLiteral(" __stack_chk_fail@")), "no stack protector");
        // Calls _FORTIFY_SOURCE=2 turned into their checked forms, such as __fprintf_chk.
        QVERIFY2(symbols.out.contains(QRegularExpression(QStringLiteral(" __\\w+_chk@"))), "no _FORTIFY_SOURCE");
    }

    // The package's units start the packaged program by its absolute path; the package carries
    // its copyright file and a manual page that renders cleanly and names the options, the
    // files and the signals.
    void packageUnitsCopyrightAndManualPage()
    {
        // Both units, the plain one and the template, run the daemon and not the window program.
        for (const char *unit : {"brimvale.service", "brimvale@.service"}) {
            const QString text = readText(m_root + "/usr/lib/systemd/user/" + QLatin1String(unit));
            QCOMPARE(execStarts(text), QStringList{QStringLiteral("ExecStart=/usr/bin/brimvaled")});
            // The newlines on both sides make this a comparison of the whole line.
            QVERIFY(text.contains(QStringLiteral("\nExecReload=/bin/kill -HUP $MAINPID\n")));
        }

        for (const char *package : {"brimvale", "brimvale-daemon"}) {
            const QString doc = m_root + "/usr/share/doc/" + QLatin1String(package);
            const QString copyright = readText(doc + "/copyright");
            QVERIFY2(copyright.startsWith(QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")),
                     qPrintable(copyright));
            for (const char *field : {"\nFiles: *\n", "\nLicense: "})
                QVERIFY2(copyright.contains(QLatin1String(field)), field);
            QVERIFY2(copyright.contains(QRegularExpression(QStringLiteral("\nCopyright: \\d{4} "))), qPrintable(copyright));
            // The size of a file that does not exist is 0, so this asks for presence and content
            // at once.
            QVERIFY2(QFileInfo(doc + "/changelog.gz").size() > 0, package);
        }
        // Every picture the installed README shows is installed beside it.
        const QString docs = m_root + "/usr/share/doc/brimvale-daemon/";
        const QString readme = readText(docs + "README.md");
        // Finds Markdown pictures, ![text](path), and captures the path, which is then taken
        // relative to the folder of the README.
        QRegularExpressionMatchIterator pictures = QRegularExpression(QStringLiteral("!\\[[^]]*\\]\\(([^)]+)\\)")).globalMatch(readme);
        int shown = 0;
        while (pictures.hasNext()) {
            const QString picture = pictures.next().captured(1);
            QVERIFY2(QFile::exists(docs + picture), qPrintable(picture));
            ++shown;
        }
        // Without this, a README that is missing or shows no picture would pass, as the loop would
        // have nothing to check.
        QVERIFY(shown > 0);

        // One page for both programs.
        const QString page = m_root + "/usr/share/man/man1/brimvaled.1.gz";
        // Must come before the comparison: the canonical path of a missing file is empty, and two
        // missing pages would compare equal.
        QVERIFY(QFile::exists(page));
        QCOMPARE(QFileInfo(m_root + "/usr/share/man/man1/brimvale.1.gz").canonicalFilePath(), QFileInfo(page).canonicalFilePath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fixed width, so that the layout does not depend on the terminal the tests run in.
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
        // Started by hand and not through runIn, which merges the streams: here any word on
        // standard error is a failure, while standard output is the page.
        QProcess man;
        man.setProcessEnvironment(env);
        // ASCII output keeps hyphens plain, so that "-a, /a" is found as written. The option -l
        // reads the given file instead of searching the installed pages.
        man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("ascii"),
                                          QStringLiteral("-l"), page});
        QVERIFY(man.waitForFinished(60000));
        const QString warnings = QString::fromLocal8Bit(man.readAllStandardError());
        QVERIFY2(man.exitCode() == 0 && warnings.isEmpty(), qPrintable(warnings));
        QString text = QString::fromLocal8Bit(man.readAllStandardOutput());
        // Bold comes as a letter, a backspace and the letter again. Removing each character that
        // has a backspace after it turns "N\bN" into "N", so that whole words can be found.
        text.replace(QRegularExpression(QStringLiteral(".\b")), QString()); // overstrike bold
        for (const char *needed : {"NAME", "SYNOPSIS", "OPTIONS", "FILES", "SETTINGS", "SIGNALS", "brimvaled", "-a, /a",
                                   "SIGTERM, SIGINT", "SIGHUP", "brimvale12.ini", "servlog.1.txt", "banexpiry.txt",
                                   "history.txt", "banned.txt", "LogMaxKiB", "LogKeep", "BanFor", "BanType", "CheckInt",
                                   "LocalPort", "ForceKick"})
            QVERIFY2(text.contains(QLatin1String(needed)), needed);
        // brimvaled has no Quit button to speak of.
        QVERIFY(!text.contains(QStringLiteral("Quit")));
    }

    // cmake --install with a prefix puts the user units where the user manager of that prefix
    // looks, their ExecStart the installed program's absolute path.
    void installedUnitsFollowThePrefix_data()
    {
        QTest::addColumn<QString>("prefix"); // "~" is the scratch home
        QTest::addColumn<bool>("underHome");
        // Relative to the prefix. It is share/ or lib/ depending on the prefix, because the user
        // manager looks in different places under each.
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
        // prefix is this row's own copy. "~/.local" becomes the .local folder of the scratch home,
        // an absolute path as ExecStart needs.
        prefix.replace(u'~', home);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        // Without these variables the user manager works out its search paths from HOME and its
        // defaults, so the tester's own settings cannot change the result.
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_DATA_DIRS"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        // Only the install gets DESTDIR. It moves the files but not the paths written into them:
        // for /opt/brimvale the program lands in dest/opt/brimvale/bin, while ExecStart still says
        // /opt/brimvale/bin/brimvaled.
        QProcessEnvironment installEnv = env;
        if (!underHome)
            installEnv.insert(QStringLiteral("DESTDIR"), destdir);
        const Run installed = runIn(installEnv, QStringLiteral(BRIMVALE_CMAKE),
                                    {QStringLiteral("--install"), QStringLiteral(BRIMVALE_BUILD_DIR), QStringLiteral("--prefix"), prefix});
        QVERIFY2(installed.code == 0, qPrintable(installed.out));
        // What to put before a path to find the file now: nothing under the scratch home, where
        // the install is real, and the staging folder otherwise.
        const QString root = underHome ? QString() : destdir;

        QVERIFY(QFileInfo(root + prefix + "/bin/brimvale").isExecutable());
        const QString program = prefix + "/bin/brimvaled";
        QVERIFY(QFileInfo(root + program).isExecutable());
        const QString units = prefix + u'/' + unitDir;
        for (const char *unit : {"brimvale.service", "brimvale@.service"})
            QCOMPARE(execStarts(readText(root + units + u'/' + QLatin1String(unit))),
                     QStringList{QStringLiteral("ExecStart=") + program});

        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty())
            QSKIP("no systemd-analyze here: the unit files' paths and contents are checked above");
        const Run paths = runIn(env, analyze, {QStringLiteral("--user"), QStringLiteral("unit-paths")});
        QVERIFY2(paths.code == 0, qPrintable(paths.out));
        // /opt/brimvale is left out, as the user manager does not search there by default.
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
        // Two rows for each program, as either kind of user has to end up in the same per-user
        // place.
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("root");
        for (const QString &program : programs()) {
            QTest::addRow("%s, an ordinary user", qPrintable(program)) << program << false;
            QTest::addRow("%s, root", qPrintable(program)) << program << true;
        }
    }
    void firstStartUsesThePerUserDataDirectory()
    {
        QFETCH(QString, program);
        QFETCH(bool, root);
        if (root && ::geteuid() != 0)
            QSKIP("needs root");
        // As root the ordinary user is played by nobody.
        const bool asNobody = ::geteuid() == 0 && !root;
        const QString bin = m_root + "/usr/bin";
        // An ordinary tester owns the unpacked folder and could write there, so write permission
        // is taken away. For nobody that is not needed, as the folder belongs to root.
        if (!asNobody && !root)
            QVERIFY(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                   | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        // QTemporaryDir makes its folder for its owner alone; nobody has to pass through it to
        // reach the program and its home.
        QVERIFY(::chmod(QFile::encodeName(m_scratch.path()).constData(), 0755) == 0);

        // A home of its own per row: a log left by an earlier row would say "started" too soon.
        const QString home = m_scratch.path() + u'/' + program + (root ? QStringLiteral("/root-home") : QStringLiteral("/home"));
        const QString config = home + "/.config";
        const QString data = home + "/.local/share";
        const QString runtime = home + "/runtime";
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(data) && QDir().mkpath(runtime));
        // FileLoc is not written, so the program has to choose its working folder itself.
        writeStore(config, {{QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("Port"), QStringLiteral("9")},
                            {QStringLiteral("LocalPort"), QString::number(freeUdpPort())},
                            {QStringLiteral("SaveLog"), QStringLiteral("True")},
                            {QStringLiteral("CommandDelay"), QStringLiteral("0.05")},
                            {QStringLiteral("RunBefore"), QStringLiteral("1")}});
        // The runtime folder has to be private to its user, or Qt would complain about its
        // permissions.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QStringList command{m_root + "/usr/bin/" + program};
        if (program == u"brimvale")
            command << QStringLiteral("-a");
        if (asNobody) {
            // The folders and the store were made by root, so they are handed over before the
            // program starts, or it could not write there.
            const Run owned = run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(Nobody), home});
            QVERIFY2(owned.code == 0, qPrintable(owned.out));
            // Gives "setpriv --reuid=65534 --regid=65534 --clear-groups -- program". The "--" ends
            // setpriv's own options, so that a following -a goes to the program. setpriv replaces
            // itself with the program, so terminate() below reaches the program directly.
            command = QStringList{QStringLiteral("--reuid=%1").arg(Nobody), QStringLiteral("--regid=%1").arg(Nobody),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--")}
                      + command;
            command.prepend(QStringLiteral("setpriv"));
        }

        QProcess brimvale;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Comes first, so that the paths set after it are the ones that hold.
        headlessEnvironment(env, program);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        brimvale.setProcessEnvironment(env);
        brimvale.setProcessChannelMode(QProcess::MergedChannels);
        // start() takes the list by reference and runs after takeFirst() has removed the program's
        // name, so the list it sees holds the arguments only.
        brimvale.start(command.takeFirst(), command);
        QVERIFY(brimvale.waitForStarted());

        const QString work = data + "/brimvale/";
        // This line in the log marks the end of the start, so the list files are looked for only
        // after it. The program's own output is shown if it does not come within 15 seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(readText(work + "servlog.txt").contains(QStringLiteral("Automatically starting TK check")),
                                  qPrintable(QString::fromLocal8Bit(brimvale.readAll())), 15000);
        for (const char *list : {"servmsg.txt", "highping.txt", "banned.txt", "bannedIP.txt", "badnames.txt", "immuneIP.txt"})
            QVERIFY2(QFile::exists(work + QLatin1String(list)), list);
        // Exactly the two programs: anything written beside them, which root could do, would show
        // up here.
        QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("brimvale"), QStringLiteral("brimvaled")}));

        brimvale.terminate();
        QVERIFY(brimvale.waitForFinished(8000));
        // A program that did not handle SIGTERM would be ended by the signal, which counts as a
        // crash and not as a normal exit.
        QCOMPARE(brimvale.exitStatus(), QProcess::NormalExit);
        QCOMPARE(brimvale.exitCode(), 0);
        QVERIFY(readText(work + "servlog.txt").contains(QStringLiteral("Shutting down and closing log.")));
        QVERIFY(!QFile::exists(work + "ErrLog.txt"));
        // Stored on the way out (a default only the program writes is there), with FileLoc left
        // blank: the per-user folder it stands for is found again at the next start.
        QCOMPARE(storedValue(config, QStringLiteral("CheckInt")), QStringLiteral("20000"));
        // The fallback "<missing>" tells a key that is stored blank from a key that is not there.
        QCOMPARE(storedValue(config, QStringLiteral("FileLoc"), QStringLiteral("<missing>")), QString());
    }
};

// A QCoreApplication is enough: QImage reads a picture without a display.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
