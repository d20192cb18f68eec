#include "Files.h"
#include "TestEngine.h"
#include "core/SettingsStore.h"
#include "core/StoreFormat.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <sys/stat.h>

namespace {

using Files::mode;
using Files::readBytes;
using Files::writeBytes;

// The store as a later start sees it: the file's [Settings] group, read from the disk (a
// QSettings in this process would answer from its cache of what was just written).
QString stored(const QString &path, const QString &key)
{
    QByteArray bytes = readBytes(path);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    StoreFormat::read(buffer, map);
    return map.value(QStringLiteral("Settings/") + key, QStringLiteral("<missing>")).toString();
}

// A store as earlier versions left it, written by Qt's own INI format (elsewhere, so that no
// cache of this process knows the file).
void writeStore(const QString &path, const QList<QPair<QString, QString>> &values)
{
    QTemporaryDir scratch;
    const QString qtPath = scratch.filePath(QStringLiteral("qt.ini"));
    {
        QSettings ini(qtPath, QSettings::IniFormat);
        for (const auto &[key, value] : values)
            ini.setValue(QStringLiteral("Settings/") + key, value);
    }
    QVERIFY(writeBytes(path, readBytes(qtPath)));
}

QString key(const char *name) { return QString::fromLatin1(name); }

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void emptyStoreGivesDefaults()
    {
        TestEngine t;
        t->settings().FileLoc.clear();
        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        const Settings &s = t->settings();
        QCOMPARE(s.CheckInt, 20000);
        QCOMPARE(s.BanType, 3);
        QCOMPARE(s.BanFor, 10);
        QCOMPARE(s.Host, QStringLiteral("000.000.000.000"));
        QCOMPARE(s.Port, 12203);
        QCOMPARE(s.Voice, QStringLiteral("[Brimvale]"));
        QCOMPARE(s.CommandDelay, 1.0);
        QCOMPARE(s.LocalPort, 1247);
        QCOMPARE(s.KickBanned, true);
        QCOMPARE(s.SaveSettings, true);
        QCOMPARE(s.TKLimit, -3);
        QCOMPARE(s.WinWidth, 9240);
        // A blank working directory becomes the executable's directory, with a separator.
        QCOMPARE(s.FileLoc, t.exeDir() + '/');
    }

    void blankFileLocBecomesExecutableDirectory()
    {
        TestEngine t;
        const QString path = t->store().filePath(QStringLiteral("brimvale12"));
        writeStore(path, {{QStringLiteral("FileLoc"), QStringLiteral("   ")}});
        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(t->settings().FileLoc, t.exeDir() + '/');
    }

    void installedProgramKeepsFilesInDataDirectory()
    {
        // An executable directory that cannot be used (here: gone) sends the files to the
        // per-user data directory, which is created; the first start then loads its lists there.
        TestEngine t;
        Assembly::Environment env = t->environment();
        env.exeDir = t.exeDir() + QStringLiteral("/not-there");
        Assembly engine(env);
        engine.settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(engine.settings().FileLoc, env.dataDir + '/');
        QVERIFY(QFileInfo(env.dataDir).isDir());
        QVERIFY(t.endedWith.isEmpty());
    }

