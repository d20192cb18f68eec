/*
 * Runs the whole startup with a splash and samples the screen one second in, while it is still
 * waiting: exactly one splash of 290 by 210 must be up and the main window hidden. Once Main()
 * returns, after at least 1500 ms, the splash must be gone and the main window shown.
 */
#include "TestEngine.h"
#include "ui/MainWindow.h"
#include "ui/SplashWindow.h"

#include <QtTest>

class TestSplashWindow : public QObject
{
    Q_OBJECT

private:
    static QList<SplashWindow *> shownSplashes()
    {
        QList<SplashWindow *> shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *splash = qobject_cast<SplashWindow *>(w); splash && splash->isVisible())
                shown << splash;
        return shown;
    }

private slots:
    void shownWhileTheSettingsLoad()
    {
        TestEngine t;
        // Any free local port, read back by the settings load: a port found free beforehand
        // could be taken by another test during the splash's wait.
        Settings stored;
        stored.LocalPort = 0;
        t->store().write(stored, true);

        MainWindow window;
        window.attach((*t).windowParts());
        QSize splashSize;
        bool mainShownMeanwhile = true;
        // Fires only if Main() keeps an event loop running during its wait. Otherwise splashSize
        // stays invalid and mainShownMeanwhile stays true, and the checks below fail.
        QTimer::singleShot(1000, [&] {
            const auto splashes = shownSplashes();
            if (splashes.size() == 1)
                splashSize = splashes.first()->size();
            mainShownMeanwhile = window.isVisible();
        });
        QElapsedTimer elapsed;
        elapsed.start();
        t->startUp().Main();
        QVERIFY(elapsed.elapsed() >= 1500);
        QCOMPARE(splashSize, QSize(290, 210));
        QVERIFY(!mainShownMeanwhile);
        QVERIFY(shownSplashes().isEmpty());
        QVERIFY(window.isVisible());
        QVERIFY2(t.endedWith.isEmpty(), qPrintable(t.readWorkFile(QStringLiteral("ErrLog.txt"))));
        window.close();
        // The window is destroyed before the engine, so the engine's view is cleared while both
        // exist.
        t->setView(nullptr);
    }
};

QTEST_MAIN(TestSplashWindow)
#include "tst_splashwindow.moc"
