#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct GridRow
{
    QStringList cells;
    int rowData = 0; // the roster index the row shows
};

// What the logic asks of the main window (and of the splash and tray around it).
// Every operation has a do-nothing default, so a test fakes only what it looks at.
class MainView
{
public:
    virtual ~MainView() = default;

    // Start-up
    virtual void showSplash() {}
    virtual void closeSplash() {}
    virtual void showMainWindow() {}
    virtual void closeMainWindow() {}
    // Window size in twips and state 0 normal, 1 minimised, 2 maximised.
    virtual void restoreWindow(int /*widthTwips*/, int /*heightTwips*/, int /*state*/) {}
    virtual int windowState() const { return 0; }
    virtual void showConnection(const QString & /*host*/, const QString & /*port*/, const QString & /*pwd*/,
                                const QString & /*voice*/) {}
    virtual void setSaveSettingsTicked(bool) {}
    virtual void setTrayTicked(bool) {}
    virtual void setTrayActive(bool) {}

    // Run state
    virtual void setStartCaption(const QString &) {}
    virtual void setOptionsMenuEnabled(bool) {}
    virtual void setProgressRange(double /*minimum*/, double /*maximum*/) {}
    virtual void setProgressValue(double) {}
    virtual double progressMinimum() const { return 0; }
    virtual double progressMaximum() const { return 0; }
    // Whether the progress bar, the grid and the stat labels are on screen. A view that does
    // not show them is not sent them, and no progress tick runs for it; once it shows them
    // again it asks for them (CheckCycle::resumeProgress, StatusCycle::updatePlayerGrid).
    virtual bool showsProgress() const { return true; }
    virtual bool showsPlayers() const { return true; }

    // Link
    virtual void setResponseTime(const QString &) {}
    // cmdStatus, cmdOther, cmdServerInfo: off while the queue drains.
    virtual void setQueueButtonsEnabled(bool) {}
    // cmdStatus, cmdServerInfo, cmdOther, cmdKick, cmdKickBan, cmdSay, txtSay and the command menu.
    virtual void setCommandControlsEnabled(bool) {}

    // State
    // Widths in twips for columns 0..7; the first row of rows is the header.
    virtual void setPlayerGrid(const QList<int> & /*columnWidths*/, const QList<GridRow> & /*rows*/,
                               bool /*fixedHeader*/) {}
    // The selected grid row (0 is the header), -1 when none.
    virtual int selectedGridRow() const { return -1; }
    virtual int gridRowData(int /*row*/) const { return 0; }
    virtual void setStatLabels(const QString & /*players*/, const QString & /*ping*/, const QString & /*ping2*/,
                               const QString & /*map*/) {}
    virtual void setTrayToolTip(const QString &) {}
    virtual void setTrayFlashing(bool) {}

    // Unattended use
    // The server's health at a glance: "Server: not answering since 19:20"; trouble when it is
    // not answering or refuses the password (the tray then shows its trouble icon).
    virtual void setServerHealth(const QString & /*text*/, bool /*trouble*/) {}
    // "Since start: 3 kicked, 1 banned"
    virtual void setActionCounts(const QString &) {}
};

// The view of the moment, as the logic holds it: the window is attached after the parts are
// built (and a test may take it away again); until then, and after, calls go to a view that
// shows nothing.
class ViewSlot
{
public:
    void set(MainView *view) { m_view = view ? view : &m_blank; }
    MainView *operator->() const { return m_view; }
    MainView &operator*() const { return *m_view; }

private:
    MainView m_blank;
    MainView *m_view = &m_blank;
};
