#include "ui/LookCache.h"
#include "ui/OutputBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

// A control painted from the picture of a look it had before looks exactly as it would
// painted afresh, and a look it never had is painted afresh.
class TestLookCache : public QObject
{
    Q_OBJECT

    QWidget window;
    QPushButton *button = nullptr;
    QLineEdit *box = nullptr;
    LookCache *buttonLook = nullptr;
    LookCache *boxLook = nullptr;

    // The control as the window shows it, its background included.
    QImage shown(QWidget *control) { return window.grab(control->geometry()).toImage(); }
    // The same painted afresh, without its pictures.
    QImage afresh(QWidget *control, LookCache *cache)
    {
        cache->setEnabled(false);
        const QImage image = shown(control);
        cache->setEnabled(true);
        return image;
    }
    // Off and on again, as at a check, with the event loop turning between.
    void offAndOn(QWidget *control, LookCache *cache)
    {
        control->setEnabled(false);
        QTRY_VERIFY(cache->pictured());
        control->setEnabled(true);
        QTRY_VERIFY(cache->pictured());
    }
    // Shown from its picture.
    QImage fromPicture(QWidget *control, LookCache *cache)
    {
        const int before = cache->paintsFromPictures();
        const QImage image = shown(control);
        [&] { QCOMPARE(cache->paintsFromPictures(), before + 1); }();
        return image;
    }

private slots:
    void initTestCase()
    {
        window.resize(300, 120);
        button = new QPushButton(QStringLiteral("Kick and Ban"), &window);
        button->setGeometry(10, 10, 120, 26);
        box = new QLineEdit(&window);
        box->setGeometry(10, 50, 200, 26);
        // The focus stays where the window keeps it, away from the controls, as on the grid.
        auto *focus = new QLineEdit(&window);
        focus->setGeometry(10, 85, 200, 26);
        buttonLook = LookCache::forButton(button);
        boxLook = LookCache::forLineEdit(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        focus->setFocus();
    }

    void aLookSeenBeforeIsPaintedAsItWas()
    {
        offAndOn(button, buttonLook);
        offAndOn(box, boxLook);
        for (auto [control, cache] : {std::pair<QWidget *, LookCache *>{button, buttonLook}, {box, boxLook}}) {
            const QImage on = fromPicture(control, cache);
            QCOMPARE(on, afresh(control, cache));
            control->setEnabled(false);
            const QImage off = fromPicture(control, cache);
            QCOMPARE(off, afresh(control, cache));
            QVERIFY(off != on);
            control->setEnabled(true);
        }
    }

    // Another caption, or text in the box: not a picture of before.
    void aNewLookIsPaintedAfresh()
    {
        offAndOn(button, buttonLook);
        const QImage before = fromPicture(button, buttonLook);
        button->setText(QStringLiteral("Kick"));
        const int pictured = buttonLook->paintsFromPictures();
        const QImage after = shown(button);
        QCOMPARE(buttonLook->paintsFromPictures(), pictured);
        QVERIFY(after != before);
        QCOMPARE(after, afresh(button, buttonLook));
        button->setText(QStringLiteral("Kick and Ban"));

        offAndOn(box, boxLook);
        box->setText(QStringLiteral("hello all"));
        const int boxPictured = boxLook->paintsFromPictures();
        QCOMPARE(shown(box), afresh(box, boxLook));
        QCOMPARE(boxLook->paintsFromPictures(), boxPictured);
        box->setEnabled(false);
        QCOMPARE(shown(box), afresh(box, boxLook));
        box->setEnabled(true);
        box->clear();
    }

    // The activity box's scroll bar, filled and emptied as at every check: each of its looks
    // (an empty bar, a handle) painted from its picture as it would be painted afresh.
    void aScrollBarLooksAsItWas()
    {
        OutputBox box;
        box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box.resize(200, 100);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QScrollBar *bar = box.verticalScrollBar();
        auto *cache = bar->findChild<LookCache *>();
        QVERIFY(cache);
        QString reply;
        for (int i = 0; i < 50; ++i)
            reply += QStringLiteral("row %1\n").arg(i);
        const QRect where(bar->mapTo(&box, QPoint()), bar->size());
        QImage looks[2];
        for (int round = 0; round < 2; ++round)
            for (int full = 0; full < 2; ++full) {
                box.clear();
                box.append(full ? reply : QStringLiteral("status\r\n"));
                box.caretToEnd();
                QTRY_VERIFY(cache->pictured());
                const int before = cache->paintsFromPictures();
                const QImage shown = box.grab(where).toImage();
                QCOMPARE(cache->paintsFromPictures(), before + 1);
                cache->setEnabled(false);
                QCOMPARE(shown, box.grab(where).toImage());
                cache->setEnabled(true);
                looks[full] = shown;
            }
        QVERIFY(looks[0] != looks[1]);
    }
};

QTEST_MAIN(TestLookCache)
#include "tst_lookcache.moc"
