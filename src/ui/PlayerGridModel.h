#pragma once

#include "core/MainView.h"

#include <QAbstractTableModel>

// The player grid's rows. A refresh changes only what differs: the cells whose text changed,
// rows added or taken away at the end, so the view repaints just those cells.
class PlayerGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // What a refresh changed, for the column widths and the selection.
    struct Change
    {
        bool header = false;
        bool rowCount = false;
        QList<bool> columns; // by column: a cell of it changed
        QList<int> rows;     // the rows still shown whose cells or roster index changed

        bool any() const { return header || rowCount || columns.contains(true); }
    };

    // The captions and the rows of grid (its widths are the view's). Of the rows held, only
    // those the grid names as changed are looked at, unless it names all.
    Change setGrid(const PlayerGrid &grid);
    // The roster index a row shows; 0 outside the rows.
    int playerAt(int modelRow) const;
    // Whether the grid's captions and rows are exactly what the model holds (of the rows, those
    // the grid names as changed).
    bool shows(const PlayerGrid &grid) const;
    // A cell's text as shown; an empty text outside the rows.
    const QString &cellText(int modelRow, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static constexpr int Columns = PlayerRow::Columns;
    // Marks the rows as the last ones seen, not current: greyed, with when they were seen
    // ("last seen 19:20") as their tool tip. An empty text marks them current again.
    void setStale(const QString &lastSeen);
    bool stale() const { return !m_lastSeen.isEmpty(); }

private:
    QStringList m_header;
    QList<PlayerRow> m_rows;
    int m_leftColumn = 1;
    QString m_lastSeen;
};
