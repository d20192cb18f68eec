/*
 * Shows the history's entries in a table, with a text filter above and a line of counts below.
 * Typing in the filter and the history's recorded signal both lead to refresh(), which rebuilds
 * the whole table from the history rather than patching rows. The window holds only a reference to
 * the history, so the history must outlive it.
 */
#include "ui/HistoryWindow.h"

#include "log/History.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

HistoryWindow::HistoryWindow(const History &history, QWidget *parent) : QDialog(parent), m_history(history)
{
    setWindowTitle(QStringLiteral("History"));
    txtFilter = new QLineEdit(this);
    txtFilter->setPlaceholderText(QStringLiteral("Filter by name or address"));
    txtFilter->setClearButtonEnabled(true);
    gridHistory = new QTableWidget(0, 7, this);
    gridHistory->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Action"),
                                            QStringLiteral("Slot"), QStringLiteral("Name"), QStringLiteral("Address"),
                                            QStringLiteral("Reason")});
    gridHistory->verticalHeader()->hide();
    gridHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridHistory->horizontalHeader()->setStretchLastSection(true);
    gridHistory->setWordWrap(false);
    // One line of text a row, as in the main window's grid.
    gridHistory->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridHistory->verticalHeader()->setDefaultSectionSize(gridHistory->fontMetrics().height() + 4);
    lblCounts = new QLabel(this);
    lblCounts->setTextFormat(Qt::PlainText);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtFilter);
    layout->addWidget(gridHistory, 1);
    layout->addWidget(lblCounts);
    layout->addWidget(buttons);
    resize(760, 420);

    // The Close button has the reject role, so it arrives here as rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(txtFilter, &QLineEdit::textChanged, this, &HistoryWindow::refresh);
    connect(&history, &History::recorded, this, &HistoryWindow::refresh);
    // Fills the table at opening; it comes last because refresh() uses the filter, the grid and
    // the counts label.
    refresh();
}

void HistoryWindow::refresh()
{
    const QList<HistoryEntry> &entries = m_history.latest();
    const QString filter = txtFilter->text();
    // Holds back painting while the rows are removed and added again; it must be switched back on
    // before returning.
    gridHistory->setUpdatesEnabled(false);
    // Deletes the old items too, so a selection does not survive a refresh.
    gridHistory->setRowCount(0);
    // Walked from the back, so the list's last entry becomes row 0.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (!History::matches(*it, filter))
            continue;
        const int row = gridHistory->rowCount();
        gridHistory->insertRow(row);
        // Same order as the seven header labels; a column added to one must be added to the other.
        const QStringList cells{it->when.date().toString(QStringLiteral("yyyy-MM-dd")),
                                it->when.time().toString(QStringLiteral("HH:mm:ss")),
                                it->action, it->slot, it->name, it->address, it->reason};
        for (int c = 0; c < cells.size(); ++c)
            gridHistory->setItem(row, c, new QTableWidgetItem(cells.at(c)));
    }
    gridHistory->resizeColumnsToContents();
    // Sized to its contents the last column no longer reaches the edge; stretched again, it
    // fills the width, and the header leaves no empty strip beside it.
    QHeaderView *header = gridHistory->horizontalHeader();
    header->setStretchLastSection(false);
    header->setStretchLastSection(true);
    gridHistory->setUpdatesEnabled(true);
    // Taken from the history itself, so the filter does not change the counts.
    lblCounts->setText(m_history.countsText());
}
