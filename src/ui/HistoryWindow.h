#pragma once

#include <QDialog>

class History;
class QLabel;
class QLineEdit;
class QTableWidget;

// The latest actions, newest first, with a filter by name or address and the counts since
// start. It follows the history while it is open.
class HistoryWindow : public QDialog
{
    Q_OBJECT
public:
    explicit HistoryWindow(const History &history, QWidget *parent = nullptr);

    QLineEdit *txtFilter = nullptr;
    QTableWidget *gridHistory = nullptr;
    QLabel *lblCounts = nullptr;

private:
    void refresh();

    const History &m_history;
};
