#pragma once

#include "core/MainView.h"

#include <QStringList>

// Records what the logic shows, for tests without a window.
class FakeView : public MainView
{
public:
    void setStartCaption(const QString &caption) override { startCaption = caption; }
    void setOptionsMenuEnabled(bool enabled) override { optionsEnabled = enabled; }
    void setProgressRange(double minimum, double maximum) override
    {
        progressMin = minimum;
        progressMax = maximum;
    }
    void setProgressValue(double value) override { progressValue = value; }
    bool showsProgress() const override { return onScreen; }
    double progressMinimum() const override { return progressMin; }
    double progressMaximum() const override { return progressMax; }
    void setResponseTime(const QString &text) override { responseTime = text; }
    void setQueueButtonsEnabled(bool enabled) override
    {
        queueButtonsEnabled = enabled;
        queueButtonChanges << enabled;
    }
    void setCommandControlsEnabled(bool enabled) override
    {
        commandControlsEnabled = enabled;
        commandControlChanges << enabled;
    }
    void setPlayerGrid(const QList<int> &widths, const QList<GridRow> &rows, bool fixed) override
    {
        columnWidths = widths;
        gridRows = rows;
        fixedHeader = fixed;
        ++gridRefreshes;
    }
    int selectedGridRow() const override { return selectedRow; }
    int gridRowData(int row) const override
    {
        return row >= 0 && row < gridRows.size() ? gridRows.at(row).rowData : 0;
    }
    void setStatLabels(const QString &p, const QString &pi, const QString &pi2, const QString &m) override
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
    void setServerHealth(const QString &text, bool trouble) override
    {
        serverHealth << text;
        healthTrouble = trouble;
    }
    void setActionCounts(const QString &text) override { actionCounts = text; }
    int windowState() const override { return state; }
    void restoreWindow(int w, int h, int s) override
    {
        restoredWidth = w;
        restoredHeight = h;
        state = s;
    }

    QString startCaption = QStringLiteral("Start");
    bool optionsEnabled = true;
    double progressMin = 0, progressMax = 0, progressValue = 0;
    bool onScreen = true; // the bar shown
    QString responseTime = QStringLiteral("0 ms");
    bool queueButtonsEnabled = true;
    QList<bool> queueButtonChanges;
    bool commandControlsEnabled = true;
    QList<bool> commandControlChanges;
    QList<int> columnWidths;
    QList<GridRow> gridRows;
    bool fixedHeader = false;
    int gridRefreshes = 0;
    int selectedRow = -1;
    QString lblPlayers, lblPing, lblPing2, lblMap;
    QString trayToolTip;
    QStringList serverHealth; // every change shown
    bool healthTrouble = false;
    QString actionCounts;
    bool trayFlashing = false;
    QList<bool> trayFlashChanges;
    bool trayActive = false;
    int state = 0;
    int restoredWidth = 0, restoredHeight = 0;
};
