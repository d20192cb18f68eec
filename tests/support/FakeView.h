#pragma once

#include "core/MainView.h"

#include <QStringList>

// The grid as a reader sees it: the captions first, then one row per player with the roster
// index it shows.
struct GridRow
{
    QStringList cells;
    int rowData = 0;
};

// Records what the logic shows, for tests without a window.
class FakeView : public MainView
{
public:
    // 1440 dots per inch by default: a pixel is a twip, so sizes read as the layout gives them.
    double dotsPerInch() const override { return dpi; }
    void showOperationRunning(bool running) override
    {
        startCaption = running ? QStringLiteral("Stop") : QStringLiteral("Start");
    }
    void allowOptions(bool allowed) override { optionsEnabled = allowed; }
    void setProgressRange(double minimum, double maximum) override
    {
        progressMin = minimum;
        progressMax = maximum;
    }
    void setProgressValue(double value) override { progressValue = value; }
    bool showsProgress() const override { return onScreen; }
    bool showsPlayers() const override { return playersOnScreen; }
    void setResponseTime(const QString &text) override { responseTime = text; }
    void showQueueBusy(bool busy) override
    {
        queueButtonsEnabled = !busy;
        queueButtonChanges << !busy;
    }
    void allowCommands(bool allowed) override
    {
        commandControlsEnabled = allowed;
        commandControlChanges << allowed;
    }
    void showPlayers(const PlayerGrid &shown) override
    {
        grid = shown;
        columnWidths = shown.leastWidths;
        gridRows = {GridRow{shown.header, 0}};
        for (const PlayerRow &row : shown.rows) {
            QStringList cells;
            for (int c = 0; c < PlayerRow::Columns; ++c)
                cells << row.cell(c);
            gridRows.append(GridRow{cells, row.player});
        }
        ++gridRefreshes;
    }
    // The player of the selected row of gridRows; none for the captions' row.
    int selectedPlayer() const override
    {
        return selectedRow >= 1 && selectedRow < gridRows.size() ? gridRows.at(selectedRow).rowData : -1;
    }
    void showServerStats(const QString &p, const QString &pi, const QString &pi2, const QString &m) override
    {
        lblPlayers = p;
        lblPing = pi;
        lblPing2 = pi2;
        lblMap = m;
    }
    void setTrayToolTip(const QString &text) override { trayToolTip = text; }
    void setTrayFlashing(bool on) override
    {
        trayFlashing = on;
        trayFlashChanges << on;
    }
    void setTrayActive(bool active) override { trayActive = active; }
    void setServerHealth(const QString &text, bool trouble, const QString &seen) override
    {
        serverHealth << text;
        healthTrouble = trouble;
        lastSeen = seen;
    }
    void setActionCounts(const QString &text) override { actionCounts = text; }
    int windowState() const override { return state; }
    void restoreWindow(const WindowGeometry &geometry) override
    {
        restoredWidth = geometry.outerSize.width();
        restoredHeight = geometry.outerSize.height();
        state = geometry.state;
    }

    double dpi = 1440;
    QString startCaption = QStringLiteral("Start");
    bool optionsEnabled = true;
    double progressMin = 0, progressMax = 0, progressValue = 0;
    bool onScreen = true; // the bar shown
    bool playersOnScreen = true; // the grid and the stats shown
    QString responseTime = QStringLiteral("0 ms");
    bool queueButtonsEnabled = true;
    QList<bool> queueButtonChanges;
    bool commandControlsEnabled = true;
    QList<bool> commandControlChanges;
    QList<int> columnWidths;
    PlayerGrid grid;           // the last grid shown
    QList<GridRow> gridRows;   // the same, captions first
    int gridRefreshes = 0;
    int selectedRow = -1; // in gridRows
    QString lblPlayers, lblPing, lblPing2, lblMap;
    QString trayToolTip;
    QStringList serverHealth; // every change shown
    bool healthTrouble = false;
    QString lastSeen;
    QString actionCounts;
    bool trayFlashing = false;
    QList<bool> trayFlashChanges;
    bool trayActive = false;
    int state = 0;
    int restoredWidth = 0, restoredHeight = 0;
};
