#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// One player's row of the grid, its cells as shown.
struct PlayerRow
{
    QString client;
    QString name;
    QString ping;
    QString score;
    QString address;
    QString joined;
    QString status;
    QString warn;
    int player = 0; // the roster index the row shows

    static constexpr int Columns = 8;
    // The cell of a column, in the order the grid shows them; an empty text outside them.
    const QString &cell(int column) const;
    bool operator==(const PlayerRow &) const = default;
};

inline const QString &PlayerRow::cell(int column) const
{
    static const QString none;
    switch (column) {
    case 0: return client;
    case 1: return name;
    case 2: return ping;
    case 3: return score;
    case 4: return address;
    case 5: return joined;
    case 6: return status;
    case 7: return warn;
    default: return none;
    }
}

// The player grid as shown: the captions, the rows, and the least width of each column in
// pixels (cells and captions wider than that widen their column).
struct PlayerGrid
{
    QStringList header;
    QList<PlayerRow> rows;
    QList<int> leastWidths;
    // Which rows may read otherwise than in the grid handed to the same view before: every row
    // when allRows, else those of changedRows (ascending) and any past that grid's end.
    bool allRows = true;
    QList<int> changedRows{};
};

// The window's outer size in pixels, frame included, and how it is shown: 0 normal,
// 1 minimised, 2 maximised (the store's codes).
struct WindowGeometry
{
    QSize outerSize;
    int state = 0;
};

// What the logic asks of the main window (and of the splash and tray around it).
// Every operation has a do-nothing default, so a test fakes only what it looks at.
class MainView
{
public:
    virtual ~MainView() = default;

    // The screen's logical resolution: the sizes the settings keep are turned into pixels with it.
    virtual double dotsPerInch() const { return 96.0; }

    // Start-up
    virtual void showSplash() {}
    virtual void closeSplash() {}
    virtual void showMainWindow() {}
    virtual void closeMainWindow() {}
    virtual void restoreWindow(const WindowGeometry &) {}
    // How the window is shown now, as WindowGeometry::state.
    virtual int windowState() const { return 0; }
    virtual void showConnection(const QString & /*host*/, const QString & /*port*/, const QString & /*pwd*/,
                                const QString & /*voice*/) {}
    // Whether the settings are saved on the way out, and whether a minimised window goes to
    // the tray, as the admin last chose.
    virtual void showSaveSettings(bool) {}
    virtual void showTrayOnMinimise(bool) {}
    virtual void setTrayActive(bool) {}

    // Run state
    // Whether the checks run: the view offers to start or to stop them.
    virtual void showOperationRunning(bool) {}
    // Whether the options may be changed: not while the checks run.
    virtual void allowOptions(bool) {}
    virtual void setProgressRange(double /*minimum*/, double /*maximum*/) {}
    virtual void setProgressValue(double) {}
    // Whether the progress bar, the grid and the stat labels are on screen. A view that does
    // not show them is not sent them, and no progress tick runs for it; once it shows them
    // again it asks for them (WindowPresenter::catchUp).
    virtual bool showsProgress() const { return true; }
    virtual bool showsPlayers() const { return true; }

    // Link
    virtual void setResponseTime(const QString &) {}
    // The queue drains: the commands that go through it (status, other, server info) wait.
    virtual void showQueueBusy(bool) {}
    // Whether the admin may give any command (the queue's, the kicks, the say): not while a
    // check runs.
    virtual void allowCommands(bool) {}

    // State
    virtual void showPlayers(const PlayerGrid &) {}
    // The roster index of the player whose row is selected, -1 when none is.
    virtual int selectedPlayer() const { return -1; }
    virtual void showServerStats(const QString & /*players*/, const QString & /*ping*/, const QString & /*ping2*/,
                                 const QString & /*map*/) {}
    virtual void setTrayToolTip(const QString &) {}
    virtual void setTrayFlashing(bool) {}

    // Unattended use
    // The server's health at a glance: "Server: not answering since 19:20"; trouble when it is
    // not answering or refuses the password (the tray then shows its trouble icon). lastSeen,
    // while the server does not answer: when the grid and the stats were read ("last seen
    // 19:20"), which they then show greyed; empty while they are current.
    virtual void setServerHealth(const QString & /*text*/, bool /*trouble*/, const QString & /*lastSeen*/ = {}) {}
    // "Since start: 3 kicked, 1 banned"
    virtual void setActionCounts(const QString &) {}
};

// The view of the moment, as the logic holds it: the window is attached after the parts are
// built (and a test may take it away again); until then, and after, calls go to a view that
// shows nothing.
class ViewSlot
{
public:
    void set(MainView *view)
    {
        m_view = view ? view : &m_blank;
        ++m_attachments;
    }
    MainView *operator->() const { return m_view; }
    MainView &operator*() const { return *m_view; }
    // Counts every set: a view made where an earlier one was freed is still told apart from it.
    quint64 attachments() const { return m_attachments; }

private:
    MainView m_blank;
    MainView *m_view = &m_blank;
    quint64 m_attachments = 1; // never 0, which stands for no view
};
