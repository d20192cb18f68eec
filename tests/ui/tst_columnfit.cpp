#include "ui/Fitting.h"
#include "ui/PlayerGridModel.h"

#include <QHeaderView>
#include <QTableView>
#include <QtTest>

// The fitted widths are the table's own measure of its cells, whichever texts were measured
// before and whatever font the table has now.
class TestColumnFit : public QObject
{
    Q_OBJECT

    static PlayerGrid rows(int count, int salt)
    {
        PlayerGrid list{{"Client", "Name", "Ping", "Score", "IP", "Joined", "Status", "Warn"}, {}, {}};
        for (int i = 0; i < count; ++i) {
            const int v = (i * 7919 + salt * 104729) % 1000;
            list.rows.append(PlayerRow{QString::number(i), QString(1 + v % 23, QChar(u'A' + v % 26)) + QString::number(v),
                                       QString::number(v), QString::number(v - 500), "10.0." + QString::number(v) + ".1",
                                       "12:00:00", v % 3 ? QStringLiteral("Ok") : QStringLiteral("Kicked (banned name)"),
                                       QString::number(v % 4) + "/3", i + 1});
        }
        return list;
    }

    // What each column would get from the view measuring every cell itself.
    static void verifyWidths(QTableView &view, const QList<int> &minimum, int fill)
    {
        for (int c = 0; c < view.model()->columnCount(); ++c) {
            if (c == fill)
                continue;
            const int own = std::max(view.horizontalHeader()->sectionSizeHint(c),
                                     static_cast<QAbstractItemView &>(view).sizeHintForColumn(c));
            QCOMPARE(view.columnWidth(c), std::max(own, minimum.at(c)));
        }
        const int fillOwn = std::max(view.horizontalHeader()->sectionSizeHint(fill),
                                     static_cast<QAbstractItemView &>(view).sizeHintForColumn(fill));
        QVERIFY(view.columnWidth(fill) >= fillOwn);
    }

private slots:
    void widthsAreTheViewsOwnMeasure_data()
    {
        QTest::addColumn<bool>("straight");
        QTest::addColumn<bool>("changedOnly");
        QTest::newRow("cells read through the model") << false << false;
        QTest::newRow("cells read straight from the rows") << true << false;
        QTest::newRow("only the columns the refresh changed measured again") << true << true;
    }
    void widthsAreTheViewsOwnMeasure()
    {
        QFETCH(bool, straight);
        QFETCH(bool, changedOnly);
        QTableView view;
        PlayerGridModel model;
        view.setModel(&model);
        view.resize(900, 400);
        view.show();
        ColumnFit::CellText cellText;
        if (straight)
            cellText = [&model](int row, int column) -> const QString & { return model.cellText(row, column); };
        ColumnFit fit(&view, 1, cellText);
        const QList<int> minimum{10, 40, 10, 10, 10, 10, 10, 10};
        // Refresh after refresh the texts come and go; some rows are hidden; the font grows.
        PlayerGrid previous;
        for (int refresh = 0; refresh < 12; ++refresh) {
            PlayerGrid list = rows(10 + refresh * 23 % 90, refresh);
            // A hidden row's cells do not count, however wide.
            if (refresh == 5)
                list.rows[2].address = QString(80, u'W');
            const PlayerGridModel::Change change = model.setGrid(list);
            if (refresh == 5)
                view.setRowHidden(2, true);
            // The very strings of the refresh before, as a check hands unchanged cells on, but
            // for one cell that grows in place.
            if (refresh == 7) {
                list = previous;
                list.rows[3].name = QString(60, u'M');
            }
            previous = list;
            if (refresh == 8) {
                QFont font = view.font();
                font.setPointSize(font.pointSize() * 2);
                view.setFont(font);
            }
            if (changedOnly)
                fit.fit(minimum, change.columns);
            else
                fit.fit(minimum);
            verifyWidths(view, minimum, 1);
        }
    }
};

QTEST_MAIN(TestColumnFit)
#include "tst_columnfit.moc"
