/*
 * Takes the engine through loading, start, stop, close and hangup with no window, and checks what
 * that leaves in the settings, the timers, the server log and the settings store. Each case builds
 * its own TestEngine, loads it through loadQuietly, and changes settings in memory before
 * Form_Load where startup has to see them. Results on disk are read back from servlog.txt and from
 * the INI file, so a case can tell a value held in memory from one that was stored.
 */
#include "TestEngine.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QSettings>
#include <QTest>

namespace {

// A loaded engine that talks to nothing: a loopback port nobody answers, a short delay,
// any free local port.
void loadQuietly(TestEngine &t, bool saveLog = false)
{
    // Loading comes first so that the values set below stand on top of whatever the store gave.
    // They stay in memory until something stores them.
    t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
    // The log and the list files are then found in the test's own folder, where readWorkFile and
    // writeWorkFile look.
    t->settings().FileLoc = t.workDir();
    t->settings().Host = QStringLiteral("127.0.0.1");
    t->settings().Port = 9; // discard
    t->settings().LocalPort = 0;
    t->settings().CommandDelay = 0.01;
    t->settings().SaveLog = saveLog;
}

// Reads the INI file itself, not the engine's settings. A key that was never written comes back as
// "<missing>", which tells it apart from one stored empty.
QString stored(TestEngine &t, const QString &key)
{
    QSettings ini(t->store().filePath(QStringLiteral("brimvale12")), QSettings::IniFormat);
    return ini.value(QStringLiteral("Settings/") + key, QStringLiteral("<missing>")).toString();
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    // Numbers and dates then format the same whatever the locale of the machine running the tests.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // The kept column is the command line as the log must quote it: the arguments joined by a
    // blank, trimmed and in lower case, so " -A " becomes "-a". The whole line has to be the
    // switch: "-a now" begins with it and still does not start the check.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("kept");
        QTest::addRow("dash a upper case with blanks") << QStringList{" -A "} << true << "-a";
        QTest::addRow("slash a") << QStringList{"/a"} << true << "/a";
        QTest::addRow("with a further word") << QStringList{"-a", "now"} << false << "-a now";
        QTest::addRow("none") << QStringList{} << false << "";
        QTest::addRow("other") << QStringList{"-x"} << false << "-x";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, automatic);
        QFETCH(QString, kept);
        TestEngine t;
        loadQuietly(t, true);
        // Has to come before Form_Load, which acts on the command line and logs it.
        t->windowLoad().setCommandLine(arguments);
        t->windowLoad().Form_Load();
        QCOMPARE(t->operation().running(), automatic);
        QCOMPARE(t->output().text().startsWith(QStringLiteral("Automatic Startup\r\n")), automatic);
        const QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        // The quotes are part of the match, so a blank left over from " -A " would fail here.
        QVERIFY2(log.contains(QStringLiteral("...command line '") + kept + "'\r\n\r\n"), qPrintable(log));
        QCOMPARE(log.contains(QStringLiteral("Automatically starting TK check")), automatic);
        QVERIFY(t.endedWith.isEmpty());
    }

    // An interval of 1000 is too short and becomes 5000, both in the setting and in the check's
    // own copy. Loading alone arms neither the check timer nor the progress timer; that is left to
    // Start.
    void loadRaisesCheckIntervalAndLogsStart()
    {
        TestEngine t;
        loadQuietly(t, true);
        t->settings().CheckInt = 1000;
        t->settings().lngAnnounce = 5;
        t->windowLoad().Form_Load();
        QCOMPARE(t->settings().CheckInt, 5000);
        QCOMPARE(t->check().checkInterval(), 5000);
        QVERIFY(!t->check().checkTimer().isActive());
        QVERIFY(!t->presenter().progressTimer().isActive());
        // Matching the end of the log shows that this block is the last thing startup writes, and
        // that it reports the raised interval, not the 1000 asked for.
        QVERIFY(t.readWorkFile(QStringLiteral("servlog.txt"))
                    .endsWith(QStringLiteral("Application started successfully\r\n...check interval 5000\r\n"
                                             "...announce interval 5\r\n...command line ''\r\n\r\n")));
    }

    // The setting is a number, not a flag: 2 is nonzero and would pass a plain truth test, yet
    // must leave the timer off.
    void announcementTimerOnlyForOne_data()
    {
        QTest::addColumn<int>("intAnnouce");
        QTest::addColumn<bool>("armed");
        QTest::addRow("on") << 1 << true;
        QTest::addRow("two is off") << 2 << false;
        QTest::addRow("off") << 0 << false;
    }
    void announcementTimerOnlyForOne()
    {
        QFETCH(int, intAnnouce);
        QFETCH(bool, armed);
        TestEngine t;
        loadQuietly(t);
        t->settings().intAnnouce = intAnnouce;
        t->windowLoad().Form_Load();
        QCOMPARE(t->announcer().timAnnounce.isActive(), armed);
    }

    // The same click handler starts and stops, depending on whether the engine is running, so the
    // second call below is the Stop.
    void startAndStop()
    {
        TestEngine t;
        loadQuietly(t, true);
        t->settings().CheckInt = 7000;
        t->windowLoad().Form_Load();
        // Saving is switched on, as the checks below expect Start to write the store.
        t->settingsLife().chkSettings_Click(true);

        t->operation().cmdStart_Click();
        QVERIFY(t->operation().running());
        QCOMPARE(t.view.startCaption, QStringLiteral("Stop"));
        QVERIFY(!t.view.optionsEnabled);
        QVERIFY(t->check().checkTimer().isActive());
        QVERIFY(t->presenter().progressTimer().isActive());
        QCOMPARE(t.view.progressMin, 0.0);
        // The bar counts in seconds while the interval is in milliseconds: 7000 gives a maximum of
        // 7.
        QCOMPARE(t.view.progressMax, 7.0);
        // Start stores every setting.
        QCOMPARE(stored(t, QStringLiteral("CheckInt")), QStringLiteral("7000"));
        QCOMPARE(stored(t, QStringLiteral("RunBefore")), QStringLiteral("1"));

        // Changed after Start has written the store. If Stop stored too, 321 would replace the 750
        // that is expected in the file at the end.
        t->settings().MaxPing = 321;
        // Some seconds into the interval (the bar's own timer may have ticked during the waits).
        for (int i = 0; i < 4; ++i)
            t->presenter().progressTick();
        QVERIFY(t.view.progressValue >= 4.0);
        t->operation().cmdStart_Click();
        QVERIFY(!t->operation().running());
        QCOMPARE(t.view.startCaption, QStringLiteral("Start"));
        QVERIFY(t.view.optionsEnabled);
        QVERIFY(!t->check().checkTimer().isActive());
        QVERIFY(!t->presenter().progressTimer().isActive());
        QCOMPARE(t->presenter().progressCount(), 0);
        QCOMPARE(t.view.progressValue, 0.0);
        // Stop stores nothing.
        QCOMPARE(stored(t, QStringLiteral("MaxPing")), QStringLiteral("750"));
        const QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        QVERIFY(log.contains(QStringLiteral("]\r\nBrimvale started\r\n\r\n")));
        QVERIFY(log.endsWith(QStringLiteral("]\r\nBrimvale stopped\r\n\r\n")));
    }

    // Closing has to do what Stop does first, then store the settings, then finish the log.
    void closeWhileRunningStopsWaitsStoresAndSummarises()
    {
        TestEngine t;
        loadQuietly(t, true);
        t->windowLoad().Form_Load();
        t->settingsLife().chkSettings_Click(true);
        t->operation().cmdStart_Click();
        // Differs from what Start has just stored, so finding 640 in the file proves that the
        // close wrote it.
        t->settings().MaxPing = 640;
        QElapsedTimer elapsed;
        elapsed.start();
        t->shutdown().Form_Unload();
        // Closing a running engine waits about a second; the bound of 990 leaves room for a timer
        // that fires slightly early.
        QVERIFY(elapsed.elapsed() >= 990);
        QVERIFY(!t->operation().running());
        QCOMPARE(stored(t, QStringLiteral("MaxPing")), QStringLiteral("640"));
        QVERIFY(!t->serverLog().bLogOpen);
        const QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        const qsizetype stopped = log.lastIndexOf(QStringLiteral("Brimvale stopped"));
        const qsizetype closing = log.lastIndexOf(QStringLiteral("Shutting down and closing log.\r\n\r\n"));
        const qsizetype summary = log.lastIndexOf(QStringLiteral("Logging Completed on "));
        // lastIndexOf gives -1 for a missing text; as the first position must be above 0 and the
        // others must rise from it, this also proves that all three are there.
        QVERIFY(stopped > 0 && stopped < closing && closing < summary);
        QVERIFY(log.endsWith(QStringLiteral("  - Closed with 0 players on the server.\r\n") + QString(52, '-') + "\r\n"));
    }

    void closeWithSaveSettingsOffKeepsStore()
    {
        TestEngine t;
        loadQuietly(t);
        t->windowLoad().Form_Load();
        t->settingsLife().chkSettings_Click(false);
        t->settings().MaxPing = 640;
        t->shutdown().Form_Unload();
        // The switch itself is stored even when it is off, while MaxPing, changed just before the
        // close, never reaches the file.
        QCOMPARE(stored(t, QStringLiteral("SaveSettings")), QStringLiteral("False"));
        QCOMPARE(stored(t, QStringLiteral("MaxPing")), QStringLiteral("<missing>"));
    }

    // A hangup with the log moved away: the moved file is closed with its summary, a new one
    // starts in place with the one hangup line, and every list is read again. With the log in
    // place the same file goes on.
    void hangupReopensMovedLogAndReloadsLists_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::addRow("log moved away") << true;
        QTest::addRow("log in place") << false;
    }
    void hangupReopensMovedLogAndReloadsLists()
    {
        QFETCH(bool, moved);
        TestEngine t;
        t.writeWorkFile(QStringLiteral("banned.txt"), "Cheater");
        t.writeWorkFile(QStringLiteral("servmsg.txt"), "Welcome");
        loadQuietly(t, true);
        t->lists().loadAll();
        t->windowLoad().Form_Load();
        QCOMPARE(t->lists().BannedNames, QStringList{QStringLiteral("Cheater")});
        // Both files change after they were loaded, so the new entries can reach the lists through
        // the hangup alone.
        t.writeWorkFile(QStringLiteral("banned.txt"), "Cheater\nNewbie\n");
        t.writeWorkFile(QStringLiteral("servmsg.txt"), "Hello");
        // The log is still open when it is renamed, and the open file goes with the new name; that
        // is how the closing summary ends up in old.txt.
        if (moved)
            QVERIFY(QFile::rename(t.workFile(QStringLiteral("servlog.txt")), t.workFile(QStringLiteral("old.txt"))));

        t->hangupReload().reopenLogsAndReloadLists();

        QCOMPARE(t->lists().BannedNames, (QStringList{QStringLiteral("Cheater"), QStringLiteral("Newbie")}));
        QCOMPARE(t->lists().ServerMessages, QStringList{QStringLiteral("Hello")});
        const QString hangup = QStringLiteral("[12:00:00]\r\nHangup: logs reopened, list files reloaded.\r\n\r\n");
        const QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        QVERIFY(log.endsWith(hangup));
        // One start heading in either case: a moved log leaves a new file with its own heading,
        // and a log in place must not get a second one.
        QCOMPARE(log.count(QStringLiteral("Logging Started on ")), 1);
        QCOMPARE(log.count(QStringLiteral("Logging Completed on ")), 0);
        // The startup lines stay in the file they were written to, so servlog.txt has them only if
        // it was not moved.
        QCOMPARE(log.contains(QStringLiteral("Application started successfully")), !moved);
        if (moved) {
            const QString old = t.readWorkFile(QStringLiteral("old.txt"));
            QVERIFY(old.contains(QStringLiteral("Application started successfully")));
            QVERIFY(old.contains(QStringLiteral("Logging Completed on ")));
            QVERIFY(!old.contains(QStringLiteral("Hangup")));
        }
    }

    // A hangup also reloads the settings store when its file changed on disk since Brimvale
    // read or wrote it, with one line naming the keys that changed; the working folder and the
    // local port wait for the next start. An unchanged store is not read again.
    void hangupReloadsAStoreChangedOnDisk()
    {
        TestEngine t;
        loadQuietly(t, true);
        // Writes the settings held in memory to the file first, so the three keys edited below are
        // the sole differences the reload can find.
        t->settingsLife().StoreSettings(true);
        t->windowLoad().Form_Load();
        t->hangupReload().reopenLogsAndReloadLists();
        QVERIFY(!t->output().text().contains(QStringLiteral("settings")));
        {
            // The block ends the QSettings object, whose destructor writes the edits to disk
            // before the next hangup looks at the file.
            QSettings ini(t->store().filePath(QStringLiteral("brimvale12")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Settings/MaxPing"), QStringLiteral("400"));
            ini.setValue(QStringLiteral("Settings/KickPing"), QStringLiteral("False"));
            ini.setValue(QStringLiteral("Settings/LocalPort"), QStringLiteral("4000"));
        }
        // Emptied so that the comparison of the whole output below covers this one hangup.
        t->output().clear();
        t->hangupReload().reopenLogsAndReloadLists();
        QCOMPARE(t->settings().MaxPing, 400);
        QCOMPARE(t->settings().KickPing, false);
        // The file now says 4000, but the port in use stays 0 until the next start.
        QCOMPARE(t->settings().LocalPort, 0);
        QCOMPARE(t->settings().FileLoc, t.workDir());
        // The keys come in an order of their own, not the order of the edits above: MaxPing was
        // written first and is named second.
        const QString line = QStringLiteral("Hangup: settings reloaded, changed: KickPing, MaxPing, LocalPort. At the next start: LocalPort.");
        QCOMPARE(t->output().text(), QStringLiteral("Hangup: logs reopened, list files reloaded.\r\n") + line + QStringLiteral("\r\n"));
        QVERIFY(t.readWorkFile(QStringLiteral("servlog.txt")).contains(line));
        t->output().clear();
        // The reload counts as having read the file. LocalPort still differs between file and
        // memory, 4000 against 0, yet is not reported again.
        t->hangupReload().reopenLogsAndReloadLists();
        QCOMPARE(t->output().text(), QStringLiteral("Hangup: logs reopened, list files reloaded.\r\n"));
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestApplication)
#include "tst_application.moc"