    // A writable folder without the portable marker beside the program (a build folder, run
    // by several instances) is no working directory: a blank FileLoc is the per-user data
    // directory there, and nothing is written beside the program.
    void buildFolderUsesDataDirectory()
    {
        TestEngine t;
        Assembly::Environment env = t->environment();
        env.exeDir = t.exeDir() + QStringLiteral("/build/src");
        QVERIFY(QDir().mkpath(env.exeDir));
        Assembly engine(env);
        engine.settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(engine.settings().FileLoc, env.dataDir + '/');
        QCOMPARE(QDir(env.exeDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // With the marker it is a portable copy, whose files stay beside it.
        QVERIFY(writeBytes(env.exeDir + QStringLiteral("/brimvale.portable"), ""));
        Assembly portable(env);
        portable.settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(portable.settings().FileLoc, env.exeDir + '/');
    }

    // Under an installation prefix (PREFIX/bin) the files go to the per-user data directory
    // even when the program's folder can be written, as it can for root.
    void programUnderAPrefixUsesDataDirectoryWhoeverRunsIt()
    {
        TestEngine t;
        Assembly::Environment env = t->environment();
        env.exeDir = t.exeDir() + QStringLiteral("/usr/bin");
        QVERIFY(QDir().mkpath(env.exeDir));
        QVERIFY(QFileInfo(env.exeDir).isWritable());
        Assembly engine(env);
        engine.settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(engine.settings().FileLoc, env.dataDir + '/');
        QCOMPARE(QDir(env.exeDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A blank FileLoc is stored blank, so the folder follows the environment of each run (a
    // service instance's own XDG_DATA_HOME); a folder chosen later is stored as chosen.
    void blankFileLocIsStoredBlank()
    {
        TestEngine t;
        const QString path = t->store().filePath(QStringLiteral("brimvale12"));
        writeStore(path, {{QStringLiteral("FileLoc"), QString()}, {QStringLiteral("MaxPing"), QStringLiteral("600")}});
        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(t->settings().FileLoc, t.exeDir() + '/');
        t->settingsLife().StoreSettings(true);
        QCOMPARE(stored(path, QStringLiteral("FileLoc")), QString());
        QCOMPARE(stored(path, QStringLiteral("MaxPing")), QStringLiteral("600"));
        QCOMPARE(t->settings().FileLoc, t.exeDir() + '/');

        t->settings().FileLoc = t.workDir();
        t->settingsLife().StoreSettings(true);
        QCOMPARE(stored(path, QStringLiteral("FileLoc")), t.workDir());
    }

    void valueFormsReadBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("storedBack");
        QTest::addRow("delay 1.0 stored as 1") << "CommandDelay" << "1.0" << "1";
        QTest::addRow("delay fraction") << "CommandDelay" << "0.25" << "0.25";
        QTest::addRow("bool any case") << "KickTK" << "tRuE" << "True";
        QTest::addRow("bool from number") << "KickTK" << "-1" << "True";
        QTest::addRow("bool zero") << "KickPing" << "0" << "False";
        QTest::addRow("bool junk is default") << "KickPing" << "maybe" << "True";
        QTest::addRow("int with fraction rounds to even") << "MaxPing" << "750.5" << "750";
        QTest::addRow("int negative") << "TKLimit" << "-7" << "-7";
        QTest::addRow("int letters is default") << "MaxPing" << "abc" << "750";
        QTest::addRow("int too large is default") << "CheckInt" << "99999999999" << "20000";
        QTest::addRow("string as is") << "Voice" << " [A;B] \"x\" " << " [A;B] \"x\" ";
        QTest::addRow("8-bit string") << "Pwd" << QString::fromLatin1("p\xE9\xFF") << QString::fromLatin1("p\xE9\xFF");
        QTest::addRow("persona carried") << "Persona" << "Obnoxious" << "Obnoxious";
        QTest::addRow("ban time carried") << "BanTime" << "42" << "42";
    }
    void valueFormsReadBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, storedBack);
        TestEngine t;
        const QString path = t->store().filePath(QStringLiteral("brimvale12"));
        writeStore(path, {{key, text}});
        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        t->settingsLife().StoreSettings(true);
        QCOMPARE(stored(path, key), storedBack);
    }

    void saveSettingsOffStoresOnlyTwoKeys()
    {
        TestEngine t;
        const QString path = t->store().filePath(QStringLiteral("brimvale12"));
        writeStore(path, {{QStringLiteral("MaxPing"), QStringLiteral("600")}});
        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        t->settings().MaxPing = 900;
        t->settingsLife().chkSettings_Click(false);
        t->settingsLife().StoreSettings(t->settingsLife().chkSettings);
        QCOMPARE(stored(path, QStringLiteral("MaxPing")), QStringLiteral("600"));
        QCOMPARE(stored(path, QStringLiteral("SaveSettings")), QStringLiteral("False"));
        QCOMPARE(stored(path, QStringLiteral("RunBefore")), QStringLiteral("1"));
        QCOMPARE(stored(path, QStringLiteral("CheckInt")), QStringLiteral("<missing>"));
    }

    void everyKeyWrittenInItsForm()
    {
        TestEngine t;
        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        t->settingsLife().StoreSettings(true);
        const QString path = t->store().filePath(QStringLiteral("brimvale12"));
        QSettings ini(path, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Settings"));
        QCOMPARE(ini.childKeys().size(), 60); // every key of the table, RunBefore included
        QCOMPARE(ini.value(QStringLiteral("PlayersKeepDays")).toString(), QStringLiteral("365"));
        QCOMPARE(ini.value(QStringLiteral("KickAliases")).toString(), QStringLiteral("False"));
        QCOMPARE(ini.value(QStringLiteral("SharedAddressNames")).toString(), QStringLiteral("8"));
        QCOMPARE(ini.value(QStringLiteral("SaveHistory")).toString(), QStringLiteral("True"));
        QCOMPARE(ini.value(QStringLiteral("LogMaxKiB")).toString(), QStringLiteral("10240"));
        QCOMPARE(ini.value(QStringLiteral("LogKeep")).toString(), QStringLiteral("5"));
        QCOMPARE(ini.value(QStringLiteral("intAnnouce")).toString(), QStringLiteral("0"));
        QCOMPARE(ini.value(QStringLiteral("SkipMap")).toString(), QStringLiteral("True"));
        QCOMPARE(ini.value(QStringLiteral("CommandDelay")).toString(), QStringLiteral("1"));
        // The status page: off, on loopback once switched on, no token until then.
        QCOMPARE(ini.value(QStringLiteral("WebPort")).toString(), QStringLiteral("0"));
        QCOMPARE(ini.value(QStringLiteral("WebAddress")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(ini.value(QStringLiteral("WebToken")).toString(), QString());
    }

    void onlyTheStoreIsMadePrivate()
    {
        TestEngine t;
        const QString path = t->store().filePath(QStringLiteral("brimvale12"));
        // A store that existed with wider rights is narrowed at the next store; the folder that
        // holds it (all of ~/.config, as a rule) keeps its own rights.
        writeStore(path, {{QStringLiteral("Pwd"), QStringLiteral("secret")}});
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QVERIFY(::chmod(QFile::encodeName(t.configDir()).constData(), 0755) == 0);
        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        for (bool all : {true, false}) {
            t->settingsLife().StoreSettings(all);
            QCOMPARE(mode(path), 0600);
            QCOMPARE(mode(t.configDir()), 0755);
        }
        QCOMPARE(stored(path, QStringLiteral("Pwd")), QStringLiteral("secret"));
    }

    void folderMadeForTheStoreIsPrivate()
    {
        TestEngine t;
        QVERIFY(::chmod(QFile::encodeName(t.configDir()).constData(), 0755) == 0);
        Assembly::Environment env = t->environment();
        env.configDir = t.configDir() + QStringLiteral("/brimvale/europe");
        Assembly engine(env);
        engine.settingsLife().StoreSettings(true);
        QCOMPARE(mode(env.configDir + QStringLiteral("/brimvale12.ini")), 0600);
        QCOMPARE(mode(env.configDir), 0700);
        QCOMPARE(mode(t.configDir() + QStringLiteral("/brimvale")), 0700);
        QCOMPARE(mode(t.configDir()), 0755);
    }

    // What the administrator wrote by hand is what Brimvale uses, stores and reads again.
    void handWrittenValuesKeptAsWritten_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addRow("semicolon and hash") << key("Pwd") << QByteArray("ab;cd#e");
        QTest::addRow("comma") << key("Voice") << QByteArray("[Brim, vale]");
        QTest::addRow("backslashes") << key("Pwd") << QByteArray("C:\\brim\\new\\");
        QTest::addRow("lone backslash") << key("Pwd") << QByteArray("a\\b");
        QTest::addRow("double quotes") << key("Voice") << QByteArray("say \"hi\" \"");
        QTest::addRow("quoted in part") << key("Voice") << QByteArray("\"[Brim]\" here");
        QTest::addRow("wholly quoted") << key("Voice") << QByteArray("\"[Brim]\"");
        QTest::addRow("equals signs") << key("Pwd") << QByteArray("k=v=w");
        QTest::addRow("blanks around") << key("Voice") << QByteArray("  [Brim]  ");
        QTest::addRow("leading at sign") << key("Voice") << QByteArray("@home");
        QTest::addRow("8-bit bytes") << key("Pwd") << QByteArray("p\xE9\xFF\xA0\x80\x9F");
        QTest::addRow("bare CR inside") << key("WarnTxt") << QByteArray("one\rtwo");
        QTest::addRow("empty") << key("Host") << QByteArray();
    }
    void handWrittenValuesKeptAsWritten()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        const QString text = QString::fromLatin1(value);
        TestEngine t;
        const QString path = t->store().filePath(QStringLiteral("brimvale12"));
        QVERIFY(writeBytes(path, "; by hand\r\n[Settings]\r\nRunBefore=1\r\n" + key.toLatin1() + '=' + value + "\r\n"));

        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        const Settings &s = t->settings();
        const QString loaded = key == "Pwd" ? s.Pwd : key == "Voice" ? s.Voice : key == "WarnTxt" ? s.WarnTxt : s.Host;
        QCOMPARE(loaded, text);

        t->settingsLife().StoreSettings(true);
        const QList<QByteArray> lines = readBytes(path).split('\n');
        QVERIFY2(lines.contains(key.toLatin1() + '=' + value), readBytes(path).constData());
        QCOMPARE(stored(path, key), text);
    }

    // Values an earlier version stored through Qt's INI format come back unchanged, and are
    // stored from then on as they stand.
    void earlierStoreReadsBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("storedAs");
        QTest::addRow("quoted") << key("ab;cd#e") << QByteArray("ab;cd#e");
        QTest::addRow("list-like") << key("[Brim, vale]") << QByteArray("[Brim, vale]");
        QTest::addRow("escaped") << key("a\\b \"c\"") << QByteArray("a\\b \"c\"");
        QTest::addRow("blanks") << key(" x ") << QByteArray(" x ");
        QTest::addRow("trailing blank") << key("x ") << QByteArray("x ");
        QTest::addRow("at sign") << key("@x") << QByteArray("@x");
        QTest::addRow("8-bit") << QString::fromLatin1("p\xE9\xFF\xA0") << QByteArray("p\xE9\xFF\xA0");
        // Beyond 8 bits there is no byte for it: kept in Qt's form, which reads back exactly.
        QTest::addRow("beyond 8 bits") << QString::fromUtf8("\xE2\x82\xAC uro") << QByteArray("\xE2\x82\xAC uro");
    }
    void earlierStoreReadsBackUnchanged()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, storedAs);
        TestEngine t;
        const QString path = t->store().filePath(QStringLiteral("brimvale12"));
        writeStore(path, {{QStringLiteral("Pwd"), text}});
        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(t->settings().Pwd, text);
        t->settingsLife().StoreSettings(true);
        QVERIFY2(readBytes(path).split('\n').contains("Pwd=" + storedAs), readBytes(path).constData());
        QCOMPARE(stored(path, QStringLiteral("Pwd")), text);
    }

    // A text that, written as it stands, would read as something else is stored so that it
    // reads back as itself.
    void textsThatLookEscapedSurviveAStore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("quoted") << key("\"a;b\"");
        QTest::addRow("double backslash") << key("a\\\\b");
        QTest::addRow("escaped quote") << key("\\\"");
        QTest::addRow("doubled at sign") << key("@@x");
        QTest::addRow("bytes that are UTF-8") << QString::fromLatin1("\xC3\xA9");
    }
    void textsThatLookEscapedSurviveAStore()
    {
        QFETCH(QString, text);
        TestEngine t;
        t->settings().Voice = text;
        t->settingsLife().StoreSettings(true);
        QCOMPARE(stored(t->store().filePath(QStringLiteral("brimvale12")), QStringLiteral("Voice")), text);
    }

