#include "SimServer.h"
#include "TestEngine.h"
#include "UiFixture.h"
#include "ui/AboutBox.h"
#include "ui/AnnounceDialog.h"
#include "ui/FileEditorDialog.h"
#include "ui/GameCodesWindow.h"
#include "ui/HistoryWindow.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/OtherCommandDialog.h"
#include "ui/SettingsDialog.h"
#include "ui/ToleranceDialog.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

// Every window and dialog opened in the middle of a check, while its status request waits for
// the reply, and left open: the check goes on underneath and the next ones come on time. The
// program's own waits, real time, against the simulator: nothing waits inside anything else.
class TestWindowsDuringCheck : public QObject
{
    Q_OBJECT

    // A check's own time is the queue's 1 s, the request's delay and the rules' drain of 1 s:
    // well inside the interval.
    static constexpr int IntervalMs = 6000;
    static constexpr double CommandDelay = 1.5;
    static constexpr int ReplyDelayMs = 1000; // well inside the request's wait

    std::unique_ptr<TestEngine> t;
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<SimServer> sim;
    std::unique_ptr<MessageBoxes> boxes;
    Assembly &e() { return **t; }

    // When the simulator received each full status request, in its milliseconds.
    QList<qint64> statusTimes() const
    {
        const QStringList commands = sim->commands();
        const QList<qint64> times = sim->datagramTimes();
        QList<qint64> at;
        for (qsizetype i = 0; i < commands.size() && i < times.size(); ++i)
            if (commands.at(i) == QStringLiteral("status"))
                at << times.at(i);
        return at;
    }
    int statusCount() const { return int(statusTimes().size()); }

    template <class Dialog>
    static Dialog *openModal()
    {
        return qobject_cast<Dialog *>(QApplication::activeModalWidget());
    }

    // Opens the window the row names, as the admin would; the window that stays open.
    QWidget *open(const QString &which)
    {
        if (which == "history") {
            w->mnuHistory->trigger();
            return openModal<HistoryWindow>();
        }
        if (which == "about") {
            w->mnuAbout->trigger();
            return openModal<AboutBox>();
        }
        if (which == "settings") {
            w->mnuSettings->trigger();
            return openModal<SettingsDialog>();
        }
        if (which == "tolerances") {
            w->mnuTolerance->trigger();
            return openModal<ToleranceDialog>();
        }
        if (which == "announcements") {
            w->mnuAnnounce->trigger();
            return openModal<AnnounceDialog>();
        }
        if (which == "game codes") {
            w->mnuAnnounce->trigger();
            AnnounceDialog *announce = openModal<AnnounceDialog>();
            if (!announce)
                return nullptr;
            announce->cmdGameCodes->click();
            return openModal<GameCodesWindow>();
        }
        if (which == "file editor") {
            w->mnuTolerance->trigger();
            ToleranceDialog *tolerances = openModal<ToleranceDialog>();
            if (!tolerances)
                return nullptr;
            tolerances->cmdEditBan->click();
            return openModal<FileEditorDialog>();
        }
        if (which == "other command") {
            // Its button is off while the queue drains; opened as its opener opens it.
            auto *other = UiFixture::madeOn<OtherCommandDialog>(e(), w.get()).release();
            other->setAttribute(Qt::WA_DeleteOnClose);
            other->open();
            return openModal<OtherCommandDialog>();
        }
        if (which == "message box") {
            boxes->message(QStringLiteral("Please specify a player to kick"));
            return openModal<QMessageBox>();
        }
        if (which == "question") {
            boxes->ask(QStringLiteral("Do you want to ban Bob?"), [](bool) {});
            return openModal<QMessageBox>();
        }
        return nullptr;
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        t = std::make_unique<TestEngine>(TestEngine::Time::Program);
        t->writeWorkFile(QStringLiteral("banned.txt"), "Cheater\r\n");
        e().lists().loadAll();
        w = std::make_unique<MainWindow>();
        w->attach(e().windowParts());
        boxes = std::make_unique<MessageBoxes>(w.get());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        sim = std::make_unique<SimServer>();
        QVERIFY2(sim->start(QStringLiteral("map dm/mohdm1\nadd Bob num=0 ping=50\n")), qPrintable(sim->errorString()));
        QVERIFY(connectToSim(*t, *sim, CommandDelay));
        QVERIFY(sim->setReplyDelay(ReplyDelayMs));
        Settings &s = e().settings();
        s.StatusInterval = 1;
        s.KickBanned = s.KickPing = s.KickImpersonators = false;
        e().check().setCheckInterval(IntervalMs);
    }
    void cleanup()
    {
        // Whatever is still open goes with the window.
        if (e().operation().running())
            e().operation().cmdStart_Click();
        e().requestStop();
        QTRY_COMPARE(e().waits().suspended(), 0);
        boxes.reset();
        w.reset();
        e().setView(nullptr);
        sim.reset();
        t.reset();
    }

