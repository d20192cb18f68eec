/*
 * Fills the program's windows with long contents, shows them and measures whether their texts,
 * cells and controls fit. Each data row gets a fresh engine from init(), and the tests of the main
 * window build it through mainInUse(), which also sets the roster and figures that later checks
 * read back. Most checks collect the misfits as lines of text and compare the list with an empty
 * one, so a failure names what was cut. The last test needs no engine data: it measures tab
 * positions in the help list.
 */
#include "TestEngine.h"
#include "TextFit.h"
#include "UiFixture.h"
#include "link/ServerHealth.h"
#include "state/StatusFile.h"
#include "ui/AboutBox.h"
#include "ui/ActivityChartWindow.h"
#include "ui/PlayersWindow.h"
#include "ui/AnnounceDialog.h"
#include "ui/FileEditorDialog.h"
#include "ui/GameCodesWindow.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/OtherCommandDialog.h"
#include "ui/SettingsDialog.h"
#include "ui/SplashWindow.h"
#include "ui/ToleranceDialog.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

// Run by CTest at the normal scale and again with QT_SCALE_FACTOR=1.5.
class TestTextFit : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEngine> t;
    std::unique_ptr<MainWindow> main;
    // Dereferences the pointer and then the TestEngine itself, so it may be called only between
    // init() and the end of cleanup().
    Assembly &e() { return **t; }

    // Read just for the log line in initTestCase(); Qt applies the variable by itself.
    static QString scale() { return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")); }

    // The main window as it looks in use: a full grid, the labels refreshed, operation on.
    void mainInUse(const QString &longName = QStringLiteral("=[101st]= Sgt. Stone (Medic) #1"))
    {
        main = std::make_unique<MainWindow>();
        main->attach(e().windowParts());
        // The stored width and height are twips, which px() turns into pixels before the window is
        // sized.
        main->restoreWindow({QSize(main->px(e().settings().WinWidth), main->px(e().settings().WinHeight)), 0});
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QList<PlayerRecord> players;
        const QStringList names{QStringLiteral("Sgt. Stone"), longName, QStringLiteral("Pvt. Miller"), QStringLiteral("LaggyLarry")};
        // The four rows get the numbers 10 to 13 and addresses ending in 250 to 253, so they stay
        // distinct while each address has the full 15 characters.
        for (int i = 0; i < names.size(); ++i) {
            PlayerRecord p = UiFixture::player(*t, QString::number(i + 10), names.at(i),
                                               QStringLiteral("255.255.255.%1").arg(250 + i));
            p.Ping = QStringLiteral("999");
            p.Score = QStringLiteral("-12");
            // Makes column 7 read "3/3", which gridColumnsHoldTheirCells() checks.
            p.PingStrikes = 3;
            players << p;
        }
        // Only the last row, index 3, is marked; gridColumnsHoldTheirCells() looks for this word
        // at row 3, column 6.
        players.last().Status = QStringLiteral("Kicked");
        UiFixture::setRoster(*t, players);
        e().stats().map = QStringLiteral("obj/obj_team2");
        e().stats().players = 32;
        e().stats().totalplayers = 1234;
        e().stats().totalmaps = 123;
        // Has to follow the roster and the figures above, so that what the window shows comes from
        // them.
        e().status().refreshRoster();
        main->showOperationRunning(true);
        main->setResponseTime(QStringLiteral("9999 ms"));
    }

private slots:
    void initTestCase()
    {
        // Tests here close their windows one after another. With Qt's default, closing the last
        // one would ask the application to quit and could end the event loop of a later dialog.
        QApplication::setQuitOnLastWindowClosed(false);
        qInfo("scale %s, font %s", qPrintable(scale()), qPrintable(QApplication::font().toString()));
    }
    void init()
    {
        // Runs before each data row, so settings one row changes, such as Ban for the tolerances,
        // do not reach the next.
        t = std::make_unique<TestEngine>();
        e().lists().loadAll();
    }
    void cleanup()
    {
        // The window goes first, while the engine it is attached to still exists; then the engine
        // forgets its view, and only then is it destroyed. Rows that never built a main window
        // pass through too, as resetting an empty pointer does nothing.
        main.reset();
        e().setView(nullptr);
        t.reset();
    }

    // Each name selects a branch in everyTextShowsWhole(). A new name needs a branch there as
    // well: the problem list starts empty, so a name that matches none would pass unmeasured.
    void everyTextShowsWhole_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *name : {"main", "main, server not answering", "tolerances", "settings", "announcement", "other command", "file editor",
                                 "game codes", "about", "message", "players", "chart"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyTextShowsWhole()
    {
        QFETCH(QString, window);
        QStringList problems;
        // Replaces the list rather than adding to it, so a second look is taken only after an
        // empty first one.
        const auto look = [&](QWidget *shown) { problems = TextFit::problems(shown); };
        // exec() blocks until the dialog closes, so the measuring is handed over as a second
        // function that runs while the dialog is open.
        const auto modal = [&](QDialog &dialog) {
            QVERIFY(UiFixture::withModal([&] { dialog.exec(); }, [&](QDialog *d) { look(d); }));
        };
        if (window == "main") {
            mainInUse();
            look(main.get());
        } else if (window == "main, server not answering") {
            mainInUse();
            t->clock.setTime(QTime(23, 58, 0));
            e().statusFile().checked(true);
            // The successful check at 23:58 fixes the time the label quotes; this many failed
            // checks after it make the label switch to "last seen".
            for (int i = 0; i < ServerHealth::SilentChecks; ++i) {
                e().healthReport().checkStarted();
                e().healthReport().checkEnded(false);
            }
            QCOMPARE(main->lblStats->text(), QStringLiteral("Server Stats (last seen 23:58)"));
            look(main.get());
        } else if (window == "tolerances") {
            // Banning on with a choice that never fires: the dialog's note shows too.
            e().settings().Ban = true;
            e().settings().BanFor = 10;
            modal(*UiFixture::madeOn<ToleranceDialog>(e()));
        } else if (window == "settings") {
            modal(*UiFixture::madeOn<SettingsDialog>(e()));
        } else if (window == "announcement") {
            modal(*UiFixture::madeOn<AnnounceDialog>(e()));
        } else if (window == "other command") {
            modal(*UiFixture::madeOn<OtherCommandDialog>(e()));
        } else if (window == "file editor") {
            t->writeWorkFile(QStringLiteral("banned.txt"), "Cheater\r\n");
            const auto dialog = UiFixture::madeOn<FileEditorDialog>(e());
            QVERIFY(dialog->Edit_File(QStringLiteral("banned.txt"), QStringLiteral("Editing Banned Names")));
            modal(*dialog);
        } else if (window == "game codes") {
            GameCodesWindow dialog;
            modal(dialog);
        } else if (window == "about") {
            modal(*UiFixture::madeOn<AboutBox>(e()));
        } else if (window == "players" || window == "chart") {
            // A day of samples, a kick and a player of three names, as the windows show them.
            for (int i = 0; i < 24 * 12; ++i) {
                t->clock.advanceSecs(300);
                e().players().recordScan({{QStringLiteral("=[101st]= Sgt. Stone (Medic) #1"), QStringLiteral("255.255.255.255")}},
                                       64, 999);
            }
            // Uses the scanned player's name and address, so that the kick belongs to the same
            // player.
            e().history().record(History::Kick, QStringLiteral("12"), QStringLiteral("=[101st]= Sgt. Stone (Medic) #1"),
                               QStringLiteral("255.255.255.255"), QStringLiteral("Banned player under another name"));
            std::unique_ptr<QWidget> shown;
            if (window == "players") {
                // The typed pointer gives access to the search box and the tree; ownership passes
                // to shown a few lines down.
                auto *players = new PlayersWindow(e().players(), e().bans());
                players->txtSearch->setText(QStringLiteral("Stone"));
                // Picked after the search text is set, so that item 0 is taken from the tree as
                // the search leaves it.
                players->treePlayers->setCurrentItem(players->treePlayers->topLevelItem(0));
                shown.reset(players);
            } else {
                shown = std::make_unique<ActivityChartWindow>(e().players(), t->clock);
            }
            shown->show();
            QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
            look(shown.get());
            // The chart is measured at a second range too, but only if the first was in order,
            // because look() would overwrite its findings.
            if (window == "chart" && problems.isEmpty()) {
                static_cast<ActivityChartWindow *>(shown.get())->cboRange->setCurrentIndex(1);
                look(shown.get());
            }
        } else if (window == "message") {
            MessageBoxes boxes;
            // The run of W has no blank to wrap at, so the box has to find room for it in one
            // piece.
            QVERIFY(UiFixture::withModal(
                [&] { boxes.ask(QStringLiteral("Do you want to ban WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW?")); },
                [&](QDialog *d) { look(d); }));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(u'\n' + problems.join(u'\n')));
    }

    // Every control of the main window lies inside its client area at the size a first start
    // opens it at, at the inner size a framed desktop leaves of that (614 x 499), and at every
    // size the window can be given, smaller ones included.
    void mainWindowControlsInsideTheClientArea_data()
    {
        QTest::addColumn<QSize>("request"); // twips; the inner size when inner is set
        QTest::addColumn<bool>("inner");
        QTest::newRow("default outer size") << QSize(9240, 7860) << false;
        // At 15 twips to a pixel, 9210 / 15 = 614 and 7485 / 15 = 499. The outer size above is 616
        // x 524 by the same sum, so the frame is taken to use 2 px of width and 25 px of height.
        QTest::newRow("default size in a desktop's frame") << QSize(9210, 7485) << true;
        QTest::newRow("far too small") << QSize(3000, 2000) << true;
        QTest::newRow("narrow and tall") << QSize(4000, 12000) << true;
        QTest::newRow("larger") << QSize(13000, 10000) << true;
    }
    void mainWindowControlsInsideTheClientArea()
    {
        QFETCH(QSize, request);
        QFETCH(bool, inner);
        mainInUse();
        // resize() sets the size without the frame, which is what an inner request means;
        // restoreWindow() takes the outer size. Qt holds resize() to the window's minimum size, so
        // the 200 x 133 px of the "far too small" row ends at the smallest size the window allows.
        if (inner)
            main->resize(main->px(request.width()), main->px(request.height()));
        else
            main->restoreWindow({QSize(main->px(request.width()), main->px(request.height())), 0});
        // Lets the pending resize and layout events run, as the positions measured next depend on
        // them.
        QApplication::processEvents();
        const QStringList outside = TextFit::outsideTheWindow(main.get());
        QVERIFY2(outside.isEmpty(), qPrintable(u'\n' + outside.join(u'\n')));
        QStringList problems = TextFit::problems(main.get());
        QVERIFY2(problems.isEmpty(), qPrintable(u'\n' + problems.join(u'\n')));
        // The status bar's texts keep clear of the window's edges.
        for (QLabel *label : {main->lblHealth, main->lblActions}) {
            // Moves the label's text area from the label's own coordinates into the window's.
            // QRect::right() is the last pixel inside, hence the extra 1 below: in a window 614
            // wide, a right edge at 610 leaves 614 - 610 - 1 = 3 px, just enough.
            const QRect text = label->contentsRect().translated(label->mapTo(main.get(), QPoint()));
            QVERIFY2(text.left() >= 3 && main->width() - text.right() - 1 >= 3,
                     qPrintable(QStringLiteral("%1: %2..%3 of %4").arg(label->text()).arg(text.left()).arg(text.right()).arg(main->width())));
        }
    }

    // The server address box shows the widest dotted address whole, the default included;
    // the port box a port number.
    void connectionBoxesShowTheirTextWhole()
    {
        mainInUse();
        // Works out the pixels left for text: the style's contents rectangle, less the box's text
        // margins, less 5 px. A contents width of 100 without margins leaves 95.
        const auto room = [](const QLineEdit *box) {
            QStyleOptionFrame option;
            option.initFrom(box);
            // initFrom() fills in only the general widget state, so the frame width is set by
            // hand; without it the style would not subtract the frame.
            option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
            const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
            const QMargins margins = box->textMargins();
            // The line edit keeps 2 px each side of its text and 1 px for the caret.
            return contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
        };
        // Both texts have 15 characters, but in a font with uneven digits either may be the wider.
        for (const QString &text : {QStringLiteral("000.000.000.000"), QStringLiteral("255.255.255.255")}) {
            main->txtHost->setText(text);
            const int needs = main->txtHost->fontMetrics().horizontalAdvance(text);
            QVERIFY2(needs <= room(main->txtHost), qPrintable(QStringLiteral("%1 needs %2 px, has %3").arg(text).arg(needs).arg(room(main->txtHost))));
        }
        main->txtPort->setText(QStringLiteral("65535"));
        QVERIFY(main->txtPort->fontMetrics().horizontalAdvance(QStringLiteral("65535")) <= room(main->txtPort));
        // Side by side, none over another, inside their frame.
        QVERIFY(main->txtHost->geometry().right() < main->txtPort->geometry().left());
        QVERIFY(main->txtPort->geometry().right() < main->txtPwd->geometry().left());
        // geometry() is relative to the parent, so these comparisons need the boxes to share one
        // frame. As the password box is the rightmost, its fit on the right covers the other two.
        QVERIFY(main->Frame1->rect().contains(main->txtPwd->geometry()));
    }

    // Every header and cell of the grid shows whole; the Name column takes what the others
    // leave, and grows past it (the grid then scrolls) only for a name that needs more.
    void gridColumnsHoldTheirCells_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fitsInView");
        QTest::newRow("name of 31 bytes") << QStringLiteral("=[101st]= Sgt. Stone (Medic) #1") << true;
        QTest::newRow("short name") << QStringLiteral("Ann") << true;
        // As many characters as the first row, but so wide that the grid has to scroll.
        QTest::newRow("31 wide letters") << QString(31, u'W') << false;
    }
    void gridColumnsHoldTheirCells()
    {
        QFETCH(QString, name);
        QFETCH(bool, fitsInView);
        mainInUse(name);
        QTableView *grid = main->gridPlayers;
        QAbstractItemModel *model = grid->model();
        const QFontMetrics fm = grid->fontMetrics();
        // An item keeps a margin each side of its text, a grid line on its right.
        const int itemMargin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
        // The view's own margins are rebuilt from the style, because a text just as wide as its
        // column would still be cut.
        const int headerMargin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid);
        QStringList cut;
        int total = 0;
        for (int c = 0; c < model->columnCount(); ++c) {
            const int width = grid->columnWidth(c);
            total += width;
            const QString header = model->headerData(c, Qt::Horizontal).toString();
            if (fm.horizontalAdvance(header) + headerMargin > width)
                cut << header;
            for (int r = 0; r < model->rowCount(); ++r) {
                const QString cell = model->index(r, c).data().toString();
                if (fm.horizontalAdvance(cell) + itemMargin > width)
                    cut << QStringLiteral("%1: \"%2\" in %3 px").arg(header, cell).arg(width);
            }
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        QCOMPARE(model->index(3, 6).data().toString(), QStringLiteral("Kicked"));
        QCOMPARE(model->index(3, 7).data().toString(), QStringLiteral("3/3"));
        const int view = grid->viewport()->width();
        // If the names fit, the Name column stretches until the columns fill the view exactly.
        // Otherwise they exceed it, and the scroll bar must have a range.
        if (fitsInView)
            QCOMPARE(total, view);
        else
            QVERIFY2(total > view && grid->horizontalScrollBar()->maximum() > 0, qPrintable(QString::number(total)));

        // Wider, the window gives the Name column all the width it gains.
        const int nameWidth = grid->columnWidth(1);
        const QSize outer = main->frameGeometry().size();
        main->resize(main->size() + QSize(400, 0));
        // The window system may apply a resize later, so both widths are polled until they arrive.
        QTRY_COMPARE(main->frameGeometry().width(), outer.width() + 400);
        QTRY_COMPARE(grid->viewport()->width(), view + 400);
        if (fitsInView)
            QCOMPARE(grid->columnWidth(1), nameWidth + 400);
        int widened = 0;
        for (int c = 0; c < model->columnCount(); ++c)
            widened += grid->columnWidth(c);
        // Extra width first takes up any overflow. Columns of 900 px in a view of 700 end at
        // max(900, 1100) = 1100, while columns of 1300 px stay at 1300 and still scroll.
        QCOMPARE(widened, std::max(total, view + 400));
    }

    // The help list's descriptions all start in one column, clear of the widest code.
    void gameCodesLineUp()
    {
        GameCodesWindow window;
        // cursorRect() needs a laid out document, so the window is shown before anything is
        // measured.
        QVERIFY(UiFixture::showActive(&window));
        QPlainTextEdit *list = window.txtCodes;
        const int space = list->fontMetrics().horizontalAdvance(u' ');
        // Gives the pixel position of a character in the block. The results are relative to the
        // viewport, so they can be compared as long as the list is not scrolled sideways in
        // between.
        const auto xAt = [list](const QTextBlock &block, int offset) {
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + offset);
            return list->cursorRect(cursor).left();
        };
        // Stays -1 until the first code line, whose description sets the column the others must
        // match.
        int column = -1;
        int codes = 0;
        for (QTextBlock block = list->document()->begin(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            if (text.isEmpty() || text.startsWith(QStringLiteral("\t\t\t")))
                continue; // a heading
            // The search starts at 1 to pass over a tab that opens the line. In "\tabc\t\tText"
            // the code ends at 4, and the description starts at 6, after the last tab.
            const int codeEnd = static_cast<int>(text.indexOf(u'\t', 1));
            const int description = static_cast<int>(text.lastIndexOf(u'\t')) + 1;
            const int x = xAt(block, description);
            if (column < 0)
                column = x;
            QVERIFY2(x == column, qPrintable(text));
            QVERIFY2(x - xAt(block, codeEnd) >= space, qPrintable(text));
            ++codes;
        }
        // Also proves that the loop measured something. A code added to the list, or a heading
        // without its three leading tabs, changes this number.
        QCOMPARE(codes, 22);
    }
};

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
