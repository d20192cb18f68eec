/*
 * Holds the rows the player grid shows and turns each new PlayerGrid into the smallest set of
 * model signals. setGrid compares the new rows with m_rows, copies over what differs, then adds or
 * removes rows at the end, and returns a Change that sums it up. The view reads the result back
 * through data() and headerData(), so m_rows and m_header are the only source of what is shown.
 * Staleness is kept apart in m_lastSeen, and changes the colour and tool tip but not the texts.
 */
#include "ui/PlayerGridModel.h"

#include "core/SharedText.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <iterator>

namespace {

// The cell of a column (0 to Columns - 1), to be written.
QString &cellOf(PlayerRow &row, int column)
{
    // The order here must match PlayerRow::cell(), since setGrid reads a column there and writes
    // it here.
    static constexpr QString PlayerRow::*cells[PlayerRow::Columns] = {
        &PlayerRow::client,  &PlayerRow::name,   &PlayerRow::ping,   &PlayerRow::score,
        &PlayerRow::address, &PlayerRow::joined, &PlayerRow::status, &PlayerRow::warn};
    return row.*cells[column];
}

} // namespace

// Works in two steps: the rows both sides have are compared cell by cell, then the difference in
// length is settled at the end. If rows 3, 4 and 6 have new pings, the gap at 5 closes the first
// run, and the view gets two signals, for 3 to 4 and for 6.
PlayerGridModel::Change PlayerGridModel::setGrid(const PlayerGrid &grid)
{
    Change change;
    change.columns.fill(false, Columns);
    if (grid.header != m_header) {
        m_header = grid.header;
        change.header = true;
        emit headerDataChanged(Qt::Horizontal, 0, Columns - 1);
    }
    const QList<PlayerRow> &rows = grid.rows;
    const qsizetype count = rows.size();
    const qsizetype kept = std::min(count, m_rows.size());
    // The changed cells of a column are told as runs of rows, one signal a run: the view
    // repaints the part of a run it shows, and a column of changed pings costs one signal,
    // not one a row.
    static const QList<int> displayRole{Qt::DisplayRole};
    // The row where each column's open run began; -1 means no run is open.
    int runStart[Columns];
    std::fill(std::begin(runStart), std::end(runStart), -1);
    const auto endRun = [&](int column, int lastRow) {
        // A run stays within one column, the shape PlayerGridView::dataChanged cuts down to the
        // rows in view.
        emit dataChanged(index(runStart[column], column), index(lastRow, column), displayRole);
        runStart[column] = -1;
    };
    // Only the rows the grid names as changed are looked at, unless it names all.
    const qsizetype looked = grid.allRows ? kept : grid.changedRows.size();
    qsizetype previous = -1;
    for (qsizetype k = 0; k < looked; ++k) {
        const qsizetype r = grid.allRows ? k : grid.changedRows.at(k);
        // Named rows past the held ones are skipped here; the insertion below takes them whole.
        if (r < 0 || r >= kept)
            continue;
        // A row not looked at ends the runs through it.
        if (r != previous + 1)
            for (int c = 0; c < Columns; ++c)
                if (runStart[c] >= 0)
                    endRun(c, int(previous));
        previous = r;
        const PlayerRow &row = rows.at(r);
        PlayerRow &held = m_rows[r];
        // A new roster index with the same texts sends no signal, as no cell looks different, but
        // the row is still listed in change.rows.
        bool rowChanged = row.player != held.player;
        held.player = row.player;
        for (int c = 0; c < Columns; ++c) {
            const QString &text = row.cell(c);
            QString &shown = cellOf(held, c);
            // Most cells hold the very string they were given last time.
            if (SharedText::equal(shown, text)) {
                // An unchanged cell ends its column's run at the row above.
                if (runStart[c] >= 0)
                    endRun(c, int(r) - 1);
                continue;
            }
            shown = text;
            change.columns[c] = true;
            rowChanged = true;
            if (runStart[c] < 0)
                runStart[c] = int(r);
        }
        if (rowChanged)
            change.rows.append(int(r));
    }
    // Runs that reached the last row looked at are still open, and are told before the row count
    // changes.
    for (int c = 0; c < Columns; ++c)
        if (runStart[c] >= 0)
            endRun(c, int(previous));
    if (count > m_rows.size()) {
        // The view must hear of the insertion before m_rows grows, and of its end after; the
        // removal below keeps the same order.
        beginInsertRows({}, int(m_rows.size()), int(count - 1));
        for (qsizetype r = m_rows.size(); r < count; ++r)
            m_rows.append(rows.at(r));
        endInsertRows();
        change.rowCount = true;
        // New texts may be wider than the old ones in any column.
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

bool PlayerGridModel::shows(const PlayerGrid &grid) const
{
    if (grid.header != m_header || grid.rows.size() != m_rows.size())
        return false;
    if (grid.allRows)
        return grid.rows == m_rows;
    // The sizes are equal by now, so an index within m_rows is within grid.rows too.
    return std::all_of(grid.changedRows.cbegin(), grid.changedRows.cend(), [&](int r) {
        return r < 0 || r >= m_rows.size() || grid.rows.at(r) == m_rows.at(r);
    });
}

int PlayerGridModel::playerAt(int modelRow) const
{
    return modelRow >= 0 && modelRow < m_rows.size() ? m_rows.at(modelRow).player : 0;
}

const QString &PlayerGridModel::cellText(int modelRow, int column) const
{
    // Static because a reference to it is returned and must outlive the call.
    static const QString none;
    if (modelRow < 0 || modelRow >= m_rows.size())
        return none;
    return m_rows.at(modelRow).cell(column);
}

int PlayerGridModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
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
    if (role == Qt::DisplayRole)
        return m_rows.at(index.row()).cell(index.column());
    if (role == Qt::ForegroundRole && stale())
        return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    if (role == Qt::ToolTipRole && stale())
        return m_lastSeen;
    // m_leftColumn is 1, the name column; the others are centred.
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
    // Set before the signal, because data() reads it when the view asks again.
    m_lastSeen = lastSeen;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, columnCount() - 1),
                         {Qt::ForegroundRole, Qt::ToolTipRole});
}
