#include "ui/PlayerGridView.h"

#include <QAccessible>

#include <algorithm>

void PlayerGridView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.column() != bottomRight.column()
        || topLeft.row() == bottomRight.row() || topLeft.parent().isValid() || QAccessible::isActive())
        return QTableView::dataChanged(topLeft, bottomRight, roles);
    // The rows in view: from the one at the top edge to the one at the bottom edge, or the last.
    const int top = rowAt(0);
    if (top < 0)
        return;
    const int bottom = rowAt(viewport()->height() - 1);
    const int first = std::max(topLeft.row(), top);
    const int last = bottom < 0 ? bottomRight.row() : std::min(bottomRight.row(), bottom);
    const int column = topLeft.column();
    for (int row = first; row <= last; ++row) {
        const QModelIndex cell = model()->index(row, column);
        QTableView::dataChanged(cell, cell, roles);
    }
}
