#include "Headless.h"

#include <QProcess>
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
};

QTEST_GUILESS_MAIN(TestDaemon)
#include "tst_daemon.moc"