    void fileLocGetsItsSeparator()
    {
        TestEngine t;
        const QString work = t.workDir().chopped(1);
        QVERIFY(writeBytes(t->store().filePath(QStringLiteral("brimvale12")), "[Settings]\nFileLoc=" + QFile::encodeName(work) + '\n'));
        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(t->settings().FileLoc, work + u'/');
        QVERIFY(QFile::exists(work + QStringLiteral("/servmsg.txt")));
        QVERIFY(!QFile::exists(work + QStringLiteral("servmsg.txt")));
        QVERIFY(t.endedWith.isEmpty());
    }

    void firstRunTakesOverPreviousStore()
    {
        TestEngine t;
        const QString old = t->store().filePath(QStringLiteral("brimvale"));
        QTemporaryDir oldFiles;
        writeStore(old, {{QStringLiteral("FileLoc"), oldFiles.path() + '/'},
                         {QStringLiteral("MaxPing"), QStringLiteral("500")},
                         {QStringLiteral("Persona"), QStringLiteral("Reserved")},
                         {QStringLiteral("BanTime"), QStringLiteral("7")}});
        t.dialogs.answers = {true};
        t->firstRun().offerTakeOver();
        QCOMPARE(t.dialogs.questions,
                 QStringList{QStringLiteral("Would you like to copy your settings for the previous version of Brimvale?")});
        const QString now = t->store().filePath(QStringLiteral("brimvale12"));
        QCOMPARE(stored(now, QStringLiteral("MaxPing")), QStringLiteral("500"));
        QCOMPARE(stored(now, QStringLiteral("Persona")), QStringLiteral("Reserved"));
        QCOMPARE(stored(now, QStringLiteral("BanTime")), QStringLiteral("7"));
        QCOMPARE(stored(now, QStringLiteral("FileLoc")), t.exeDir() + '/');
        QCOMPARE(stored(now, QStringLiteral("RunBefore")), QStringLiteral("1"));

        // Once this version has stored its settings the question is not asked again.
        t.dialogs.questions.clear();
        t->firstRun().offerTakeOver();
        QVERIFY(t.dialogs.questions.isEmpty());
    }

