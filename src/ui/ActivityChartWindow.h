#pragma once

#include <QDialog>

class Clock;
class PlayerStore;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;

// The server's day: players and average ping per five minutes over the last 24 hours, or per
// hour over the last 7 days, from the players database; kicks and bans as marks.
class ActivityChartWindow : public QDialog
{
    Q_OBJECT
public:
    ActivityChartWindow(PlayerStore &store, const Clock &clock, QWidget *parent = nullptr);

    QComboBox *cboRange = nullptr; // "Last 24 hours", "Last 7 days"
    QChartView *chartView = nullptr;
    QLabel *lblSummary = nullptr;
    QPushButton *cmdRefresh = nullptr;
    QPushButton *cmdClose = nullptr;

    void refresh();

private:
    PlayerStore &m_store;
    const Clock &m_clock;
};
