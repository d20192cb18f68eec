#include "ui/PlayerGridModel.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>

PlayerGridModel::Change PlayerGridModel::setRows(const QList<GridRow> &rows)
{
    Change change;
    change.columns.fill(false, Columns);
    const QStringList header = rows.isEmpty() ? QStringList() : rows.first().cells;
    if (header != m_header) {
        m_header = header;
        change.header = true;
        emit headerDataChanged(Qt::Horizontal, 0, Columns - 1);
    }
    const qsizetype count = rows.isEmpty() ? 0 : rows.size() - 1;
    const qsizetype kept = std::min(count, m_rows.size());
    for (qsizetype r = 0; r < kept; ++r) {
        const GridRow &row = rows.at(r + 1);
        GridRow &held = m_rows[r];
        bool rowChanged = row.rowData != held.rowData;
        held.rowData = row.rowData;
        // A cell at a time: a column of changed pings repaints that column, not the grid.
        for (int c = 0; c < Columns; ++c) {
            const QString &text = c < row.cells.size() ? row.cells.at(c) : QString();
            if (c < held.cells.size() ? held.cells.at(c) == text : text.isEmpty())
                continue;
            while (held.cells.size() <= c)
                held.cells.append(QString());
            held.cells[c] = text;
            change.columns[c] = true;
            rowChanged = true;
            const QModelIndex cell = index(int(r), c);
            emit dataChanged(cell, cell, {Qt::DisplayRole});
        }
        held.cells.resize(std::max<qsizetype>(row.cells.size(), 0));
        if (rowChanged)
            change.rows.append(int(r));
    }
    if (count > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(count - 1));
        for (qsizetype r = m_rows.size(); r < count; ++r)
            m_rows.append(rows.at(r + 1));
        endInsertRows();
        change.rowCount = true;
        change.columns.fill(true, Columns);
    } else if (count < m_rows.size()) {
        beginRemoveRows({}, int(count), int(m_rows.size() - 1));
        m_rows.resize(count);
        endRemoveRows();
        change.rowCount = true;
        // A column may narrow now: every width is taken again.
        change.columns.fill(true, Columns);
    }
    return change;
}

bool PlayerGridModel::shows(const QList<GridRow> &rows) const
{
    if (rows.isEmpty() || rows.size() != m_rows.size() + 1 || rows.first().cells != m_header)
        return false;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const GridRow &row = rows.at(i);
        const GridRow &held = m_rows.at(i - 1);
        if (row.rowData != held.rowData || row.cells != held.cells)
            return false;
    }
    return true;
}

int PlayerGridModel::rowDataAt(int modelRow) const
{
    return modelRow >= 0 && modelRow < m_rows.size() ? m_rows.at(modelRow).rowData : 0;
}

const QString &PlayerGridModel::cellText(int modelRow, int column) const
{
    static const QString none;
    if (modelRow < 0 || modelRow >= m_rows.size())
        return none;
    const QStringList &cells = m_rows.at(modelRow).cells;
    return column >= 0 && column < cells.size() ? cells.at(column) : none;
}

int PlayerGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PlayerGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant PlayerGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QStringList &cells = m_rows.at(index.row()).cells;
    if (role == Qt::DisplayRole)
        return index.column() < cells.size() ? cells.at(index.column()) : QString();
    if (role == Qt::ForegroundRole && stale())
        return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    if (role == Qt::ToolTipRole && stale())
        return m_lastSeen;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(index.column() == m_leftColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                                  : Qt::AlignCenter);
    return {};
}

QVariant PlayerGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section < m_header.size() ? m_header.at(section) : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}

void PlayerGridModel::setStale(const QString &lastSeen)
{
    if (lastSeen == m_lastSeen)
        return;
    m_lastSeen = lastSeen;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, columnCount() - 1),
                         {Qt::ForegroundRole, Qt::ToolTipRole});
}