    void firstRunAsksNothingWithoutPreviousFileLoc()
    {
        TestEngine t;
        writeStore(t->store().filePath(QStringLiteral("brimvale")), {{QStringLiteral("MaxPing"), QStringLiteral("500")}});
        t->firstRun().offerTakeOver();
        QVERIFY(t.dialogs.questions.isEmpty());
        QVERIFY(!QFile::exists(t->store().filePath(QStringLiteral("brimvale12"))));
    }

    void firstRunDeclinedChangesNothing()
    {
        TestEngine t;
        writeStore(t->store().filePath(QStringLiteral("brimvale")), {{QStringLiteral("FileLoc"), QStringLiteral("/old/")}});
        t.dialogs.answers = {false};
        t->firstRun().offerTakeOver();
        QCOMPARE(t.dialogs.questions.size(), 1);
        QVERIFY(!QFile::exists(t->store().filePath(QStringLiteral("brimvale12"))));
    }

    void firstRunWithoutThePreviousFolderGoesOn()
    {
        TestEngine t;
        const QString gone = t.workDir() + QStringLiteral("gone/");
        writeStore(t->store().filePath(QStringLiteral("brimvale")),
                   {{QStringLiteral("FileLoc"), gone}, {QStringLiteral("MaxPing"), QStringLiteral("500")}});
        t.dialogs.answers = {true};
        t->firstRun().offerTakeOver();
        QVERIFY(t.endedWith.isEmpty());
        QCOMPARE(t.dialogs.messages, QStringList{QStringLiteral("The lists of the previous version were not copied: its directory (")
                                                 + gone + QStringLiteral(") was not found.")});
        QVERIFY(!QFileInfo::exists(gone));
        const QString now = t->store().filePath(QStringLiteral("brimvale12"));
        QCOMPARE(stored(now, QStringLiteral("RunBefore")), QStringLiteral("1"));
        QCOMPARE(stored(now, QStringLiteral("MaxPing")), QStringLiteral("500"));
        QCOMPARE(stored(now, QStringLiteral("FileLoc")), t.exeDir() + '/');
        t.dialogs.questions.clear();
        t->firstRun().offerTakeOver();
        QVERIFY(t.dialogs.questions.isEmpty());
    }

