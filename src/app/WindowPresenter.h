#pragma once

#include "core/MainView.h"
#include "core/Task.h"
#include "enforce/CheckCycle.h"

#include <QSize>
#include <QString>
#include <QTime>
#include <QTimer>
#include <vector>

class ActivityOutput;
class AdminActions;
class Operation;
struct RosterChange;
class SettingsLife;
class StatusRequest;
class Transport;
struct Settings;

// What the main window's controls do, and what the window shows of the roster: the grid's
// rows, the stat labels and the tray's tool tip, formatted here, and the progress bar's count.
// The window calls it and is told through MainView; it holds no logic of its own.
class WindowPresenter
{
public:
    // status: the roster, its figures and the statistics; operation: Start and Stop, and how
    // far the check interval has got.
    WindowPresenter(Settings &settings, StatusRequest &status, Transport &transport, AdminActions &admin,
                    SettingsLife &settingsLife, Operation &operation, ActivityOutput &output, const ViewSlot &view);

    // The four connection boxes: the password and the voice as typed, the address and the port
    // once their edit is finished, and only when they read as an address or host name and as a
    // port number (else a line in the activity box says so and the old one stays).
    static bool readsAsHost(const QString &text);
    void hostEdited(const QString &text);
    void portEdited(const QString &text);
    void passwordEdited(const QString &text);
    void voiceEdited(const QString &text);
    void saveSettingsTicked(bool ticked);
    void trayTicked(bool ticked);
    // Whether a minimised window goes to the tray ("Minimize to Tray").
    bool minimisesToTray() const;
    // The window's outer size in pixels, frame included, kept for the next start.
    void windowResized(QSize outerSize);

    // The commands.
    void startOrStop();
    // The player list, full ("status") or light ("getStatus").
    void askStatus(bool full);
    void askServerInfo();
    // Says text in the chat, blanks around it dropped.
    void say(const QString &text);
    void kickSelected();
    void kickAndBanSelected();

    // The roster as the grid shows it, the stats beside it; nothing while the view does not
    // show them (it is then behind and catches up when back).
    void showPlayers();
    // After each refresh of the roster: the grid, and the tray's tool tip after a scan.
    void rosterRefreshed(bool scanMerged);
    // The view shows the bar, the grid and the labels again: they are brought up to date. A
    // view that has gone away (minimised, hidden) gets no progress tick until it is back.
    void catchUp();

    // The progress bar counts the seconds of the check interval, moved by a timer of its own
    // once a second while the view shows it and the checks run, full while a check runs.
    void checkProgressed(CheckCycle::Progress progress);
    // The timer's second.
    void progressTick();
    // Read-only, for the tests: whether the bar's timer runs, and the seconds counted.
    const QTimer &progressTimer() const { return m_progressTimer; }
    int progressCount() const { return m_progressCount; }

    // The grid's captions.
    static const QStringList &gridHeader();
    // The rows as shown (for the tests, and for a view that asks).
    PlayerGrid playerGrid();

private:
    // The grid brought up to the roster: only the cells that read otherwise are made again, and
    // changedRows names their rows. change: what the merge just taken did, when known.
    const PlayerGrid &refreshGrid(const RosterChange *change);
    void showTrayToolTip();
    // The bar as it stands, when the view shows it; the timer runs while it counts.
    void showProgress();
    // The Warn column's text for a number of ping strikes ("2/3").
    const QString &warnText(int strikes);

    Settings &m_settings;
    StatusRequest &m_status;
    Transport &m_transport;
    AdminActions &m_admin;
    SettingsLife &m_settingsLife;
    Operation &m_operation;
    ActivityOutput &m_output;
    const ViewSlot &m_view;

    // The texts made here are kept by slot while they read the same, so a refresh of an
    // unchanged player hands the view the very strings it showed before.
    struct Joined
    {
        bool made = false;
        QTime time;
        QString text;
    };
    std::vector<Joined> m_joined; // the Joined column by slot
    // The grid as last made, and the strikes its Warn column shows, by row.
    PlayerGrid m_grid;
    std::vector<int> m_strikes;
    // The rows were not made at the last refresh (the view was away): the next one reads every
    // cell, what the merges between did being unknown.
    bool m_gridStale = true;
    quint64 m_gridAttachment = 0; // which attachment of the view was last handed the grid (0: none)
    QString m_warnPasses;
    std::vector<QString> m_warn; // by number of strikes
    QString m_warnOther;
    bool m_behind = false; // a refresh was not shown while the view was away

    // What the bar shows: nothing counted (stopped, or a check's end while stopped), the
    // seconds counted, or full (a check runs).
    enum class Bar { Resting, Counting, Full };
    Bar m_bar = Bar::Resting;
    QTimer m_progressTimer;
    int m_progressCount = 0;
    double m_progressMin = 0;
    double m_progressMax = 0;
    bool m_progressBehind = false; // a change of the bar was not shown while the view was away
};
