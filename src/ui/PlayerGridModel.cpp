#include "ui/PlayerGridModel.h"

#include <QApplication>
#include <QPalette>

void PlayerGridModel::setRows(const QList<GridRow> &rows)
{
    beginResetModel();
    m_header = rows.isEmpty() ? QStringList() : rows.first().cells;
    m_rows = rows.mid(1);
    endResetModel();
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
    return parent.isValid() ? 0 : 8;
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
