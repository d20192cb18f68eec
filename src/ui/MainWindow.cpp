#include "ui/MainWindow.h"

#include "app/Operation.h"
#include "app/Shutdown.h"
#include "app/WindowPresenter.h"
#include "core/ActivityOutput.h"
#include "core/Dialogs.h"
#include "core/Twips.h"
#include "enforce/CheckCycle.h"
#include "ui/AboutBox.h"
#include "ui/AnnounceDialog.h"
#include "ui/Fitting.h"
#include "ui/HistoryWindow.h"
#include "ui/LookCache.h"
#include "ui/ActivityChartWindow.h"
#include "ui/PlayersWindow.h"
#include "ui/OtherCommandDialog.h"
#include "ui/OutputBox.h"
#include "ui/Pictures.h"
#include "ui/PlayerCellDelegate.h"
#include "ui/PlayerGridModel.h"
#include "ui/PlayerGridView.h"
#include "ui/ProgressStrip.h"
#include "ui/SettingsDialog.h"
#include "ui/SplashWindow.h"
#include "ui/ToleranceDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QStyle>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QSystemTrayIcon>
#include <QTableView>
#include <algorithm>

namespace {

struct Design
{
    int left, top, width, height;
};

// Design positions in twips.
constexpr Design dFrame1{0, 15, 5175, 1350};
constexpr Design dTxtOutput{0, 1395, 9075, 1980};
constexpr Design dGrid{15, 3405, 9060, 2835};
constexpr int dKickTop = 6315;
constexpr int dQuitTop = 6795;
constexpr int dLine2Top = 6705;
// The fixed layout's client area: its outer size, 9240 x 7860, less the frame and menu bar of the
// platform it was drawn on. The window's own frame and menu bar are added to it at run time.
constexpr int dClientWidth = 9120;
constexpr int dClientHeight = 7170;
// The grid column that takes the width the others leave.
constexpr int NameColumn = 1;

// How many pixels a line edit lacks to show the widest of these texts whole; 0 when none.
int textRoomShort(const QLineEdit *box, const QStringList &texts)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const QMargins margins = box->textMargins();
    // Qt keeps 2 px each side of the text and 1 px for the caret.
    const int room = contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
    int widest = 0;
    for (const QString &text : texts)
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(text));
    return std::max(0, widest - room);
}

} // namespace

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("Quillon's Brimvale"));
    setWindowIcon(QIcon(Pictures::appIcon(32)));
    // The fixed layout was drawn for an 8-point face; a larger default clips its captions.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    m_trayIcon = Pictures::trayIcon();
    m_trayFlashIcon = Pictures::trayFlashIcon();
    m_trayTroubleIcon = Pictures::trayTroubleIcon();
    buildControls();
    buildMenus();
    m_flashTimer.setInterval(1000);
    connect(&m_flashTimer, &QTimer::timeout, this, [this] {
        m_flashPhase = !m_flashPhase;
        showTrayIcon(m_flashPhase ? m_trayFlashIcon : restingTrayIcon());
    });
}

MainWindow::~MainWindow() = default;

int MainWindow::px(int tw) const { return Twips::toPixels(tw, dotsPerInch()); }
int MainWindow::twips(int pixels) const { return Twips::fromPixels(pixels, dotsPerInch()); }

void MainWindow::place(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(px(left), px(top), px(width), px(height));
    // The layout's widths were drawn for a narrower face than the ones installed here.
    Fitting::widenToCaption(widget);
}

