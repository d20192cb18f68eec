#pragma once

#include "app/WindowParts.h"
#include "core/MainView.h"
#include "core/Task.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSystemTrayIcon;
class QTableView;
class OutputBox;
class PlayerGridModel;
class ProgressStrip;
class ColumnFit;
class SplashWindow;

// The main window: the view the logic drives. Controls sit at fixed positions in twips,
// converted at the screen's logical resolution.
class MainWindow : public QMainWindow, public MainView
{
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // The window becomes the logic's view, its controls wired to the presenter.
    void attach(const WindowParts &parts);

    // twips <-> pixels at the screen's logical resolution
    int px(int twips) const;
    int twips(int pixels) const;

    // MainView
    void showSplash() override;
    void closeSplash() override;
    void showMainWindow() override;
    void closeMainWindow() override;
    double dotsPerInch() const override;
    void restoreWindow(const WindowGeometry &geometry) override;
    int windowState() const override;
    void showConnection(const QString &host, const QString &port, const QString &pwd, const QString &voice) override;
    void showSaveSettings(bool on) override;
    void showTrayOnMinimise(bool on) override;
    void setTrayActive(bool active) override;
    void showOperationRunning(bool running) override;
    void allowOptions(bool allowed) override;
    void setProgressRange(double minimum, double maximum) override;
    void setProgressValue(double value) override;
    bool showsProgress() const override;
    bool showsPlayers() const override;
    void setResponseTime(const QString &text) override;
    void showQueueBusy(bool busy) override;
    void allowCommands(bool allowed) override;
    void showPlayers(const PlayerGrid &grid) override;
    int selectedPlayer() const override;
    void showServerStats(const QString &players, const QString &ping, const QString &ping2, const QString &map) override;
    void setTrayToolTip(const QString &text) override;
    void setTrayFlashing(bool on) override;
    void setServerHealth(const QString &text, bool trouble, const QString &lastSeen = {}) override;
    void setActionCounts(const QString &text) override;

    // The selected grid row counted as the grid shows them, the captions first (1 is the first
    // player's row); -1 when none is.
    int selectedGridRow() const;

    // The grid's Kick and Kick and Ban.
    void cmdKick_Click();
    void cmdKickBan_Click();
    // The tray icon's click: minimises to the tray or brings the window back.
    void sysTray_Click();

