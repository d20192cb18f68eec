#include "Files.h"
#include "Headless.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// brimvaled is the logic without any of the window: it links neither Qt Gui nor Qt Widgets, so
// a machine without X11, GL or widget libraries can run it.
class TestDaemon : public QObject
{
    Q_OBJECT
private slots:
    void linksNeitherGuiNorWidgets()
    {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {programPath(QStringLiteral("brimvaled"))});
        QVERIFY(ldd.waitForFinished(60000));
        QCOMPARE(ldd.exitCode(), 0);
        const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
        QVERIFY2(libraries.contains(QStringLiteral("libQt6Core.so")), qPrintable(libraries));
        QVERIFY2(libraries.contains(QStringLiteral("libQt6Network.so")), qPrintable(libraries));
        for (const char *absent : {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libGL", "libEGL", "libOpenGL"})
            QVERIFY2(!libraries.contains(QLatin1String(absent)), absent);
    }

    // The window's settings in the store are the window program's: a run of brimvaled, which
    // has none, stores them as it found them.
    void leavesTheWindowSettingsAlone()
    {
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work/";
        QDir().mkpath(work);
        const StoreValues window{{QStringLiteral("WinWidth"), QStringLiteral("12345")},
                                 {QStringLiteral("WinHeight"), QStringLiteral("6789")},
                                 {QStringLiteral("WinState"), QStringLiteral("2")},
                                 {QStringLiteral("SysTray"), QStringLiteral("False")}};
        writeStore(config, StoreValues{{QStringLiteral("FileLoc"), work},
                                       {QStringLiteral("SaveLog"), QStringLiteral("True")},
                                       {QStringLiteral("LocalPort"), QStringLiteral("0")},
                                       {QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                                       {QStringLiteral("Port"), QStringLiteral("9")},
                                       {QStringLiteral("RunBefore"), QStringLiteral("1")}}
                               + window);
        QProcess daemon;
        startHeadless(daemon, home.path(), config, QStringLiteral("brimvaled"));
        QVERIFY(daemon.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(Files::readText(work + "servlog.txt").contains(QStringLiteral("Automatically starting TK check")),
                                 15000);
        daemon.terminate();
        QVERIFY(daemon.waitForFinished(8000));
        QCOMPARE(daemon.exitCode(), 0);
        // Stored on the way out (a key only the program writes is there) ...
        QCOMPARE(storedValue(config, QStringLiteral("CheckInt")), QStringLiteral("20000"));
        // ... and the window's keys as they were.
        for (const auto &[key, value] : window)
            QCOMPARE(storedValue(config, key), value);
    }
};

QTEST_GUILESS_MAIN(TestDaemon)
#include "tst_daemon.moc"