void MainWindow::buildControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);

    Line1 = new QFrame(central);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    place(Line1, 0, 0, 9090, 30);

    Frame1 = new QFrame(central);
    Frame1->setFrameShape(QFrame::Box);
    place(Frame1, dFrame1.left, dFrame1.top, dFrame1.width, dFrame1.height);
    auto label = [](QWidget *parent, const QString &text) {
        auto *l = new QLabel(text, parent);
        return l;
    };
    place(label(Frame1, QStringLiteral("Server Address")), 120, 120, 1455, 255);
    QLabel *portLabel = label(Frame1, QStringLiteral("Port Number"));
    place(portLabel, 1800, 120, 1455, 255);
    place(label(Frame1, QStringLiteral("Password")), 3480, 120, 1215, 255);
    txtHost = new QLineEdit(Frame1);
    place(txtHost, 120, 375, 1455, 285);
    txtPort = new QLineEdit(Frame1);
    place(txtPort, 1800, 375, 1455, 285);
    txtPwd = new QLineEdit(Frame1);
    txtPwd->setEchoMode(QLineEdit::Password);
    txtPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // '*' for each character
    place(txtPwd, 3480, 375, 1455, 285);
    // The address box holds the widest dotted address whole (the default 000.000.000.000 is
    // one); the port box beside it, which needs less, gives up what that takes.
    const int wider = textRoomShort(txtHost, {QStringLiteral("000.000.000.000"), QStringLiteral("255.255.255.255")});
    if (wider > 0) {
        txtHost->resize(txtHost->width() + wider, txtHost->height());
        for (QWidget *w : {static_cast<QWidget *>(portLabel), static_cast<QWidget *>(txtPort)})
            w->move(w->x() + wider, w->y());
        txtPort->resize(txtPort->width() - wider, txtPort->height());
        portLabel->resize(std::max(Fitting::captionWidth(portLabel), portLabel->width() - wider), portLabel->height());
    }
    place(label(Frame1, QStringLiteral("Persona")), 120, 705, 1335, 255);
    place(label(Frame1, QStringLiteral("Voice of.......")), 1800, 705, 2535, 255);
    cmbPersona = new QComboBox(Frame1);
    place(cmbPersona, 120, 930, 1455, 315);
    txtServerName = new QLineEdit(Frame1);
    place(txtServerName, 1800, 930, 3255, 285);

    lblStats = label(central, QStringLiteral("Server Stats"));
    place(lblStats, 5235, 45, 2700, 225);
    lblPlayers = label(central, QStringLiteral("Players (C/T):"));
    place(lblPlayers, 5235, 315, 2700, 255);
    lblMap = label(central, QStringLiteral("Map (C/T):"));
    place(lblMap, 5235, 580, 2700, 255);
    lblPing = label(central, QStringLiteral("Ping (L/H):"));
    place(lblPing, 5235, 845, 2700, 255);
    lblPing2 = label(central, QStringLiteral("Ping (Avg/999):"));
    place(lblPing2, 5235, 1110, 2700, 255);

    auto button = [&](const QString &text, int left, int top, int width, int height) {
        auto *b = new QPushButton(text, central);
        place(b, left, top, width, height);
        return b;
    };
    cmdStart = button(QStringLiteral("Start"), 7980, 60, 1095, 255);
    cmdStatus = button(QStringLiteral("Status"), 7980, 397, 1095, 255);
    cmdServerInfo = button(QStringLiteral("Server Info"), 7980, 734, 1095, 255);
    cmdOther = button(QStringLiteral("Other"), 7980, 1095, 1095, 255);

    txtOutput = new OutputBox(central);
    QFont courier(QStringLiteral("Courier"));
    courier.setStyleHint(QFont::TypeWriter);
    // A fixed-width Latin-1 text needs no typographic shaping, and shaping every line of a
    // 256-player reply was most of what showing it cost.
    courier.setStyleStrategy(QFont::PreferNoShaping);
    txtOutput->setFont(courier);
    place(txtOutput, dTxtOutput.left, dTxtOutput.top, dTxtOutput.width, dTxtOutput.height);

    gridPlayers = new PlayerGridView(central);
    gridModel = new PlayerGridModel(gridPlayers);
    gridPlayers->setModel(gridModel);
    gridPlayers->setItemDelegate(new PlayerCellDelegate(gridPlayers));
    gridPlayers->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridPlayers->setSelectionMode(QAbstractItemView::SingleSelection);
    gridPlayers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridPlayers->verticalHeader()->hide();
    gridPlayers->verticalHeader()->setDefaultSectionSize(px(255));
    place(gridPlayers, dGrid.left, dGrid.top, dGrid.width, dGrid.height);
    m_columnFit = new ColumnFit(gridPlayers, NameColumn,
                                [model = gridModel](int row, int column) -> const QString & {
                                    return model->cellText(row, column);
                                });

    cmdKick = button(QStringLiteral("Kick"), 60, dKickTop, 1290, 255);
    cmdKickBan = button(QStringLiteral("Kick and Ban"), 1425, dKickTop, 1290, 255);
    txtSay = new QLineEdit(central);
    place(txtSay, 2790, dKickTop, 5055, 315);
    cmdSay = button(QStringLiteral("Say"), 7980, dKickTop, 1095, 255);
    // The command controls go off and on again at every check: each look is painted from its
    // picture, not drawn afresh each time.
    for (QPushButton *b : {cmdStatus, cmdServerInfo, cmdOther, cmdKick, cmdKickBan, cmdSay})
        LookCache::forButton(b);
    LookCache::forLineEdit(txtSay);

    Line2 = new QFrame(central);
    Line2->setFrameShape(QFrame::HLine);
    Line2->setFrameShadow(QFrame::Sunken);
    place(Line2, 30, dLine2Top, 9015, 30);

    // Drawn plainly, and on a tick only the band the fill moved over.
    pbarCheck = new ProgressStrip(central);
    place(pbarCheck, 75, dQuitTop, 3675, 225);
    lblResponseTime = label(central, QStringLiteral("0 ms"));
    place(lblResponseTime, 3855, dQuitTop, 750, 210);
    chkTray = new QCheckBox(QStringLiteral("Minimize to Tray"), central);
    place(chkTray, 4740, dQuitTop, 1530, 210);
    chkSettings = new QCheckBox(QStringLiteral("Save Settings"), central);
    place(chkSettings, 6450, dQuitTop, 1455, 255);
    cmdQuit = button(QStringLiteral("Quit"), 7980, dQuitTop, 1095, 255);
    cmdJunk = button(QStringLiteral("getStatus"), 2895, 2085, 1080, 240);
    cmdJunk->hide();

    lblHealth = new QLabel(this);
    lblActions = new QLabel(this);
    for (QLabel *l : {lblHealth, lblActions})
        l->setTextFormat(Qt::PlainText);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(lblHealth, 1);
    statusBar()->addPermanentWidget(lblActions);
    // Clear of the window's edges, as the controls above are.
    lblHealth->setContentsMargins(px(60), 0, 0, 0);
    lblActions->setContentsMargins(0, 0, px(90), 0);
    // Never so small that a control leaves the client area.
    central->setMinimumSize(leastClientSize());
    // The window opens with the focus where a stray key changes nothing: no box that edits
    // the live server, no blinking caret.
    gridPlayers->setFocus();

    sysTray = new QSystemTrayIcon(m_trayIcon, this);
    sysTray->setToolTip(QStringLiteral("Brimvale"));
    connect(sysTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            sysTray_Click();
    });
}