    // The lists are copied only when the previous folder is another folder than the new one.
    void firstRunCopiesListsOnlyIntoAnotherFolder_data()
    {
        QTest::addColumn<QString>("previous"); // how the previous FileLoc names a folder
        QTest::addColumn<bool>("copied");
        QTest::addRow("the same folder") << "Brim/" << false;
        QTest::addRow("through a link") << "link/" << false;
        QTest::addRow("doubled separators") << "/Brim//" << false;
        QTest::addRow("dot segment") << "Brim/./" << false;
        QTest::addRow("no separator") << "Brim" << false;
        QTest::addRow("other letter case, another folder here") << "brim/" << true;
    }
    void firstRunCopiesListsOnlyIntoAnotherFolder()
    {
        QFETCH(QString, previous);
        QFETCH(bool, copied);
        TestEngine t;
        const QString exe = t.workDir() + QStringLiteral("Brim");
        QVERIFY(QDir().mkpath(exe));
        QVERIFY(writeBytes(exe + QStringLiteral("/brimvale.portable"), ""));
        QVERIFY(writeBytes(exe + QStringLiteral("/banned.txt"), "\r\nLamer"));
        QVERIFY(QFile::link(exe, t.workDir() + QStringLiteral("link")));
        if (copied) {
            QVERIFY2(!QFileInfo::exists(t.workDir() + previous), "the file system ignores letter case");
            QVERIFY(QDir().mkpath(t.workDir() + previous));
            QVERIFY(writeBytes(t.workDir() + previous + QStringLiteral("banned.txt"), "\r\nOther"));
        }
        Assembly::Environment env = t->environment();
        env.exeDir = exe;
        Assembly engine(env);
        writeStore(engine.store().filePath(QStringLiteral("brimvale")),
                   {{QStringLiteral("FileLoc"), t.workDir().chopped(1) + (previous.startsWith(u'/') ? QString() : QStringLiteral("/")) + previous}});
        t.dialogs.answers = {true};
        engine.firstRun().offerTakeOver();
        QCOMPARE(engine.settings().FileLoc, exe + u'/');
        QCOMPARE(readBytes(exe + QStringLiteral("/banned.txt")), QByteArray(copied ? "\r\nLamer\r\nOther" : "\r\nLamer"));
        QVERIFY(t.endedWith.isEmpty());
    }