    // The controls, by the names the logic, the dialogs and the tests know them by.
    QFrame *Frame1 = nullptr;
    QLineEdit *txtHost = nullptr;
    QLineEdit *txtPort = nullptr;
    QLineEdit *txtPwd = nullptr;
    QComboBox *cmbPersona = nullptr;
    QLineEdit *txtServerName = nullptr;
    QLabel *lblStats = nullptr; // the "Server Stats" heading
    QLabel *lblPlayers = nullptr;
    QLabel *lblMap = nullptr;
    QLabel *lblPing = nullptr;
    QLabel *lblPing2 = nullptr;
    QPushButton *cmdStart = nullptr;
    QPushButton *cmdStatus = nullptr;
    QPushButton *cmdServerInfo = nullptr;
    QPushButton *cmdOther = nullptr;
    OutputBox *txtOutput = nullptr;
    QTableView *gridPlayers = nullptr;
    PlayerGridModel *gridModel = nullptr;
    QPushButton *cmdKick = nullptr;
    QPushButton *cmdKickBan = nullptr;
    QLineEdit *txtSay = nullptr;
    QPushButton *cmdSay = nullptr;
    QFrame *Line2 = nullptr;
    ProgressStrip *pbarCheck = nullptr;
    QLabel *lblResponseTime = nullptr;
    QCheckBox *chkTray = nullptr;
    QCheckBox *chkSettings = nullptr;
    QPushButton *cmdQuit = nullptr;
    QPushButton *cmdJunk = nullptr;
    QFrame *Line1 = nullptr;
    QMenu *mnuFile = nullptr;
    QMenu *mnuOptions = nullptr;
    QMenu *mnuCommands = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuExit = nullptr;
    QAction *mnuAnnounce = nullptr;
    QAction *mnuTolerance = nullptr;
    QAction *mnuSettings = nullptr;
    QAction *mnuStatus = nullptr;
    QAction *mnuServerInfo = nullptr;
    QAction *mnuOther = nullptr;
    QAction *mnuKick = nullptr;
    QAction *mnuKickBan = nullptr;
    QAction *mnuAbout = nullptr;
    QSystemTrayIcon *sysTray = nullptr;
    // Below the controls' own area, in the status bar: the server's health, the kicks and bans.
    QLabel *lblHealth = nullptr;
    QLabel *lblActions = nullptr;
    QAction *mnuHistory = nullptr;
    // The players database: its search and the chart of the server's day.
    QAction *mnuPlayers = nullptr;
    QAction *mnuChart = nullptr;
    // Whether the desktop shows tray icons at all; null asks Qt. Tests stand in for a desktop.
    bool (*systemTrayAvailable)() = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void wireActions();
    void place(QWidget *widget, int left, int top, int width, int height);
    void applyResizeRule();
    // Places the stretching controls and the rows below the grid for the client area's size.
    void layOut();
    // The client area the fixed layout needs whole: the window is never made smaller.
    QSize leastClientSize() const;
    void appendOutput(const QString &piece);
    void sayText();
    void showAnnounce();
    void showTolerance();
    void showSettings();
    void showOther();
    void showAbout();
    void showHistory();
    void showPlayersWindow();
    void showChartWindow();
    template <class Dialog, class... Parts>
    Dialog *openDialog(Parts &&...parts);
    template <class Window, class... Parts>
    Window *keptWindow(Parts &&...parts);
    static void bringUp(QWidget *window);
    // The icon between flashes: the trouble icon while the server is in trouble.
    QIcon restingTrayIcon() const;
    // The tray's icon changed only when it is another: each change costs the platform's tray.
    void showTrayIcon(const QIcon &icon);
    void showTrayToolTip();
    // While the server is not answering the grid and the stats show the last scan, greyed,
    // with when it was read (lastSeen); current when lastSeen is empty.
    void markStale(const QString &lastSeen);
    // The command controls as the queue and the check leave them: each changed only when its
    // state does, so a check's own drain repaints nothing.
    void applyControlsEnabled();
    // Back on screen: the bar, the grid and the labels are brought up to date.
    void catchUp();

    std::optional<WindowParts> m_parts;
    WindowPresenter *m_presenter = nullptr;
    // The dialogs still made from the whole assembly.
    QPointer<SplashWindow> m_splash;
    QTimer m_flashTimer;
    bool m_flashPhase = false;
    // Drawn once: a check starts and ends the flashing, and drawing them each time costs more
    // than the rest of what a minimised window does at a check.
    QIcon m_trayIcon, m_trayFlashIcon, m_trayTroubleIcon;
    QString m_statsToolTip = QStringLiteral("Brimvale");
    QString m_healthText;
    bool m_trouble = false;
    bool m_checking = false; // the tray flashes its busy icon
    bool m_closed = false;
    ColumnFit *m_columnFit = nullptr;
    QList<int> m_gridWidths; // the least column widths the grid was last given, in pixels
    // Scale of the progress bar: it holds integers, the bar keeps tenths.
    static constexpr int ProgressScale = 10;
    Qt::WindowStates m_lastState = Qt::WindowNoState;
    Qt::WindowStates m_stateBefore = Qt::WindowNoState;
    // The close: the unload, and whether a close waits for it.
    Task<> unloadThenClose();
    Task<> m_unloading;
    bool m_unloaded = false;
    bool m_closeWaits = false;
    bool m_queueBusy = false;   // showQueueBusy(true)
    bool m_commandsOff = false; // allowCommands(false)
};