void MainWindow::buildMenus()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuExit = mnuFile->addAction(QStringLiteral("Exit"));
    mnuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
    mnuAnnounce = mnuOptions->addAction(QStringLiteral("Announcement"));
    mnuTolerance = mnuOptions->addAction(QStringLiteral("Tolerances"));
    mnuSettings = mnuOptions->addAction(QStringLiteral("Settings"));
    mnuCommands = menuBar()->addMenu(QStringLiteral("&Commands"));
    mnuStatus = mnuCommands->addAction(QStringLiteral("Status"));
    mnuServerInfo = mnuCommands->addAction(QStringLiteral("Server Info"));
    mnuOther = mnuCommands->addAction(QStringLiteral("Other...."));
    mnuKick = mnuCommands->addAction(QStringLiteral("Kick"));
    mnuKickBan = mnuCommands->addAction(QStringLiteral("Kick & Ban"));
    mnuCommands->addSeparator();
    mnuHistory = mnuCommands->addAction(QStringLiteral("History..."));
    mnuHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuPlayers = mnuCommands->addAction(QStringLiteral("Players..."));
    mnuPlayers->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuChart = mnuCommands->addAction(QStringLiteral("Server's Day..."));
    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("About"));
}

void MainWindow::attach(const WindowParts &parts)
{
    m_parts.emplace(parts);
    m_presenter = &parts.presenter;
    parts.view.set(this);
    wireActions();
}