    // The README's table and the man page's SETTINGS name every key the store writes.
    void everyKeyDocumented()
    {
        TestEngine t;
        t->store().write(Settings(), true);
        QByteArray bytes = readBytes(t->store().filePath(QStringLiteral("brimvale12")));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QSettings::SettingsMap map;
        StoreFormat::read(buffer, map);
        QVERIFY(map.size() > 40);
        const QString root = QStringLiteral(BRIMVALE_TEST_DATA "/../../");
        const QString readme = QString::fromUtf8(readBytes(root + QStringLiteral("README.md")));
        const QString man = QString::fromUtf8(readBytes(root + QStringLiteral("packaging/brimvale.1")));
        const QString table = readme.section(QStringLiteral("### Every stored key"), 1).section(QStringLiteral("\n## "), 0, 0);
        const QString settings = man.section(QStringLiteral(".SH SETTINGS"), 1).section(QStringLiteral(".SH "), 0, 0);
        QStringList missing;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QString key = it.key().section(u'/', 1);
            if (key == QStringLiteral("RunBefore"))
                continue;
            if (!table.contains(u'`' + key + u'`'))
                missing << QStringLiteral("README: ") + key;
            if (!QRegularExpression(QStringLiteral("\\b%1\\b").arg(key)).match(settings).hasMatch())
                missing << QStringLiteral("man page: ") + key;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }

