#include "TestEngine.h"
#include "ui/MainWindow.h"
#include "ui/SplashWindow.h"

#include <QUdpSocket>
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
        // A local port of its own, read back by the settings load.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        Settings stored;
        stored.LocalPort = probe.localPort();
        probe.close();
        t->store.write(stored, true);

        MainWindow window;
        window.attach(&*t);
        QSize splashSize;
        bool mainShownMeanwhile = true;
        QTimer::singleShot(1000, [&] {
            const auto splashes = shownSplashes();
            if (splashes.size() == 1)
                splashSize = splashes.first()->size();
            mainShownMeanwhile = window.isVisible();
        });
        QElapsedTimer elapsed;
        elapsed.start();
        t->app.Main();
        QVERIFY(elapsed.elapsed() >= 1500);
        QCOMPARE(splashSize, QSize(290, 210));
        QVERIFY(!mainShownMeanwhile);
        QVERIFY(shownSplashes().isEmpty());
        QVERIFY(window.isVisible());
        QVERIFY(t.endedWith.isEmpty());
        window.close();
        t->setView(nullptr);
    }
};

QTEST_MAIN(TestSplashWindow)
#include "tst_splashwindow.moc"
