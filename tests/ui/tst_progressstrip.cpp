#include "ui/ProgressStrip.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QPaintEvent>
#include <QProgressBar>
#include <QScreen>
#include <QtTest>

// The window's progress bar: it keeps a progress bar's value and range, paints on a step only
// the band its fill moved over, and looks the same painted in bands as painted whole.
class TestProgressStrip : public QObject
{
    Q_OBJECT

    // The frame's line and the padding inside it.
    static constexpr int Edge = 3;

    // The regions the strip was asked to paint.
    struct PaintLog : QObject
    {
        QList<QRegion> regions;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                regions.append(static_cast<QPaintEvent *>(event)->region());
            return false;
        }
    };

    static QImage painted(QWidget *strip) { return strip->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The strip shown in a window of its own, exposed and painted once.
    struct Shown
    {
        QWidget window;
        ProgressStrip *strip = new ProgressStrip(&window);
        PaintLog log;
        explicit Shown(int width = 245)
        {
            window.resize(width + 20, 40);
            strip->setGeometry(10, 10, width, 15);
            strip->setRange(0, 200);
            strip->setValue(0);
            window.show();
        }
        bool ready()
        {
            if (!QTest::qWaitForWindowExposed(&window))
                return false;
            QCoreApplication::sendPostedEvents();
            strip->installEventFilter(&log);
            return true;
        }
    };

private slots:
    // The same steps taken by QProgressBar and by the strip leave the same value and text.
    void holdsAProgressBarsValue_data()
    {
        QTest::addColumn<QList<QList<int>>>("steps"); // {value} or {minimum, maximum}
        QTest::newRow("new") << QList<QList<int>>{};
        QTest::newRow("a value in range") << QList<QList<int>>{{0, 200}, {70}};
        QTest::newRow("past the maximum is not taken") << QList<QList<int>>{{0, 200}, {70}, {201}};
        QTest::newRow("below the minimum is not taken") << QList<QList<int>>{{10, 200}, {70}, {9}};
        QTest::newRow("the range leaves the value out") << QList<QList<int>>{{0, 200}, {150}, {0, 100}};
        QTest::newRow("the range keeps the value") << QList<QList<int>>{{0, 200}, {50}, {0, 100}};
        QTest::newRow("maximum below minimum") << QList<QList<int>>{{50, 10}, {50}};
        QTest::newRow("full") << QList<QList<int>>{{0, 200}, {200}};
        QTest::newRow("a third, rounded down") << QList<QList<int>>{{0, 3}, {1}};
        QTest::newRow("an empty range") << QList<QList<int>>{{0, 0}, {0}};
    }
    void holdsAProgressBarsValue()
    {
        QFETCH(QList<QList<int>>, steps);
        QProgressBar bar;
        ProgressStrip strip;
        for (const QList<int> &step : steps) {
            if (step.size() == 2) {
                bar.setRange(step[0], step[1]);
                strip.setRange(step[0], step[1]);
            } else {
                bar.setValue(step[0]);
                strip.setValue(step[0]);
            }
        }
        QCOMPARE(strip.minimum(), bar.minimum());
        QCOMPARE(strip.maximum(), bar.maximum());
        QCOMPARE(strip.value(), bar.value());
        QCOMPARE(strip.text(), bar.text());
    }

    // A step paints the band between the old fill and the new one, and nothing else; a step
    // back paints the same band again.
    void aStepPaintsOnlyTheBand()
    {
        Shown s;
        QVERIFY(s.ready());
        const int inside = s.strip->width() - 2 * Edge;
        const int height = s.strip->height() - 2 * Edge;
        s.strip->setValue(10);
        QTRY_COMPARE(s.log.regions.size(), 1);
        const int fill = s.strip->fillWidth();
        QCOMPARE(fill, (inside * 10 + 100) / 200);
        QCOMPARE(s.log.regions[0], QRegion(Edge, Edge, fill, height));
        s.strip->setValue(30);
        QTRY_COMPARE(s.log.regions.size(), 2);
        QCOMPARE(s.log.regions[1], QRegion(Edge + fill, Edge, s.strip->fillWidth() - fill, height));
        // Back to empty, as at a check's end.
        const int before = s.strip->fillWidth();
        s.strip->setValue(0);
        QTRY_COMPARE(s.log.regions.size(), 3);
        QCOMPARE(s.log.regions[2], QRegion(Edge, Edge, before, height));
        // A value the strip already shows paints nothing.
        s.strip->setValue(0);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(s.log.regions.size(), 3);
    }

    // Painted in bands, step by step, the strip looks as it does painted whole: frame, fill in
    // the highlight up to the value, the window's colour beyond; from the right when the
    // direction is right to left.
    void paintedInBandsAsWhole_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    void paintedInBandsAsWhole()
    {
        QFETCH(Qt::LayoutDirection, direction);
        Shown s;
        s.strip->setLayoutDirection(direction);
        QVERIFY(s.ready());
        for (int value : {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}) {
            const qsizetype paints = s.log.regions.size();
            s.strip->setValue(value);
            QTRY_COMPARE(s.log.regions.size(), paints + 1);
        }
        // What the screen shows now, painted band by band.
        const QRect place = s.strip->geometry();
        const QImage banded = s.window.screen()
                                  ->grabWindow(s.window.winId(), place.x(), place.y(), place.width(), place.height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        const QImage whole = painted(s.strip);
        QCOMPARE(banded, whole);

        const QPalette &pal = s.strip->palette();
        const int fill = s.strip->fillWidth();
        const int w = s.strip->width();
        QCOMPARE(fill, ((w - 2 * Edge) * 120 + 100) / 200);
        const int h = s.strip->height();
        const int mid = h / 2;
        const auto at = [&](int x) { return direction == Qt::LeftToRight ? x : w - 1 - x; };
        const QRgb highlight = pal.color(QPalette::Highlight).rgb();
        const QRgb window = pal.color(QPalette::Window).rgb();
        QCOMPARE(whole.pixel(at(Edge), mid), highlight);
        QCOMPARE(whole.pixel(at(Edge + fill - 1), mid), highlight);
        QCOMPARE(whole.pixel(at(Edge + fill - 1), Edge), highlight);
        QCOMPARE(whole.pixel(at(Edge + fill - 1), h - 1 - Edge), highlight);
        QCOMPARE(whole.pixel(at(Edge + fill), mid), window);
        QCOMPARE(whole.pixel(at(w - 1 - Edge), mid), window);
        // The padding, and the frame.
        QCOMPARE(whole.pixel(at(Edge - 1), mid), window);
        QCOMPARE(whole.pixel(at(Edge), Edge - 1), window);
        QCOMPARE(whole.pixel(w / 2, 0), pal.color(QPalette::Dark).rgb());
        QCOMPARE(whole.pixel(0, mid), pal.color(QPalette::Dark).rgb());
        QCOMPARE(whole.pixel(w / 2, h - 1), pal.color(QPalette::Light).rgb());
        QCOMPARE(whole.pixel(w - 1, mid), pal.color(QPalette::Light).rgb());
    }

    // Disabled, the strip takes the palette's disabled colours.
    void disabledInTheDisabledColours()
    {
        Shown s;
        QVERIFY(s.ready());
        s.strip->setValue(200);
        s.strip->setEnabled(false);
        const QImage image = painted(s.strip);
        QCOMPARE(image.pixel(s.strip->width() / 2, s.strip->height() / 2),
                 s.strip->palette().color(QPalette::Disabled, QPalette::Highlight).rgb());
    }

    // A screen reader finds a progress bar with its value, range and percentage.
    void readsAsAProgressBar()
    {
        Shown s;
        QVERIFY(s.ready());
        s.strip->setValue(50);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(s.strip);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::ProgressBar);
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("25%"));
        QAccessibleValueInterface *value = face->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toInt(), 50);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 200);
        s.strip->setValue(120);
        QCOMPARE(value->currentValue().toInt(), 120);
    }
};

QTEST_MAIN(TestProgressStrip)
#include "tst_progressstrip.moc"
