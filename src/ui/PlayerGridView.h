#pragma once

#include <QTableView>

// The player grid's table. A run of changed cells in a column repaints the cells of it that
// are in view, each in its own rect as a single changed cell is: the table's own handling of a
// run repaints its neighbours across the grid line too.
class PlayerGridView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override;
};