void MainWindow::wireActions()
{
    WindowPresenter &p = *m_presenter;
    ActivityOutput &output = m_parts->output;
    connect(&output, &ActivityOutput::appended, this, &MainWindow::appendOutput);
    connect(&output, &ActivityOutput::cleared, txtOutput, &OutputBox::clear);
    connect(&output, &ActivityOutput::caretToEnd, txtOutput, &OutputBox::caretToEnd);

    // The server's address and port change the live link: they are taken when the edit is
    // finished (Enter, or leaving the box), never key by key.
    connect(txtHost, &QLineEdit::editingFinished, this, [this, &p] { p.hostEdited(txtHost->text()); });
    connect(txtPort, &QLineEdit::editingFinished, this, [this, &p] { p.portEdited(txtPort->text()); });
    connect(txtPwd, &QLineEdit::textChanged, this, [&p](const QString &t) { p.passwordEdited(t); });
    connect(txtServerName, &QLineEdit::textChanged, this, [&p](const QString &t) { p.voiceEdited(t); });
    connect(chkSettings, &QCheckBox::clicked, this, [&p](bool on) { p.saveSettingsTicked(on); });
    connect(chkTray, &QCheckBox::clicked, this, [&p](bool on) { p.trayTicked(on); });

    connect(cmdStart, &QPushButton::clicked, this, [&p] { p.startOrStop(); });
    auto status = [&p] { p.askStatus(true); };
    connect(cmdStatus, &QPushButton::clicked, this, status);
    connect(mnuStatus, &QAction::triggered, this, status);
    connect(cmdJunk, &QPushButton::clicked, this, [&p] { p.askStatus(false); });
    auto serverInfo = [&p] { p.askServerInfo(); };
    connect(cmdServerInfo, &QPushButton::clicked, this, serverInfo);
    connect(mnuServerInfo, &QAction::triggered, this, serverInfo);
    connect(cmdSay, &QPushButton::clicked, this, &MainWindow::sayText);
    connect(txtSay, &QLineEdit::returnPressed, this, &MainWindow::sayText);
    connect(cmdQuit, &QPushButton::clicked, this, &QWidget::close);
    connect(mnuExit, &QAction::triggered, this, &QWidget::close);
    connect(cmdKick, &QPushButton::clicked, this, &MainWindow::cmdKick_Click);
    connect(mnuKick, &QAction::triggered, this, &MainWindow::cmdKick_Click);
    connect(cmdKickBan, &QPushButton::clicked, this, &MainWindow::cmdKickBan_Click);
    connect(mnuKickBan, &QAction::triggered, this, &MainWindow::cmdKickBan_Click);
    connect(mnuAnnounce, &QAction::triggered, this, &MainWindow::showAnnounce);
    connect(mnuTolerance, &QAction::triggered, this, &MainWindow::showTolerance);
    connect(mnuSettings, &QAction::triggered, this, &MainWindow::showSettings);
    connect(cmdOther, &QPushButton::clicked, this, &MainWindow::showOther);
    connect(mnuOther, &QAction::triggered, this, &MainWindow::showOther);
    connect(mnuAbout, &QAction::triggered, this, &MainWindow::showAbout);
    connect(mnuHistory, &QAction::triggered, this, &MainWindow::showHistory);
    connect(mnuPlayers, &QAction::triggered, this, &MainWindow::showPlayersWindow);
    connect(mnuChart, &QAction::triggered, this, &MainWindow::showChartWindow);
}

