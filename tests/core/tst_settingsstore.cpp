#include "TestEngine.h"
#include "core/SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QTest>
#include <sys/stat.h>

namespace {

// The store as a user or a later start sees it: the INI file's [Settings] group.
QString stored(const QString &path, const QString &key)
{
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(QStringLiteral("Settings/") + key, QStringLiteral("<missing>")).toString();
}

int mode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

void writeStore(const QString &path, const QList<QPair<QString, QString>> &values)
{
    QSettings ini(path, QSettings::IniFormat);
    for (const auto &[key, value] : values)
        ini.setValue(QStringLiteral("Settings/") + key, value);
    ini.sync();
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void emptyStoreGivesDefaults()
    {
        TestEngine t;
        t->settings.FileLoc.clear();
        t->app.LoadSettings(QStringLiteral("brimvale12"));
        const Settings &s = t->settings;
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
        const QString path = t->store.filePath(QStringLiteral("brimvale12"));
        writeStore(path, {{QStringLiteral("FileLoc"), QStringLiteral("   ")}});
        t->app.LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(t->settings.FileLoc, t.exeDir() + '/');
    }

    void installedProgramKeepsFilesInDataDirectory()
    {
        // An executable directory that cannot be used (here: gone) sends the files to the
        // per-user data directory, which is created; the first start then loads its lists there.
        TestEngine t;
        Engine::Environment env = t->environment();
        env.exeDir = t.exeDir() + QStringLiteral("/not-there");
        Engine engine(env);
        engine.app.LoadSettings(QStringLiteral("brimvale12"));
        QCOMPARE(engine.settings.FileLoc, env.dataDir + '/');
        QVERIFY(QFileInfo(env.dataDir).isDir());
        QVERIFY(t.endedWith.isEmpty());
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
        const QString path = t->store.filePath(QStringLiteral("brimvale12"));
        writeStore(path, {{key, text}});
        t->app.LoadSettings(QStringLiteral("brimvale12"));
        t->app.StoreSettings(true);
        QCOMPARE(stored(path, key), storedBack);
    }

    void saveSettingsOffStoresOnlyTwoKeys()
    {
        TestEngine t;
        const QString path = t->store.filePath(QStringLiteral("brimvale12"));
        writeStore(path, {{QStringLiteral("MaxPing"), QStringLiteral("600")}});
        t->app.LoadSettings(QStringLiteral("brimvale12"));
        t->settings.MaxPing = 900;
        t->app.chkSettings_Click(false);
        t->app.StoreSettings(t->app.chkSettings);
        QCOMPARE(stored(path, QStringLiteral("MaxPing")), QStringLiteral("600"));
        QCOMPARE(stored(path, QStringLiteral("SaveSettings")), QStringLiteral("False"));
        QCOMPARE(stored(path, QStringLiteral("RunBefore")), QStringLiteral("1"));
        QCOMPARE(stored(path, QStringLiteral("CheckInt")), QStringLiteral("<missing>"));
    }

    void everyKeyWrittenInItsForm()
    {
        TestEngine t;
        t->app.LoadSettings(QStringLiteral("brimvale12"));
        t->app.StoreSettings(true);
        const QString path = t->store.filePath(QStringLiteral("brimvale12"));
        QSettings ini(path, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Settings"));
        QCOMPARE(ini.childKeys().size(), 48); // every key of the table, RunBefore included
        QCOMPARE(ini.value(QStringLiteral("SaveHistory")).toString(), QStringLiteral("True"));
        QCOMPARE(ini.value(QStringLiteral("intAnnouce")).toString(), QStringLiteral("0"));
        QCOMPARE(ini.value(QStringLiteral("SkipMap")).toString(), QStringLiteral("True"));
        QCOMPARE(ini.value(QStringLiteral("CommandDelay")).toString(), QStringLiteral("1"));
    }

    void storeIsPrivate()
    {
        TestEngine t;
        const QString path = t->store.filePath(QStringLiteral("brimvale12"));
        // A store that existed with wider rights is narrowed at the next store.
        writeStore(path, {{QStringLiteral("Pwd"), QStringLiteral("secret")}});
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile::setPermissions(t.configDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::ExeOther);
        t->app.LoadSettings(QStringLiteral("brimvale12"));
        for (bool all : {true, false}) {
            t->app.StoreSettings(all);
            QCOMPARE(mode(path), 0600);
            QCOMPARE(mode(t.configDir()), 0700);
        }
        QCOMPARE(stored(path, QStringLiteral("Pwd")), QStringLiteral("secret"));
    }

    void firstRunTakesOverPreviousStore()
    {
        TestEngine t;
        const QString old = t->store.filePath(QStringLiteral("brimvale"));
        QTemporaryDir oldFiles;
        writeStore(old, {{QStringLiteral("FileLoc"), oldFiles.path() + '/'},
                         {QStringLiteral("MaxPing"), QStringLiteral("500")},
                         {QStringLiteral("Persona"), QStringLiteral("Reserved")},
                         {QStringLiteral("BanTime"), QStringLiteral("7")}});
        t.dialogs.answers = {true};
        t->app.FirstRun();
        QCOMPARE(t.dialogs.questions,
                 QStringList{QStringLiteral("Would you like to copy your settings for the previous version of Brimvale?")});
        const QString now = t->store.filePath(QStringLiteral("brimvale12"));
        QCOMPARE(stored(now, QStringLiteral("MaxPing")), QStringLiteral("500"));
        QCOMPARE(stored(now, QStringLiteral("Persona")), QStringLiteral("Reserved"));
        QCOMPARE(stored(now, QStringLiteral("BanTime")), QStringLiteral("7"));
        QCOMPARE(stored(now, QStringLiteral("FileLoc")), t.exeDir() + '/');
        QCOMPARE(stored(now, QStringLiteral("RunBefore")), QStringLiteral("1"));

        // Once this version has stored its settings the question is not asked again.
        t.dialogs.questions.clear();
        t->app.FirstRun();
        QVERIFY(t.dialogs.questions.isEmpty());
    }

    void firstRunAsksNothingWithoutPreviousFileLoc()
    {
        TestEngine t;
        writeStore(t->store.filePath(QStringLiteral("brimvale")), {{QStringLiteral("MaxPing"), QStringLiteral("500")}});
        t->app.FirstRun();
        QVERIFY(t.dialogs.questions.isEmpty());
        QVERIFY(!QFile::exists(t->store.filePath(QStringLiteral("brimvale12"))));
    }

    void firstRunDeclinedChangesNothing()
    {
        TestEngine t;
        writeStore(t->store.filePath(QStringLiteral("brimvale")), {{QStringLiteral("FileLoc"), QStringLiteral("/old/")}});
        t.dialogs.answers = {false};
        t->app.FirstRun();
        QCOMPARE(t.dialogs.questions.size(), 1);
        QVERIFY(!QFile::exists(t->store.filePath(QStringLiteral("brimvale12"))));
    }

    void portBoxKeepsLastNumberWhileEdited()
    {
        TestEngine t;
        t->app.txtPort_Change(QStringLiteral("12300"));
        QCOMPARE(t->settings.Port, 12300);
        t->app.txtPort_Change(QString());
        t->app.txtPort_Change(QStringLiteral("12a"));
        QCOMPARE(t->settings.Port, 12300);
        QCOMPARE(t->txtPort, QStringLiteral("12a"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
