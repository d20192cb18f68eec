#include "ui/PlayerGridModel.h"

#include <QSignalSpy>
#include <QtTest>

// A refresh tells the view exactly what changed: the cells whose text is new, the rows that
// came or went, never a reset that repaints every cell.
class TestPlayerGridModel : public QObject
{
    Q_OBJECT

    static PlayerGrid grid(const QList<PlayerRow> &players)
    {
        PlayerGrid grid{{"Client", "Name", "Ping", "Score", "IP", "Joined", "Status", "Warn"}, players, {}};
        int index = 0;
        for (PlayerRow &row : grid.rows)
            row.player = ++index;
        return grid;
    }

    static PlayerRow player(const QString &slot, const QString &name, const QString &ping)
    {
        return {slot, name, ping, "0", "10.0.0." + slot, "12:00:00", "Ok", "0/3", 0};
    }

    struct Signals
    {
        explicit Signals(PlayerGridModel &model)
            : reset(&model, &QAbstractItemModel::modelReset), changed(&model, &QAbstractItemModel::dataChanged),
              inserted(&model, &QAbstractItemModel::rowsInserted), removed(&model, &QAbstractItemModel::rowsRemoved),
              header(&model, &QAbstractItemModel::headerDataChanged)
        {
        }
        // The cells named by dataChanged, as "row,column".
        QStringList changedCells() const
        {
            QStringList cells;
            for (const QList<QVariant> &args : changed) {
                const QModelIndex from = args.at(0).value<QModelIndex>(), to = args.at(1).value<QModelIndex>();
                for (int r = from.row(); r <= to.row(); ++r)
                    for (int c = from.column(); c <= to.column(); ++c)
                        cells << QStringLiteral("%1,%2").arg(r).arg(c);
            }
            return cells;
        }
        QSignalSpy reset, changed, inserted, removed, header;
    };

private slots:
    void aRefreshNamesWhatChanged()
    {
        PlayerGridModel model;
        model.setGrid(grid({player("0", "Alice", "40"), player("1", "Bob", "50"), player("2", "Carl", "60")}));
        QCOMPARE(model.rowCount(), 3);

        Signals s(model);
        // Two pings change: two cells, nothing else.
        PlayerGridModel::Change change =
            model.setGrid(grid({player("0", "Alice", "41"), player("1", "Bob", "50"), player("2", "Carl", "66")}));
        QCOMPARE(s.changedCells(), QStringList({"0,2", "2,2"}));
        QCOMPARE(s.reset.count() + s.inserted.count() + s.removed.count() + s.header.count(), 0);
        QCOMPARE(change.rows, QList<int>({0, 2}));
        QCOMPARE(change.columns, QList<bool>({false, false, true, false, false, false, false, false}));
        QCOMPARE(model.index(2, 2).data().toString(), QStringLiteral("66"));

        // The same rows again: no signal at all.
        change = model.setGrid(grid({player("0", "Alice", "41"), player("1", "Bob", "50"), player("2", "Carl", "66")}));
        QCOMPARE(s.changed.count(), 2);
        QVERIFY(!change.any());

        // A player leaves from the middle: the rows below move up (their cells change) and the
        // last row goes.
        change = model.setGrid(grid({player("0", "Alice", "41"), player("2", "Carl", "66")}));
        QCOMPARE(s.removed.count(), 1);
        QCOMPARE(s.removed.first().at(1).toInt(), 2);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("Carl"));
        QCOMPARE(change.rows, QList<int>({1}));

        // One joins: a row is inserted at the end.
        model.setGrid(grid({player("0", "Alice", "41"), player("2", "Carl", "66"), player("3", "Dora", "70")}));
        QCOMPARE(s.inserted.count(), 1);
        QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("Dora"));
        QCOMPARE(model.playerAt(2), 3);

        // Another header (its captions): the header is told, the cells stay.
        PlayerGrid other = grid({player("0", "Alice", "41"), player("2", "Carl", "66"), player("3", "Dora", "70")});
        other.header[2] = QStringLiteral("Ping (ms)");
        model.setGrid(other);
        QCOMPARE(s.header.count(), 1);
        QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Ping (ms)"));
        QCOMPARE(s.reset.count(), 0);
    }

    // Neighbouring changed cells of a column are told in one signal, a run of rows; a gap
    // starts another, and each column has its own. The same whether the grid names every row
    // or only those that may have changed (a row not named is a gap).
    void aColumnsChangedRowsComeAsRuns_data()
    {
        QTest::addColumn<bool>("allRows");
        QTest::addColumn<QList<int>>("named");
        QTest::newRow("every row") << true << QList<int>{};
        QTest::newRow("the changed rows named") << false << QList<int>{0, 1, 2, 4, 5};
        QTest::newRow("an unchanged row named too") << false << QList<int>{0, 1, 2, 3, 4, 5};
    }
    void aColumnsChangedRowsComeAsRuns()
    {
        QFETCH(bool, allRows);
        QFETCH(QList<int>, named);
        QList<PlayerRow> before;
        for (int i = 0; i < 6; ++i)
            before << player(QString::number(i), QStringLiteral("P%1").arg(i), QStringLiteral("50"));
        PlayerGridModel model;
        model.setGrid(grid(before));
        Signals s(model);
        QList<PlayerRow> after = before;
        for (int i : {0, 1, 2, 4})
            after[i].ping = QStringLiteral("60");
        after[5].name = QStringLiteral("Zed");
        after[4].name = QStringLiteral("Yan");
        PlayerGrid changed = grid(after);
        changed.allRows = allRows;
        changed.changedRows = named;
        QVERIFY(!model.shows(changed));
        const PlayerGridModel::Change change = model.setGrid(changed);
        QCOMPARE(change.rows, QList<int>({0, 1, 2, 4, 5}));
        QVERIFY(model.shows(changed));
        QCOMPARE(s.changed.count(), 3);
        QCOMPARE(s.changedCells(), QStringList({"0,2", "1,2", "2,2", "4,2", "4,1", "5,1"}));
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < PlayerGridModel::Columns; ++c)
                QCOMPARE(model.cellText(r, c), after.at(r).cell(c));
    }
};

QTEST_MAIN(TestPlayerGridModel)
#include "tst_playergridmodel.moc"