    // An admin's hand edit of the store wins over a copy that did not change it: at close
    // (or Start) only the keys changed in the program since it last read or wrote the store
    // are written, with one line saying so; nothing at all when none was.
    void handEditWinsOverAnUnchangedCopy()
    {
        TestEngine t;
        const QString path = t->store().filePath(QStringLiteral("brimvale12"));
        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        t->settingsLife().StoreSettings(true);
        QCOMPARE(stored(path, QStringLiteral("MaxPing")), QStringLiteral("750"));
        const auto handEdit = [&](const QByteArray &from, const QByteArray &to) {
            QByteArray bytes = readBytes(path);
            QVERIFY(bytes.contains(from));
            bytes.replace(from, to);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
        handEdit("MaxPing=750", "MaxPing=650 ");
        const QByteArray edited = readBytes(path);
        t->settingsLife().StoreSettings(true);
        QCOMPARE(readBytes(path), edited);
        QCOMPARE(t->output().text(), QStringLiteral("Settings file changed on disk since Brimvale read it: left as edited.\r\n"));

        // Changed here since: that key alone goes in, the other hand edit stays.
        t->output().clear();
        t->settings().TKLimit = -7;
        // (Each edit changes the size: Qt's cache of the file tells a change by size and time.)
        handEdit("MaxPing=650 ", "MaxPing=640  ");
        t->settingsLife().StoreSettings(true);
        QCOMPARE(stored(path, QStringLiteral("MaxPing")), QStringLiteral("640  "));
        QCOMPARE(stored(path, QStringLiteral("TKLimit")), QStringLiteral("-7"));
        QCOMPARE(t->output().text(),
                 QStringLiteral("Settings file changed on disk since Brimvale read it: kept as edited but for TKLimit, changed here.\r\n"));

        // Not edited since: written whole, without a word.
        t->output().clear();
        t->settings().MaxPing = 900;
        t->settingsLife().StoreSettings(true);
        QCOMPARE(stored(path, QStringLiteral("MaxPing")), QStringLiteral("900"));
        QCOMPARE(t->output().text(), QString());
    }

    // A finished edit of the port box is taken only when it holds a port number; the old port
    // stays otherwise, for the transport too, and the activity box says so.
    void portBoxTakesOnlyAPortNumber()
    {
        TestEngine t;
        t->presenter().portEdited(QStringLiteral("12300"));
        QCOMPARE(t->settings().Port, 12300);
        QCOMPARE(t->transport().serverPort(), QStringLiteral("12300"));
        // A tab is no blank to the transport either: it would refuse to send to this port.
        for (const QString &bad : {QString(), QStringLiteral("12a"), QStringLiteral("\t12301"), QStringLiteral("0"),
                                   QStringLiteral("99999"), QStringLiteral("-5")}) {
            t->output().clear();
            t->presenter().portEdited(bad);
            QCOMPARE(t->settings().Port, 12300);
            QCOMPARE(t->transport().serverPort(), QStringLiteral("12300"));
            QCOMPARE(t->output().text(), QStringLiteral("Not a port number: \"%1\"; still talking to port 12300\r\n").arg(bad));
        }
        t->presenter().portEdited(QStringLiteral(" 12302 "));
        QCOMPARE(t->settings().Port, 12302);
    }

    // A finished edit of the address box is taken (and looked up) only when it reads as an
    // address or a host name.
    void addressBoxTakesOnlyAnAddressOrHostName()
    {
        TestEngine t;
        t->settings().Host = QStringLiteral("127.0.0.1");
        for (const QString &good : {QStringLiteral("10.0.0.7"), QStringLiteral("000.000.000.000"), QStringLiteral("::1"),
                                    QStringLiteral("localhost"), QStringLiteral("game-1.example.org"), QStringLiteral(" 10.0.0.8 "),
                                    QStringLiteral("1st.example.net")}) {
            t->presenter().hostEdited(good);
            QCOMPARE(t->settings().Host, good);
        }
        t->settings().Host = QStringLiteral("127.0.0.1");
        for (const QString &bad : {QStringLiteral("127.0.0.1h"), QStringLiteral("10.0.0.300"), QString(), QStringLiteral("  "),
                                   QStringLiteral("host name"), QStringLiteral("-lead.example.org"), QStringLiteral("a..b"),
                                   QStringLiteral("example.123"), QStringLiteral("h\xE9te.example.org")}) {
            t->output().clear();
            t->presenter().hostEdited(bad);
            QCOMPARE(t->settings().Host, QStringLiteral("127.0.0.1"));
            QCOMPARE(t->output().text(),
                     QStringLiteral("Not a server address or host name: \"%1\"; still talking to 127.0.0.1\r\n").arg(bad));
        }
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