    void checksKeepTheirPace_data()
    {
        QTest::addColumn<QString>("which");
        for (const char *which : {"history", "settings", "tolerances", "announcements", "game codes", "about",
                                  "file editor", "message box", "question"})
            QTest::newRow(which) << QString::fromLatin1(which);
    }
    void checksKeepTheirPace()
    {
        QFETCH(QString, which);
        e().operation().cmdStart_Click();
        QVERIFY(e().operation().running());
        // The first tick's request is out and its reply on its way: the check waits.
        QTRY_VERIFY_WITH_TIMEOUT(statusCount() == 2, 30000);
        QVERIFY(e().check().bInCheck);
        QVERIFY(e().queue().waitingForReply());
        const int checksBefore = e().stats().checks;

        // At every tick from here on, every request before it has gone out: each check ran in
        // its interval while the window stood open.
        QList<int> sentAtTick;
        QObject::connect(&e().check().checkTimer(), &QTimer::timeout, w.get(), [&] { sentAtTick << statusCount(); });
        QWidget *window = open(which);
        QVERIFY2(window, "the window did not open");
        QVERIFY(window->isVisible());

        // The check underneath ends with the roster read; three more come, one per tick.
        QTRY_VERIFY_WITH_TIMEOUT(sentAtTick.size() >= 3 && statusCount() >= 5, 60000);
        QCOMPARE(sentAtTick.mid(0, 3), (QList<int>{2, 3, 4}));
        QCOMPARE(e().stats().checks, checksBefore + int(sentAtTick.size()));
        QVERIFY(!t->readWorkFile(QStringLiteral("servlog.txt")).contains(QStringLiteral("skipped check")));
        QCOMPARE(e().server().PlayerCount, 1);
        QCOMPARE(e().server().Players[1].Name, QStringLiteral("Bob"));
        QVERIFY(!e().output().text().contains(QStringLiteral("timed out")));
        // Still open, as the admin left it.
        QVERIFY(window->isVisible());
        QVERIFY(t->endedWith.isEmpty());
    }

    // The Other Command window pauses operation while it is open, as it always has: the check
    // that was waiting still ends with its reply read, and the checks start again once it closes.
    void otherCommandLetsTheWaitingCheckEnd()
    {
        e().operation().cmdStart_Click();
        QTRY_VERIFY_WITH_TIMEOUT(statusCount() == 2, 30000);
        QVERIFY(e().check().bInCheck);
        const int checksBefore = e().stats().checks;
        QWidget *window = open(QStringLiteral("other command"));
        QVERIFY(window && window->isVisible());
        QVERIFY(!e().operation().running());
        QTRY_VERIFY_WITH_TIMEOUT(!e().check().bInCheck, 30000);
        QCOMPARE(e().stats().checks, checksBefore);
        QCOMPARE(e().server().PlayerCount, 1);
        QVERIFY(!e().output().text().contains(QStringLiteral("timed out")));
        // Operation is paused: the next tick does not come.
        QVERIFY(!e().check().checkTimer().isActive());
        QCOMPARE(statusCount(), 2);
        QVERIFY(window->isVisible());
        static_cast<QDialog *>(window)->reject();
        QVERIFY(e().operation().running());
        QTRY_VERIFY_WITH_TIMEOUT(statusCount() == 3, 30000);
    }
};

QTEST_MAIN(TestWindowsDuringCheck)
#include "tst_windowsduringcheck.moc"
