#include "SimServer.h"
#include "TestEngine.h"
#include "PostedEvents.h"
#include "UiFixture.h"
#include "ui/HistoryWindow.h"
#include "ui/MainWindow.h"
#include "ui/OutputBox.h"
#include "ui/Pictures.h"
#include "ui/PlayerGridModel.h"
#include "ui/ProgressStrip.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTableWidget>
#include <QStatusBar>
#include <QtTest>

#include "RosterFixture.h"

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEngine> t;
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<SimServer> sim;
    Assembly &e() { return **t; }

    void connectSim()
    {
        sim = std::make_unique<SimServer>();
        QVERIFY2(sim->start(), qPrintable(sim->errorString()));
        QVERIFY(connectToSim(*t, *sim, 0.05));
        w->showConnection(e().settings().Host, e().transport().serverPort(), e().settings().Pwd, e().settings().Voice);
    }
    void rosterInGrid()
    {
        UiFixture::seatAnnAndBob(*t);
        e().status().refreshRoster();
    }
    static QImage image(const QIcon &icon) { return icon.pixmap(16, 16).toImage(); }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        t = std::make_unique<TestEngine>();
        e().lists().loadAll();
        w = std::make_unique<MainWindow>();
        w->attach(e().windowParts());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup()
    {
        w.reset();
        e().setView(nullptr);
        QVERIFY(t->endedWith.isEmpty());
        sim.reset();
        t.reset();
    }

    // A run of reply datagrams moves the caret once, yet the box ends as it did when the caret
    // moved after every datagram: the same text, the caret at the end, the view where the reply
    // left it, with a notice straight after a reply and a bound that cuts the box back.
    void outputAfterAReply()
    {
        TestEngine other;
        MainWindow eachDatagram;
        eachDatagram.attach((*other).windowParts());
        eachDatagram.show();
        QVERIFY(QTest::qWaitForWindowExposed(&eachDatagram));
        const auto echo = [](const QString &cmd) { return QStringLiteral("\r\n12:00:00>") + cmd + QStringLiteral("\r\n==========\r\n"); };
        QString rows;
        for (int i = 0; i < 60; ++i)
            rows += QStringLiteral("%1 player row of a long reply%2\r\n").arg(i).arg(QString(i % 7 * 20, u'.'));
        const QString filler = QString(ActivityOutput::Bound, u'x') + QStringLiteral("\r\n");
        // kind: 0 a notice, 1 an echo, 2 a reply datagram
        const QList<std::pair<int, QString>> pieces{
            {0, rows}, {1, echo(QStringLiteral("status"))}, {2, rows}, {2, rows}, {2, rows},
            {0, QStringLiteral("Changed from [a] to [b] - skipping ping check\r\n")},
            {0, filler}, {1, echo(QStringLiteral("say hi"))}, {2, rows}, {2, rows},
            {0, QStringLiteral("a notice\r\n")}, {1, echo(QStringLiteral("getStatus"))}, {2, rows}, {0, rows}};
        const auto feed = [&](Assembly &engine, bool caretEach) {
            for (const auto &[kind, text] : pieces) {
                if (kind == 0) {
                    engine.output().append(text);
                } else if (kind == 1) {
                    engine.output().appendEcho(text.section(u'>', 1).section(u'\r', 0, 0), text);
                } else {
                    engine.output().appendReply(text);
                    if (caretEach)
                        engine.output().flushCaret();
                }
            }
            QApplication::processEvents();
        };
        // The other window moves its caret after every datagram, as the box once did.
        feed(*other, true);
        feed(e(), false);
        OutputBox *box = w->txtOutput;
        OutputBox *own = eachDatagram.txtOutput;
        QCOMPARE(box->toPlainText(), own->toPlainText());
        QCOMPARE(box->toPlainText(), QString(e().output().text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(box->caretPosition(), own->caretPosition());
        QCOMPARE(box->caretPosition(), box->toPlainText().size() - (rows.size() - rows.count(u'\r')));
        QCOMPARE(box->verticalScrollBar()->value(), own->verticalScrollBar()->value());
        QCOMPARE(box->horizontalScrollBar()->value(), own->horizontalScrollBar()->value());
        QVERIFY(box->verticalScrollBar()->value() > 0);
    }

    // A refresh that shows the same rows (the second of a check whose rules changed nothing)
    // leaves the grid and the admin's selection alone; one that changes the selected row shows
    // it and lets go of the selection, so Kick never takes a player who may have moved.
    void gridRefreshWithTheSameRows()
    {
        rosterInGrid();
        w->gridPlayers->selectRow(1); // Bob
        QCOMPARE(w->selectedGridRow(), 2);
        e().status().refreshRoster();
        QCOMPARE(w->selectedGridRow(), 2);
        // Another player's ping changed: Bob's row is as it was and stays selected.
        e().server().Players[1].Ping = QStringLiteral("123");
        e().status().refreshRoster();
        QCOMPARE(w->gridPlayers->model()->index(0, 2).data().toString(), QStringLiteral("123"));
        QCOMPARE(w->selectedGridRow(), 2);
        e().server().Players[2].Ping = QStringLiteral("321");
        e().status().refreshRoster();
        QCOMPARE(w->gridPlayers->model()->index(1, 2).data().toString(), QStringLiteral("321"));
        QCOMPARE(w->selectedGridRow(), -1);
    }

    // The queue's buttons are off while it drains and every command control while a check
    // runs: a check's own drain leaves them off to the end, and they all come back with it.
    void commandControlsOverACheck()
    {
        const QList<QWidget *> queue{w->cmdStatus, w->cmdServerInfo, w->cmdOther};
        const QList<QWidget *> others{w->cmdKick, w->cmdKickBan, w->cmdSay, w->txtSay};
        const auto enabled = [](const QList<QWidget *> &ws) {
            QList<bool> on;
            for (const QWidget *wdg : ws)
                on << wdg->isEnabled();
            return on;
        };
        const QList<bool> allOn(4, true), allOff(4, false);
        w->showQueueBusy(true); // a drain of its own: an announcement, a say
        QCOMPARE(enabled(queue), allOff.mid(1));
        QCOMPARE(enabled(others), allOn);
        w->showQueueBusy(false);
        QCOMPARE(enabled(queue), allOn.mid(1));
        w->allowCommands(false);
        w->showQueueBusy(true);
        w->showQueueBusy(false); // the check's status request drained, the check goes on
        QCOMPARE(enabled(queue), allOff.mid(1));
        QCOMPARE(enabled(others), allOff);
        QVERIFY(!w->mnuStatus->isEnabled());
        w->allowCommands(true);
        QCOMPARE(enabled(queue), allOn.mid(1));
        QCOMPARE(enabled(others), allOn);
        QVERIFY(w->mnuStatus->isEnabled() && w->mnuServerInfo->isEnabled() && w->mnuOther->isEnabled());
        // A whole check against the server ends with every control on.
        connectSim();
        e().check().timKickcheck_Timer();
        QCOMPARE(e().stats().checks, 1);
        QCOMPARE(enabled(queue), allOn.mid(1));
        QCOMPARE(enabled(others), allOn);
    }

    // Scans merged from the server's replies, in which pings change, a player leaves and
    // another takes his slot, one is renamed: after each the grid shows the roster, cell by
    // cell, also when the window was minimised for some of them and is shown again.
    void gridFollowsMergedScans_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("shown all along") << false;
        QTest::newRow("minimised between") << true;
    }
    void gridFollowsMergedScans()
    {
        QFETCH(bool, minimised);
        connectSim();
        for (int i = 0; i < 8; ++i)
            QCOMPARE(sim->addPlayer(QStringLiteral("Player%1").arg(i), 40 + i), i);
        const auto gridShowsRoster = [&] {
            const ServerState &server = e().server();
            QCOMPARE(w->gridModel->rowCount(), server.PlayerCount);
            for (int r = 0; r < server.PlayerCount; ++r) {
                const PlayerRecord &p = server.Players[size_t(r) + 1];
                const QStringList expected{p.ClientNum, p.Name, p.Ping, p.Score, p.IP, p.Status};
                const QStringList shown{w->gridModel->cellText(r, 0), w->gridModel->cellText(r, 1),
                                        w->gridModel->cellText(r, 2), w->gridModel->cellText(r, 3),
                                        w->gridModel->cellText(r, 4), w->gridModel->cellText(r, 6)};
                QCOMPARE(shown, expected);
                QCOMPARE(w->gridModel->playerAt(r), r + 1);
            }
        };
        // Each step changes the server, then a check reads it.
        const QList<std::function<void()>> steps{
            [] {},
            [&] {
                for (int i = 0; i < 8; i += 2)
                    sim->setPing(i, 90 + i);
            },
            [&] {
                sim->removePlayer(3);
                QCOMPARE(sim->addPlayer(QStringLiteral("Newcomer"), 77), 3);
                sim->setPing(5, 123);
            },
            [&] {
                sim->renamePlayer(6, QStringLiteral("Renamed"));
                sim->setScore(1, 9);
            },
            [&] { sim->removePlayer(7); },
        };
        for (qsizetype i = 0; i < steps.size(); ++i) {
            if (minimised && i == 2) {
                w->setWindowState(Qt::WindowMinimized);
                QVERIFY(runPostedEvents());
            }
            steps.at(i)();
            const int checks = e().stats().checks;
            e().check().timKickcheck_Timer();
            QCOMPARE(e().stats().checks, checks + 1);
            if (minimised && i == 3) {
                w->setWindowState(Qt::WindowNoState);
                QVERIFY(runPostedEvents());
            }
            QVERIFY(runPostedEvents());
            if (!(minimised && i == 2))
                gridShowsRoster();
        }
        QCOMPARE(w->gridModel->rowCount(), 7);
        QCOMPARE(w->gridModel->cellText(3, 1), QStringLiteral("Newcomer"));
        QCOMPARE(w->gridModel->cellText(3, 2), QStringLiteral("77"));
        QCOMPARE(w->gridModel->cellText(5, 2), QStringLiteral("123"));
        QCOMPARE(w->gridModel->cellText(6, 1), QStringLiteral("Renamed"));
    }

    // Minimised, the window is not sent the grid and the stats; shown again it shows the
    // roster as it is then.
    void gridBroughtUpToDateWhenShownAgain()
    {
        rosterInGrid();
        w->setWindowState(Qt::WindowMinimized);
        QVERIFY(runPostedEvents());
        e().server().Players[2].Ping = QStringLiteral("321");
        e().status().refreshRoster();
        w->setWindowState(Qt::WindowNoState);
        QVERIFY(runPostedEvents());
        QTRY_COMPARE(w->gridPlayers->model()->index(1, 2).data().toString(), QStringLiteral("321"));
        QVERIFY(w->lblPing->text().contains(QStringLiteral("321")));
    }

    // After scans in which players join, leave, are renamed and change pings, the grid shows
    // what a grid built afresh from the last roster shows, and the screen shows the grid as it
    // paints afresh: shown all along, and minimised for some of the scans and shown again.
    void gridAsBuiltAfreshAfterScans_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("shown all along") << false;
        QTest::newRow("minimised between") << true;
    }
    void gridAsBuiltAfreshAfterScans()
    {
        QFETCH(bool, minimised);
        w->resize(w->width(), w->height() + 200);
        const auto player = [&](int slot, const QString &name, int ping) {
            PlayerRecord p = RosterFixture::player(*t, QString::number(slot), name, QStringLiteral("10.0.0.%1").arg(slot));
            p.Ping = QString::number(ping);
            return p;
        };
        QList<QList<PlayerRecord>> scans;
        QList<PlayerRecord> roster;
        for (int i = 0; i < 30; ++i)
            roster << player(i, QStringLiteral("Player%1").arg(i), 40 + i);
        scans << roster;
        for (PlayerRecord &p : roster)
            p.Ping = QString::number(p.Ping.toInt() + 7);
        scans << roster;
        roster.removeAt(12);
        roster.removeAt(5);
        roster.removeAt(0);
        roster << player(40, QStringLiteral("Newcomer"), 60) << player(41, QStringLiteral("A much longer name than any"), 70);
        scans << roster;
        roster[3].Name = QStringLiteral("Renamed");
        roster[7].Ping = QStringLiteral("999");
        roster[9].Status = QStringLiteral("Kicked (high ping)");
        roster.removeLast();
        scans << roster;
        // The pings alone, the last scan of all: only the changed cells tell the view.
        for (PlayerRecord &p : roster)
            p.Ping = QString::number(p.Ping.toInt() % 300 + 3);
        scans << roster;
        for (qsizetype i = 0; i < scans.size(); ++i) {
            if (minimised && i == 1) {
                w->setWindowState(Qt::WindowMinimized);
                QVERIFY(runPostedEvents());
            }
            RosterFixture::setRoster(*t, scans.at(i));
            e().status().refreshRoster(true);
            QVERIFY(runPostedEvents());
        }
        if (minimised) {
            w->setWindowState(Qt::WindowNoState);
            QVERIFY(runPostedEvents());
        }
        const PlayerGrid grid = e().presenter().playerGrid();
        QCOMPARE(w->gridModel->rowCount(), int(grid.rows.size()));
        for (int r = 0; r < grid.rows.size(); ++r) {
            QCOMPARE(w->gridModel->playerAt(r), grid.rows.at(r).player);
            for (int c = 0; c < PlayerRow::Columns; ++c)
                QCOMPARE(w->gridModel->cellText(r, c), grid.rows.at(r).cell(c));
        }
        QWidget *cells = w->gridPlayers->viewport();
        const auto onScreen = [&] {
            return w->screen()->grabWindow(w->winId()).toImage().copy(QRect(cells->mapTo(w.get(), QPoint()), cells->size()));
        };
        QTRY_COMPARE(onScreen(), cells->grab().toImage().convertToFormat(onScreen().format()));

        // A window that never saw the scans, shown the last roster.
        MainWindow fresh;
        fresh.attach(e().windowParts());
        fresh.resize(w->size());
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        e().status().refreshRoster();
        QVERIFY(runPostedEvents());
        for (int c = 0; c < PlayerRow::Columns; ++c)
            QCOMPARE(w->gridPlayers->columnWidth(c), fresh.gridPlayers->columnWidth(c));
        QCOMPARE(cells->grab().toImage(), fresh.gridPlayers->viewport()->grab().toImage());
        e().setView(w.get());
    }

    void menusWithTheirAccessKeys()
    {
        QStringList menus;
        for (QAction *menu : w->menuBar()->actions()) {
            QStringList entries;
            for (QAction *entry : menu->menu()->actions())
                entries << entry->text();
            menus << menu->text() + u':' + entries.join(u'|');
        }
        QCOMPARE(menus, (QStringList{
                            QStringLiteral("&File:Exit"),
                            QStringLiteral("&Options:Announcement|Tolerances|Settings"),
                            QStringLiteral("&Commands:Status|Server Info|Other....|Kick|Kick & Ban||History...|Players...|Server's Day..."),
                            QStringLiteral("&Help:About"),
                        }));
        QCOMPARE(w->windowTitle(), QStringLiteral("Quillon's Brimvale"));
    }

    // The password and the voice are taken as typed; the address and the port, which change
    // the live link, when their edit is finished (Enter, or the focus leaving the box).
    void connectionBoxesBound()
    {
        w->txtPwd->clear();
        QTest::keyClicks(w->txtPwd, QStringLiteral("se cret"));
        QCOMPARE(e().settings().Pwd, QStringLiteral("se cret"));
        QCOMPARE(w->txtPwd->displayText(), QStringLiteral("*******"));
        w->txtServerName->clear();
        QTest::keyClicks(w->txtServerName, QStringLiteral("[Admin]"));
        QCOMPARE(e().settings().Voice, QStringLiteral("[Admin]"));

        const QString host = e().settings().Host;
        w->txtHost->setFocus();
        w->txtHost->selectAll();
        QTest::keyClicks(w->txtHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(e().settings().Host, host);
        QVERIFY(t->hostLookup.asked.isEmpty());
        QTest::keyClick(w->txtHost, Qt::Key_Return);
        QCOMPARE(e().settings().Host, QStringLiteral("127.0.0.1"));
        // A stray letter after it and the focus moving on: not an address, nothing changes.
        QTest::keyClicks(w->txtHost, QStringLiteral("h"));
        w->txtPort->setFocus();
        QTRY_VERIFY(w->txtPort->hasFocus());
        QCOMPARE(e().settings().Host, QStringLiteral("127.0.0.1"));
        QVERIFY(e().output().text().contains(QStringLiteral("Not a server address or host name: \"127.0.0.1h\"")));

        w->txtPort->selectAll();
        QTest::keyClicks(w->txtPort, QStringLiteral("12300"));
        QCOMPARE(e().settings().Port, 12203);
        w->gridPlayers->setFocus(); // leaving the box finishes the edit
        QTRY_COMPARE(e().settings().Port, 12300);
        QCOMPARE(e().transport().serverPort(), QStringLiteral("12300"));
    }

    // The window opens with the focus on the grid, and the keys an admin might press by
    // mistake (a letter, Alt and a menu's letter) change nothing of the connection.
    void strayKeysChangeNothing()
    {
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->gridPlayers));
        w->showConnection(e().settings().Host, e().transport().serverPort(), e().settings().Pwd, e().settings().Voice);
        const QString host = e().settings().Host;
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("h1"));
        QTest::keyClick(w.get(), Qt::Key_H, Qt::AltModifier);
        QTRY_VERIFY(w->mnuHelp->isVisible());
        QTest::keyClick(w->mnuHelp, Qt::Key_Escape);
        QTRY_VERIFY(!w->mnuHelp->isVisible());
        QCOMPARE(e().settings().Host, host);
        QCOMPARE(w->txtHost->text(), host);
        QCOMPARE(e().settings().Port, 12203);
        QVERIFY(t->hostLookup.asked.isEmpty());
    }

    // The room a larger window gives goes to the activity box (a third of the height) and the
    // grid; the rows below the grid keep to the bottom edge and the top stays. A window is never
    // made smaller than its layout: the rows below the grid stay in sight.
    void resizeRule()
    {
        // From the size the window opens at by default.
        w->restoreWindow({QSize(w->px(9240), w->px(7860)), 0});
        QTRY_COMPARE(w->frameGeometry().size(), QSize(w->px(9240), w->px(7860)));
        const QSize inner = w->size();
        const QRect frame = w->Frame1->geometry();
        const QRect start = w->cmdStart->geometry();
        const QSize output = w->txtOutput->size();
        const QRect grid = w->gridPlayers->geometry();
        const int kickTop = w->cmdKick->y();
        const int lineTop = w->Line2->y();
        const int quitTop = w->cmdQuit->y();

        const int more = w->px(600);
        w->resize(inner + QSize(more, more));
        QTRY_COMPARE(w->height(), inner.height() + more);
        QCOMPARE(e().settings().WinWidth, 9240 + 600);
        QCOMPARE(e().settings().WinHeight, 7860 + 600);
        QCOMPARE(w->txtOutput->size(), output + QSize(more, more / 3));
        QCOMPARE(w->gridPlayers->geometry(), grid.adjusted(0, more / 3, more, more));
        for (QWidget *row : {static_cast<QWidget *>(w->cmdKick), static_cast<QWidget *>(w->cmdKickBan),
                             static_cast<QWidget *>(w->txtSay), static_cast<QWidget *>(w->cmdSay)})
            QCOMPARE(row->y(), kickTop + more);
        QCOMPARE(w->Line2->y(), lineTop + more);
        for (QWidget *row : {static_cast<QWidget *>(w->pbarCheck), static_cast<QWidget *>(w->lblResponseTime),
                             static_cast<QWidget *>(w->cmdQuit), static_cast<QWidget *>(w->chkTray),
                             static_cast<QWidget *>(w->chkSettings)})
            QCOMPARE(row->y(), quitTop + more);
        // The top stays where it is.
        QCOMPARE(w->Frame1->geometry(), frame);
        QCOMPARE(w->cmdStart->geometry(), start);
        QCOMPARE(w->txtOutput->y(), w->px(1395));

        // Asked to be far smaller, the window keeps what its layout needs.
        w->resize(w->px(3000), w->px(2000));
        QTRY_COMPARE(w->centralWidget()->size(), w->centralWidget()->minimumSize());
        QVERIFY(w->cmdQuit->geometry().bottom() < w->centralWidget()->height());
        QVERIFY(w->cmdQuit->geometry().right() < w->centralWidget()->width());
        QCOMPARE(w->txtOutput->y(), w->px(1395));
        QVERIFY(w->txtOutput->width() >= w->px(9075));
        QVERIFY(w->gridPlayers->height() >= w->px(2835));
        QCOMPARE(e().settings().WinHeight, w->twips(w->frameGeometry().height()));
    }

    // The stored size is the outer one, frame included: a window restored before it is shown,
    // as at start-up, opens at that size, stores it back unchanged, and its bottom row sits on
    // its bottom edge with no empty band under it.
    void opensAtItsOuterSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("default") << 9240 << 7860;
        QTest::newRow("taken over, larger") << 10500 << 9000;
    }
    void opensAtItsOuterSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        w.reset();
        w = std::make_unique<MainWindow>();
        w->attach(e().windowParts());
        w->restoreWindow({QSize(w->px(width), w->px(height)), 0});
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_COMPARE(w->frameGeometry().size(), QSize(w->px(width), w->px(height)));
        QCOMPARE(e().settings().WinWidth, width);
        QCOMPARE(e().settings().WinHeight, height);
        const QWidget *client = w->centralWidget();
        int lowest = 0;
        for (QWidget *row : {static_cast<QWidget *>(w->cmdQuit), static_cast<QWidget *>(w->chkSettings),
                             static_cast<QWidget *>(w->pbarCheck)})
            lowest = std::max(lowest, row->geometry().bottom() + 1);
        QVERIFY2(lowest <= client->height() && client->height() - lowest <= w->px(150),
                 qPrintable(QStringLiteral("bottom row ends at %1 of %2").arg(lowest).arg(client->height())));
        const int right = w->gridPlayers->geometry().right() + 1;
        QVERIFY2(right <= client->width() && client->width() - right <= w->px(150),
                 qPrintable(QStringLiteral("grid ends at %1 of %2").arg(right).arg(client->width())));
    }

    void kickWithoutAPlayerRow_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("players");
        QTest::addColumn<QString>("message");
        const QString kick = QStringLiteral("Please specify a player to kick");
        const QString kickBan = QStringLiteral("Please specify a player to kick & ban");
        QTest::newRow("Kick, empty roster") << "cmdKick" << false << kick;
        QTest::newRow("Kick, no row selected") << "cmdKick" << true << kick;
        QTest::newRow("Kick menu, no row selected") << "mnuKick" << true << kick;
        QTest::newRow("Kick and Ban, empty roster") << "cmdKickBan" << false << kickBan;
        QTest::newRow("Kick and Ban, no row selected") << "cmdKickBan" << true << kickBan;
        QTest::newRow("Kick & Ban menu, no row selected") << "mnuKickBan" << true << kickBan;
    }
    void kickWithoutAPlayerRow()
    {
        QFETCH(QString, control);
        QFETCH(bool, players);
        QFETCH(QString, message);
        connectSim();
        if (players)
            rosterInGrid();
        w->gridPlayers->clearSelection();
        if (control == "cmdKick")
            QTest::mouseClick(w->cmdKick, Qt::LeftButton);
        else if (control == "cmdKickBan")
            QTest::mouseClick(w->cmdKickBan, Qt::LeftButton);
        else if (control == "mnuKick")
            w->mnuKick->trigger();
        else
            w->mnuKickBan->trigger();
        QCOMPARE(t->dialogs.messages, QStringList{message});
        QVERIFY(!sim->waitForCommands(1, 200));
        QVERIFY(e().lists().BannedNames.isEmpty());
    }

    void kickAndKickAndBanTheSelectedPlayer_data()
    {
        QTest::addColumn<bool>("ban");
        QTest::newRow("Kick") << false;
        QTest::newRow("Kick and Ban") << true;
    }
    void kickAndKickAndBanTheSelectedPlayer()
    {
        QFETCH(bool, ban);
        connectSim();
        e().settings().Ban = false; // the grid's Kick and Ban bans all the same
        e().settings().SaveLog = true;
        e().serverLog().OpenServerLog();
        rosterInGrid();
        w->gridPlayers->selectRow(1); // Bob
        QTest::mouseClick(ban ? w->cmdKickBan : w->cmdKick, Qt::LeftButton);
        QVERIFY(t->dialogs.messages.isEmpty());
        QCOMPARE(sim->commands(),
                 (QStringList{QStringLiteral("say [Brimvale]: Kicked Bob for [reason unspecified - admin initiated kick]."),
                              QStringLiteral("clientkick 3")}));
        QCOMPARE(e().lists().BannedNames, ban ? QStringList{QStringLiteral("Bob")} : QStringList{});
        QCOMPARE(e().lists().BannedIPs, ban ? QStringList{QStringLiteral("10.0.0.3")} : QStringList{});
        QCOMPARE(t->readWorkFile(QStringLiteral("ReasonBanned.txt")).endsWith(QStringLiteral(" [admin initiated kick]")),
                 ban);
    }

    void say_data()
    {
        QTest::addColumn<bool>("enter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("button, blanks trimmed") << false << "  hello there  " << "say hello there";
        QTest::newRow("Enter") << true << "gg" << "say gg";
        QTest::newRow("spaces only") << true << "   " << "say ";
    }
    void say()
    {
        QFETCH(bool, enter);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        connectSim();
        QTest::keyClicks(w->txtSay, typed);
        if (enter)
            QTest::keyClick(w->txtSay, Qt::Key_Return);
        else
            QTest::mouseClick(w->cmdSay, Qt::LeftButton);
        QVERIFY(sim->waitForCommands(1));
        QCOMPARE(sim->commands(), QStringList{sent});
        QCOMPARE(w->txtSay->text(), QString());
    }

    void serverInfo()
    {
        connectSim();
        QTest::mouseClick(w->cmdServerInfo, Qt::LeftButton);
        w->mnuServerInfo->trigger();
        QVERIFY(sim->waitForCommands(2));
        QCOMPARE(sim->commands(), (QStringList{QStringLiteral("serverinfo"), QStringLiteral("serverinfo")}));
    }

    void optionsMenuOffWhileRunning()
    {
        connectSim();
        e().check().setCheckInterval(20000); // as the load sets it
        QVERIFY(w->mnuOptions->menuAction()->isEnabled());
        QTest::mouseClick(w->cmdStart, Qt::LeftButton);
        QVERIFY(e().operation().running());
        QCOMPARE(w->cmdStart->text(), QStringLiteral("Stop"));
        QVERIFY(!w->mnuOptions->menuAction()->isEnabled());
        QCOMPARE(w->pbarCheck->maximum(), 20 * 10); // tenths of the 20-second interval
        QTest::mouseClick(w->cmdStart, Qt::LeftButton);
        QVERIFY(!e().operation().running());
        QCOMPARE(w->cmdStart->text(), QStringLiteral("Start"));
        QVERIFY(w->mnuOptions->menuAction()->isEnabled());
    }

    void dialogsOpenModally_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("title");
        QTest::newRow("Announcement") << "mnuAnnounce" << "Vorn - Announcement";
        QTest::newRow("Tolerances") << "mnuTolerance" << "Vorn - Tolerances";
        QTest::newRow("Settings") << "mnuSettings" << "Settings";
        QTest::newRow("Other button") << "cmdOther" << "Other Command";
        QTest::newRow("Other menu") << "mnuOther" << "Other Command";
        QTest::newRow("About") << "mnuAbout" << "About " + QCoreApplication::applicationName();
    }
    void dialogsOpenModally()
    {
        QFETCH(QString, control);
        QFETCH(QString, title);
        QString shown;
        bool modal = false;
        QAction *action = control == "mnuAnnounce" ? w->mnuAnnounce
            : control == "mnuTolerance"             ? w->mnuTolerance
            : control == "mnuSettings"              ? w->mnuSettings
            : control == "mnuOther"                 ? w->mnuOther
            : control == "mnuAbout"                 ? w->mnuAbout
                                                    : nullptr;
        const bool opened = UiFixture::withModal(
            [&] {
                if (action)
                    action->trigger();
                else
                    QTest::mouseClick(w->cmdOther, Qt::LeftButton);
            },
            [&](QDialog *dialog) {
                shown = dialog->windowTitle();
                modal = dialog->isModal();
            });
        QVERIFY(opened);
        QCOMPARE(shown, title);
        QVERIFY(modal);
        // Gone once closed.
        QTRY_VERIFY(w->findChildren<QDialog *>().isEmpty());
    }

    void minimisedToTheTrayAndBack()
    {
        w->systemTrayAvailable = [] { return true; };
        e().presenter().trayTicked(true);
        w->setWindowState(Qt::WindowMaximized);
        QTRY_VERIFY(w->isMaximized());
        w->sysTray_Click();
        QTRY_VERIFY(!w->isVisible());
        w->sysTray_Click();
        QVERIFY(w->isVisible());
        QVERIFY(w->isMaximized());
        QVERIFY(!w->isMinimized());
        QVERIFY(t->dialogs.messages.isEmpty());
    }

    // The bar's tick runs only while the window is shown: minimised, then hidden to the tray,
    // it stops at once, and back the bar shows the seconds since the count began.
    void progressTickOnlyWhileShown()
    {
        w->systemTrayAvailable = [] { return true; };
        e().presenter().trayTicked(true);
        e().check().setCheckInterval(20000);
        e().check().start();
        const QTimer &tick = e().presenter().progressTimer();
        QVERIFY(tick.isActive());
        QCOMPARE(w->pbarCheck->value(), 0);
        w->setWindowState(Qt::WindowMinimized);
        QVERIFY(!tick.isActive());
        QTRY_VERIFY(!w->isVisible()); // hidden to the tray
        QVERIFY(!tick.isActive());
        t->clock.advanceSecs(6);
        w->sysTray_Click();
        QVERIFY(w->isVisible());
        QVERIFY(tick.isActive());
        QCOMPARE(w->pbarCheck->value(), 6 * 10); // tenths of a second
        e().check().stop();
        QVERIFY(!tick.isActive());
        QCOMPARE(w->pbarCheck->value(), 0);
    }

    void minimisedWithoutTheTrayStaysShown_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("desktopTray");
        QTest::newRow("Minimize to Tray unticked") << false << true;
        QTest::newRow("no system tray on the desktop") << true << false;
    }
    void minimisedWithoutTheTrayStaysShown()
    {
        QFETCH(bool, ticked);
        QFETCH(bool, desktopTray);
        w->systemTrayAvailable = desktopTray ? +[] { return true; } : +[] { return false; };
        e().presenter().trayTicked(ticked);
        QCOMPARE(w->sysTray->isVisible(), ticked);
        w->setWindowState(Qt::WindowMinimized);
        QVERIFY(runPostedEvents());
        QVERIFY(w->isVisible());
    }

    void trayClickCountsOnlyBrimvalesWindows()
    {
        w->systemTrayAvailable = [] { return true; };
        e().presenter().trayTicked(true);
        // What an XEmbed tray makes of Qt's icon: a top-level window Brimvale does not own.
        QWidget trayWindow(nullptr, Qt::Window | Qt::FramelessWindowHint);
        trayWindow.show();
        w->sysTray_Click();
        QVERIFY(t->dialogs.messages.isEmpty());
        QTRY_VERIFY(!w->isVisible());
    }

    void trayClickWhileADialogIsOpen()
    {
        w->systemTrayAvailable = [] { return true; };
        e().presenter().trayTicked(true);
        QDialog other(w.get());
        other.show();
        w->sysTray_Click();
        QCOMPARE(t->dialogs.messages,
                 QStringList{QStringLiteral("Please return to the main window before minimizing")});
        QVERIFY(runPostedEvents());
        QVERIFY(w->isVisible());
        QVERIFY(!w->isMinimized());
    }

    void trayFlashes()
    {
        const QImage normal = image(Pictures::trayIcon());
        QCOMPARE(image(w->sysTray->icon()), normal);
        w->setTrayFlashing(true);
        QTRY_VERIFY_WITH_TIMEOUT(image(w->sysTray->icon()) != normal, 2000);
        w->setTrayFlashing(false);
        QCOMPARE(image(w->sysTray->icon()), normal);
    }

    // The server's health where it is seen at a glance: the status bar, the tray's tooltip and icon.
    void healthAtAGlance()
    {
        connectSim();
        QVERIFY(sim->addPlayer(QStringLiteral("Bob")) >= 0);
        e().settings().StatusInterval = 1;
        const QImage normal = image(Pictures::trayIcon());
        const QImage trouble = image(Pictures::trayTroubleIcon());
        QVERIFY(normal != trouble);
        const QString stats = QStringLiteral("Players:1/1\r\nMap:dm/mohdm1\r\nChecks:1\r\nKicks:0\r\nBans:0");

        t->clock.setTime(QTime(19, 20, 0));
        e().check().timKickcheck_Timer();
        QCOMPARE(w->lblHealth->text(), QStringLiteral("Server: answering"));
        QCOMPARE(w->sysTray->toolTip(), stats);
        QCOMPARE(image(w->sysTray->icon()), normal);

        // The grid and the stats are current: not greyed.
        const QModelIndex bob = w->gridModel->index(0, 1);
        QCOMPARE(bob.data().toString(), QStringLiteral("Bob"));
        QVERIFY(!bob.data(Qt::ForegroundRole).isValid());
        QCOMPARE(w->lblStats->text(), QStringLiteral("Server Stats"));
        QVERIFY(w->lblPlayers->isEnabled());

        QVERIFY(sim->setSilent(true));
        t->clock.setTime(QTime(19, 21, 0));
        for (int i = 0; i < 3; ++i)
            e().check().timKickcheck_Timer();
        const QString silent = QStringLiteral("Server: not answering since 19:21");
        QCOMPARE(w->lblHealth->text(), silent);
        QCOMPARE(w->sysTray->toolTip(), stats + QStringLiteral("\r\n") + silent);
        QCOMPARE(image(w->sysTray->icon()), trouble);
        // The last players seen stay, greyed and dated by the last check that read them.
        QCOMPARE(bob.data().toString(), QStringLiteral("Bob"));
        QCOMPARE(bob.data(Qt::ForegroundRole).value<QBrush>(), w->palette().brush(QPalette::Disabled, QPalette::Text));
        QCOMPARE(bob.data(Qt::ToolTipRole).toString(), QStringLiteral("last seen 19:20"));
        QCOMPARE(w->lblStats->text(), QStringLiteral("Server Stats (last seen 19:20)"));
        for (QLabel *stat : {w->lblPlayers, w->lblMap, w->lblPing, w->lblPing2})
            QVERIFY(!stat->isEnabled());
        // The busy icon of a check says what it means, and the flashing keeps coming back to
        // the trouble icon.
        w->setTrayFlashing(true);
        QCOMPARE(w->sysTray->toolTip(), stats + QStringLiteral("\r\n") + silent + QStringLiteral("\r\nChecking the server..."));
        w->setTrayFlashing(false);
        QCOMPARE(w->sysTray->toolTip(), stats + QStringLiteral("\r\n") + silent);
        QCOMPARE(image(w->sysTray->icon()), trouble);

        QVERIFY(sim->setSilent(false));
        e().check().timKickcheck_Timer();
        QCOMPARE(w->lblHealth->text(), QStringLiteral("Server: answering"));
        QVERIFY(!bob.data(Qt::ForegroundRole).isValid());
        QCOMPARE(w->lblStats->text(), QStringLiteral("Server Stats"));
        QVERIFY(w->lblPlayers->isEnabled());
        QCOMPARE(w->sysTray->toolTip(), QString(stats).replace(QStringLiteral("Checks:1"), QStringLiteral("Checks:5")));
        QCOMPARE(image(w->sysTray->icon()), normal);
        // At the stored default size the status bar takes nothing from the controls' area.
        w->resize(w->px(9240), w->px(7860));
        QTRY_COMPARE(w->height(), w->px(7860));
        QVERIFY(w->statusBar()->isVisible());
        QVERIFY(w->cmdQuit->geometry().bottom() < w->centralWidget()->height());
    }

    void historyWindowNewestFirst()
    {
        History &h = e().history();
        const auto kick = [&](const QString &slot, const QString &name, const QString &ip, const QString &reason) {
            h.record(History::Kick, slot, name, ip, reason);
        };
        kick(QStringLiteral("1"), QStringLiteral("Ann"), QStringLiteral("10.0.0.1"), QStringLiteral("high ping"));
        h.record(History::Ban, QStringLiteral("1"), QStringLiteral("Ann"), QStringLiteral("10.0.0.1"),
                 QStringLiteral("high ping"));
        kick(QStringLiteral("2"), QStringLiteral("Bob"), QStringLiteral("10.0.0.2"), QStringLiteral("banned name"));
        QCOMPARE(w->lblActions->text(), QStringLiteral("Since start: 2 kicked, 1 banned"));
        const auto column = [](QTableWidget *grid, int c) {
            QStringList cells;
            for (int r = 0; r < grid->rowCount(); ++r)
                cells << grid->item(r, c)->text();
            return cells;
        };
        QVERIFY(UiFixture::withModal([&] { w->mnuHistory->trigger(); }, [&](QDialog *dialog) {
            auto *hw = qobject_cast<HistoryWindow *>(dialog);
            QVERIFY(hw);
            QCOMPARE(column(hw->gridHistory, 2), (QStringList{"kick", "ban", "kick"}));
            QCOMPARE(column(hw->gridHistory, 4), (QStringList{"Bob", "Ann", "Ann"}));
            QCOMPARE(hw->lblCounts->text(),
                     QStringLiteral("Since start: 2 kicked (banned name 1, high ping 1), 1 banned"));
            UiFixture::retype(hw->txtFilter, QStringLiteral("0.0.1"));
            // Filtered, the rows still fill the width (no empty strip of header beside them),
            // and each row is one line of text high.
            QTableWidget *grid = hw->gridHistory;
            int width = 0;
            for (int c = 0; c < grid->columnCount(); ++c)
                width += grid->columnWidth(c);
            QCOMPARE(width, grid->viewport()->width());
            const int line = grid->fontMetrics().height();
            for (int r = 0; r < grid->rowCount(); ++r)
                QVERIFY2(grid->rowHeight(r) >= line && grid->rowHeight(r) < line * 3 / 2,
                         qPrintable(QStringLiteral("%1 px for a line of %2").arg(grid->rowHeight(r)).arg(line)));
            QCOMPARE(column(hw->gridHistory, 4), (QStringList{"Ann", "Ann"}));
            UiFixture::retype(hw->txtFilter, QStringLiteral("bo"));
            QCOMPARE(column(hw->gridHistory, 4), QStringList{"Bob"});
            // What happens while the window is open comes in at the top.
            kick(QStringLiteral("3"), QStringLiteral("Bobby"), QStringLiteral("10.0.0.3"), QStringLiteral("high ping"));
            QCOMPARE(column(hw->gridHistory, 4), (QStringList{"Bobby", "Bob"}));
            QCOMPARE(column(hw->gridHistory, 3), (QStringList{"3", "2"}));
        }));
    }

    void quitAndExitCloseAndStore_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::newRow("Quit") << false;
        QTest::newRow("Exit") << true;
    }
    void quitAndExitCloseAndStore()
    {
        QFETCH(bool, menu);
        w->chkSettings->click();
        if (!w->chkSettings->isChecked())
            w->chkSettings->click();
        QVERIFY(e().settingsLife().chkSettings);
        w->txtServerName->clear();
        QTest::keyClicks(w->txtServerName, QStringLiteral("[Admin]"));
        // A size other than the default, so that the stored one can only come from the window.
        w->restoreWindow({QSize(w->px(9240 + 600), w->px(7860 + 300)), 0});
        QTRY_COMPARE(w->frameGeometry().size(), QSize(w->px(9240 + 600), w->px(7860 + 300)));
        if (menu)
            w->mnuExit->trigger();
        else
            QTest::mouseClick(w->cmdQuit, Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QVERIFY(e().closing());
        const Settings stored = e().store().read(QStringLiteral("brimvale12"));
        QCOMPARE(stored.Voice, QStringLiteral("[Admin]"));
        QCOMPARE(stored.WinWidth, 9240 + 600);
        QCOMPARE(stored.WinHeight, 7860 + 300);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