void MainWindow::sayText()
{
    m_presenter->say(txtSay->text());
    txtSay->clear();
}

// The dialogs are modal to the window, made when opened and gone when closed. They open
// without a loop of their own: the checks go on while one is open.
template <class Dialog, class... Parts>
Dialog *MainWindow::openDialog(Parts &&...parts)
{
    auto *dialog = new Dialog(std::forward<Parts>(parts)..., this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// The windows of their own, shown beside the main window while the checks go on: one of each,
// made when first asked for, brought to the front when asked again.
template <class Window, class... Parts>
Window *MainWindow::keptWindow(Parts &&...parts)
{
    auto *window = findChild<Window *>();
    if (!window) {
        window = new Window(std::forward<Parts>(parts)..., this);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return window;
}

void MainWindow::bringUp(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

// Each dialog and window gets only the parts it shows or acts on.
void MainWindow::showAnnounce()
{
    WindowParts &e = *m_parts;
    openDialog<AnnounceDialog>(e.settings, e.listEditing, e.announcer, e.dialogs, [&e] { return e.operation.running(); });
}

void MainWindow::showTolerance()
{
    WindowParts &e = *m_parts;
    openDialog<ToleranceDialog>(
        e.settings, e.dialogs, [&e](int ms) { e.check.setCheckInterval(ms); }, e.listEditing, e.banExpiry);
}

void MainWindow::showSettings()
{
    WindowParts &e = *m_parts;
    openDialog<SettingsDialog>(e.settings, e.serverLog, e.dialogs);
}

void MainWindow::showOther()
{
    WindowParts &e = *m_parts;
    openDialog<OtherCommandDialog>(
        e.console, OtherCommandDialog::Cycle{[&e] { return e.operation.running(); }, [&e] { e.operation.cmdStart_Click(); }});
}

void MainWindow::showAbout() { openDialog<AboutBox>(m_parts->dialogs); }
void MainWindow::showHistory() { openDialog<HistoryWindow>(m_parts->history); }
void MainWindow::showPlayersWindow() { bringUp(keptWindow<PlayersWindow>(m_parts->players, m_parts->bans)); }

void MainWindow::showChartWindow()
{
    auto *chart = keptWindow<ActivityChartWindow>(m_parts->players, m_parts->clock);
    chart->refresh();
    bringUp(chart);
}

void MainWindow::cmdKick_Click()
{
    m_presenter->kickSelected();
}

void MainWindow::cmdKickBan_Click()
{
    m_presenter->kickAndBanSelected();
}

void MainWindow::appendOutput(const QString &piece)
{
    txtOutput->append(piece);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The close is never cancelled; it runs once. While the unload waits (for the replies of a
    // stopped operation) the window stays, and closes when it is over.
    if (!m_closed) {
        m_closed = true;
        m_unloading = unloadThenClose();
    }
    if (!m_unloaded) {
        m_closeWaits = true;
        event->ignore();
        return;
    }
    sysTray->hide();
    event->accept();
}

Task<> MainWindow::unloadThenClose()
{
    if (m_parts)
        co_await m_parts->shutdown.unload();
    m_unloaded = true;
    if (m_closeWaits)
        close();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    applyResizeRule();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        applyResizeRule();
        // A platform that keeps a minimised window exposed would paint every change into it;
        // it is painted whole once it is back.
        setUpdatesEnabled(!isMinimized());
        catchUp();
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    catchUp();
}

// Hidden to the tray: the bar's tick stops at once rather than at its next second.
void MainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    catchUp();
}

void MainWindow::catchUp()
{
    txtOutput->catchUp();
    if (m_presenter)
        m_presenter->catchUp();
}

QSize MainWindow::leastClientSize() const
{
    // The fixed layout whole, with whatever its captions were widened by.
    QSize least(px(dClientWidth), px(dClientHeight));
    for (const QWidget *w : centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w == txtOutput || w == gridPlayers || w->isHidden())
            continue;
        least = least.expandedTo(QSize(w->geometry().right() + 1 + px(45), w->geometry().bottom() + 1 + px(45)));
    }
    return least;
}

void MainWindow::layOut()
{
    // The layout is anchored to the client area as it is, whatever the frame, menu bar and
    // status bar around it take: what the area has beyond the fixed layout goes to the activity
    // box (a third of the height) and the grid (the rest, and the width), and the rows below
    // the grid keep to the bottom edge.
    const QSize client = centralWidget()->size();
    const int dw = std::max(0, client.width() - px(dClientWidth));
    const int dh = std::max(0, client.height() - px(dClientHeight));
    const int dhOutput = dh / 3;
    const int dhGrid = dh - dhOutput;
    txtOutput->setGeometry(px(dTxtOutput.left), px(dTxtOutput.top), px(dTxtOutput.width) + dw,
                           px(dTxtOutput.height) + dhOutput);
    gridPlayers->setGeometry(px(dGrid.left), px(dGrid.top) + dhOutput, px(dGrid.width) + dw, px(dGrid.height) + dhGrid);
    for (QWidget *wdg : {static_cast<QWidget *>(cmdKick), static_cast<QWidget *>(cmdKickBan),
                         static_cast<QWidget *>(txtSay), static_cast<QWidget *>(cmdSay)})
        wdg->move(wdg->x(), px(dKickTop) + dh);
    Line2->move(Line2->x(), px(dLine2Top) + dh);
    for (QWidget *wdg : {static_cast<QWidget *>(pbarCheck), static_cast<QWidget *>(lblResponseTime),
                         static_cast<QWidget *>(cmdQuit), static_cast<QWidget *>(chkTray),
                         static_cast<QWidget *>(chkSettings)})
        wdg->move(wdg->x(), px(dQuitTop) + dh);
}

void MainWindow::applyResizeRule()
{
    const Qt::WindowStates state = QWidget::windowState();
    // Without a tray on the desktop (a bare X server, say) nothing could bring a hidden
    // window back: it is hidden only when its icon is really there.
    const bool trayShown =
        sysTray->isVisible() && (systemTrayAvailable ? systemTrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable());
    if ((state & Qt::WindowMinimized) && m_presenter && m_presenter->minimisesToTray() && trayShown) {
        // Hidden once the state change is through; the tray icon brings it back.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (QWidget::windowState() & Qt::WindowMinimized)
                    hide();
            },
            Qt::QueuedConnection);
    } else if (!(state & Qt::WindowMinimized)) {
        // The setting keeps the outer size, frame included.
        if (m_presenter)
            m_presenter->windowResized(frameGeometry().size());
        layOut();
    }
    // A resize that comes with no change of state must not make the state before the
    // minimise forgotten.
    if (state != m_lastState) {
        m_stateBefore = m_lastState;
        m_lastState = state;
    }
}

void MainWindow::sysTray_Click()
{
    if (isVisible()) {
        // Only Brimvale's own windows count: on some trays Qt's icon is a top-level window too.
        const auto top = QApplication::topLevelWidgets();
        int open = 0;
        for (QWidget *w : top) {
            if (!w->isVisible() || !w->isWindow())
                continue;
            for (QWidget *owner = w; owner; owner = owner->parentWidget())
                if (owner == this) {
                    ++open;
                    break;
                }
        }
        if (open <= 1)
            setWindowState(QWidget::windowState() | Qt::WindowMinimized);
        else if (m_parts)
            m_parts->dialogs.message(QStringLiteral("Please return to the main window before minimizing"));
    } else {
        setWindowState(m_stateBefore & ~Qt::WindowMinimized);
        show();
    }
}

// --- MainView

void MainWindow::showSplash()
{
    m_splash = new SplashWindow();
    m_splash->show();
}

void MainWindow::closeSplash()
{
    // Hidden at once, so it is gone before the main window shows; destroyed once the call is over.
    if (m_splash) {
        m_splash->hide();
        m_splash->deleteLater();
    }
    m_splash.clear();
}

void MainWindow::showMainWindow() { show(); }
void MainWindow::closeMainWindow() { close(); }

double MainWindow::dotsPerInch() const { return screen() ? screen()->logicalDotsPerInchX() : 96.0; }

void MainWindow::restoreWindow(const WindowGeometry &geometry)
{
    Fitting::resizeOuter(this, geometry.outerSize);
    if (geometry.state == 1)
        setWindowState(Qt::WindowMinimized);
    else if (geometry.state == 2)
        setWindowState(Qt::WindowMaximized);
}

int MainWindow::windowState() const
{
    const Qt::WindowStates s = QWidget::windowState();
    if (s & Qt::WindowMinimized)
        return 1;
    if (s & Qt::WindowMaximized)
        return 2;
    return 0;
}

void MainWindow::showConnection(const QString &host, const QString &port, const QString &pwd, const QString &voice)
{
    txtHost->setText(host);
    txtPort->setText(port);
    txtPwd->setText(pwd);
    if (cmbPersona->count() == 0)
        cmbPersona->addItems({QStringLiteral("Clinical"), QStringLiteral("Reserved"), QStringLiteral("Obnoxious")});
    txtServerName->setText(voice);
}

void MainWindow::showSaveSettings(bool on) { chkSettings->setChecked(on); }
void MainWindow::showTrayOnMinimise(bool on) { chkTray->setChecked(on); }

void MainWindow::setTrayActive(bool active)
{
    sysTray->setVisible(active);
}

void MainWindow::showOperationRunning(bool running)
{
    cmdStart->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

void MainWindow::allowOptions(bool allowed)
{
    mnuOptions->menuAction()->setEnabled(allowed);
    mnuOptions->setEnabled(allowed);
}

void MainWindow::setProgressRange(double minimum, double maximum)
{
    pbarCheck->setRange(qRound(minimum * ProgressScale), qRound(maximum * ProgressScale));
}

void MainWindow::setProgressValue(double value)
{
    // A late tick may count past the maximum; the bar then stays full.
    const int shown = qBound(pbarCheck->minimum(), qRound(value * ProgressScale), pbarCheck->maximum());
    pbarCheck->setValue(shown);
}

bool MainWindow::showsProgress() const { return showsPlayers(); }
bool MainWindow::showsPlayers() const { return isVisible() && !isMinimized(); }

void MainWindow::setResponseTime(const QString &text) { lblResponseTime->setText(text); }

void MainWindow::showQueueBusy(bool busy)
{
    m_queueBusy = busy;
    applyControlsEnabled();
}

void MainWindow::allowCommands(bool allowed)
{
    m_commandsOff = !allowed;
    applyControlsEnabled();
}

void MainWindow::applyControlsEnabled()
{
    // The queue's buttons are off while it drains or while a check runs.
    const bool queue = !m_queueBusy && !m_commandsOff;
    for (QWidget *w : {static_cast<QWidget *>(cmdStatus), static_cast<QWidget *>(cmdServerInfo),
                       static_cast<QWidget *>(cmdOther)})
        if (w->isEnabled() != queue)
            w->setEnabled(queue);
    for (QWidget *w : {static_cast<QWidget *>(cmdKick), static_cast<QWidget *>(cmdKickBan),
                       static_cast<QWidget *>(cmdSay), static_cast<QWidget *>(txtSay)})
        if (w->isEnabled() == m_commandsOff)
            w->setEnabled(!m_commandsOff);
    for (QAction *a : {mnuStatus, mnuServerInfo, mnuOther})
        if (a->isEnabled() == m_commandsOff)
            a->setEnabled(!m_commandsOff);
}

void MainWindow::showPlayers(const PlayerGrid &grid)
{
    // The same rows as shown (a check whose rules changed nothing refreshes twice): nothing to
    // redraw or measure, and the admin's selection stays where it is.
    if (!m_columnFit->stale() && gridModel->shows(grid) && grid.leastWidths == m_gridWidths)
        return;
    const bool widthsChanged = grid.leastWidths != m_gridWidths;
    m_gridWidths = grid.leastWidths;
    const int selected = selectedGridRow() - 1;
    const PlayerGridModel::Change change = gridModel->setGrid(grid);
    // Kick never takes a player who may have moved: a selected row whose cells changed lets go.
    if (selected >= 0 && (change.rows.contains(selected) || selected >= gridModel->rowCount()))
        gridPlayers->clearSelection();
    // The logic's widths are the least each column gets; cells and header show whole. Only the
    // columns whose cells changed are measured again.
    QList<bool> columns = change.columns;
    if (widthsChanged || change.header)
        columns.fill(true);
    m_columnFit->fit(grid.leastWidths, columns);
}

int MainWindow::selectedGridRow() const
{
    const QModelIndex current = gridPlayers->currentIndex();
    if (!current.isValid() || !gridPlayers->selectionModel()->isRowSelected(current.row(), {}))
        return -1;
    return current.row() + 1; // row 0 is the header
}

int MainWindow::selectedPlayer() const
{
    const int row = selectedGridRow();
    return row >= 1 ? gridModel->playerAt(row - 1) : -1;
}

void MainWindow::showServerStats(const QString &players, const QString &ping, const QString &ping2, const QString &map)
{
    lblPlayers->setText(players);
    lblPing->setText(ping);
    lblPing2->setText(ping2);
    lblMap->setText(map);
}

void MainWindow::setTrayToolTip(const QString &text)
{
    m_statsToolTip = text;
    showTrayToolTip();
}

void MainWindow::showTrayToolTip()
{
    // The figures of the last good scan, below them what is wrong while it is, and what the
    // busy icon of a check means while it shows.
    QString tip = m_trouble ? m_statsToolTip + QStringLiteral("\r\n") + m_healthText : m_statsToolTip;
    if (m_checking)
        tip += QStringLiteral("\r\nChecking the server...");
    sysTray->setToolTip(tip);
}

QIcon MainWindow::restingTrayIcon() const { return m_trouble ? m_trayTroubleIcon : m_trayIcon; }

void MainWindow::showTrayIcon(const QIcon &icon)
{
    if (sysTray->icon().cacheKey() != icon.cacheKey())
        sysTray->setIcon(icon);
}

void MainWindow::setServerHealth(const QString &text, bool trouble, const QString &lastSeen)
{
    m_healthText = text;
    m_trouble = trouble;
    lblHealth->setText(text);
    lblHealth->setStyleSheet(trouble ? QStringLiteral("color: #b00000; font-weight: bold") : QString());
    if (!m_flashTimer.isActive())
        showTrayIcon(restingTrayIcon());
    showTrayToolTip();
    markStale(lastSeen);
}

void MainWindow::markStale(const QString &seen)
{
    const bool stale = !seen.isEmpty();
    lblStats->setText(stale ? QStringLiteral("Server Stats (") + seen + u')' : QStringLiteral("Server Stats"));
    for (QLabel *l : {lblPlayers, lblMap, lblPing, lblPing2})
        l->setEnabled(!stale);
    gridModel->setStale(seen);
}

void MainWindow::setActionCounts(const QString &text) { lblActions->setText(text); }

void MainWindow::setTrayFlashing(bool on)
{
    if (on != m_checking) {
        m_checking = on;
        showTrayToolTip();
    }
    if (on) {
        m_flashTimer.start();
    } else {
        m_flashTimer.stop();
        m_flashPhase = false;
        showTrayIcon(restingTrayIcon());
    }
}
