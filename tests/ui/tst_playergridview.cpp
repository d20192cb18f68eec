#include "ui/PlayerCellDelegate.h"
#include "ui/PlayerGridModel.h"
#include "ui/PlayerGridView.h"

#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

// A grid told of a run of changed cells shows what a grid built afresh with the new rows
// shows, and repaints only the changed column.
class TestPlayerGridView : public QObject
{
    Q_OBJECT

    struct Grid
    {
        PlayerGridModel model;
        PlayerGridView view;
        Grid(const PlayerGrid &rows)
        {
            model.setGrid(rows);
            view.setModel(&model);
            view.resize(420, 200);
            // The one window or the other taking the focus would repaint it whole.
            view.setAttribute(Qt::WA_ShowWithoutActivating);
            view.setFocusPolicy(Qt::NoFocus);
            view.show();
        }
        // What the screen shows of the cells.
        QImage shot()
        {
            const QImage window = view.screen()->grabWindow(view.winId()).toImage();
            return window.copy(QRect(view.viewport()->mapTo(&view, QPoint()), view.viewport()->size()))
                .convertToFormat(QImage::Format_RGB32);
        }
    };
    // Where the viewport was asked to paint.
    struct Painted : QObject
    {
        QRegion region;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    };

    static PlayerGrid rows(int count, int round, int scrolledRow = -1)
    {
        PlayerGrid grid{{"Client", "Name", "Ping", "Score", "IP", "Joined", "Status", "Warn"}, {}, {}};
        for (int i = 0; i < count; ++i)
            grid.rows << PlayerRow{QString::number(i), QStringLiteral("Player%1").arg(i),
                                   QString::number(40 + (i * 37 + round * 11) % 160), "0", "10.0.0.1", "12:00:00",
                                   "Ok", i == scrolledRow ? "1/3" : "0/3", i + 1};
        return grid;
    }

private slots:
    void aRunShowsAsAFreshGrid_data()
    {
        QTest::addColumn<int>("scrollTo");
        QTest::newRow("at the top") << 0;
        QTest::newRow("scrolled down") << 30;
        QTest::newRow("at the end") << 59;
    }
    void aRunShowsAsAFreshGrid()
    {
        QFETCH(int, scrollTo);
        Grid grid(rows(60, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&grid.view));
        grid.view.scrollTo(grid.model.index(scrollTo, 0));
        QCoreApplication::processEvents();
        Painted painted;
        grid.view.viewport()->installEventFilter(&painted);
        // Every ping changes; one Warn cell in view too.
        grid.model.setGrid(rows(60, 1, scrollTo));
        QTRY_VERIFY(!painted.region.isEmpty());
        grid.view.viewport()->removeEventFilter(&painted);
        const QImage shown = grid.shot();

        Grid fresh(rows(60, 1, scrollTo));
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.view));
        fresh.view.scrollTo(fresh.model.index(scrollTo, 0));
        QCoreApplication::processEvents();
        QCOMPARE(grid.view.verticalScrollBar()->value(), fresh.view.verticalScrollBar()->value());
        QTRY_COMPARE(fresh.shot(), shown);
        // Nothing outside the ping column and the one Warn cell was repainted.
        const auto columnRect = [&](int column) {
            return QRect(grid.view.columnViewportPosition(column), 0, grid.view.columnWidth(column),
                         grid.view.viewport()->height());
        };
        const QRegion outside = painted.region - columnRect(2) - columnRect(7);
        QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("%1 px outside").arg(outside.boundingRect().width())));
    }

    // The grid's cells painted by its own delegate look as the style paints them: the names
    // to the left, the rest centred, greyed while stale, a selected row, a name too long for
    // its column.
    void cellsPaintedAsTheStylePaintsThem_data()
    {
        QTest::addColumn<QString>("lastSeen");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("nameWidth");
        QTest::newRow("current") << QString() << -1 << 100;
        QTest::newRow("stale") << QStringLiteral("last seen 19:20") << -1 << 100;
        QTest::newRow("a row selected") << QString() << 2 << 100;
        QTest::newRow("names cut short") << QString() << -1 << 30;
    }
    void cellsPaintedAsTheStylePaintsThem()
    {
        QFETCH(QString, lastSeen);
        QFETCH(int, selected);
        QFETCH(int, nameWidth);
        QImage shots[2];
        for (int light = 0; light < 2; ++light) {
            PlayerGrid grid = rows(12, 3);
            grid.rows[4].name = QString::fromLatin1("J\xE9r\xF4me the Magnificent");
            grid.rows[5].status = QStringLiteral("Kicked (high ping)");
            Grid g(grid);
            if (light)
                g.view.setItemDelegate(new PlayerCellDelegate(&g.view));
            g.view.setColumnWidth(1, nameWidth);
            g.model.setStale(lastSeen);
            if (selected >= 0)
                g.view.selectRow(selected);
            QVERIFY(QTest::qWaitForWindowExposed(&g.view));
            shots[light] = g.view.viewport()->grab().toImage();
        }
        QCOMPARE(shots[1], shots[0]);
    }

    // Cells the delegate drew once are drawn again in the view's new font, and texts that moved
    // to other cells as the style draws them there.
    void keptTextsFollowTheFontAndTheCells()
    {
        QImage shots[2];
        for (int light = 0; light < 2; ++light) {
            Grid g(rows(12, 0));
            if (light)
                g.view.setItemDelegate(new PlayerCellDelegate(&g.view));
            QVERIFY(QTest::qWaitForWindowExposed(&g.view));
            g.view.viewport()->grab();
            g.model.setGrid(rows(12, 1));
            g.view.viewport()->grab();
            QFont bigger = g.view.font();
            bigger.setPointSize(bigger.pointSize() + 4);
            g.view.setFont(bigger);
            shots[light] = g.view.viewport()->grab().toImage();
        }
        QCOMPARE(shots[1], shots[0]);
    }
};

QTEST_MAIN(TestPlayerGridView)
#include "tst_playergridview.moc"
