#include "QueueFill.h"
#include "SimServer.h"
#include "TestEngine.h"

#include <QSet>
#include <QTest>
#include <QTimer>

namespace {

const QString refusal = QStringLiteral("Error sending timed announcement.\r\n");

// Ticks the minute timer once per minute of the driven clock and returns, for each minute,
// whether a round reached the queue (a full queue refuses it, which the output shows).
QList<int> announcedMinutes(TestEngine &t, int minutes, const std::function<void(int)> &before = {})
{
    QList<int> result;
    for (int minute = 1; minute <= minutes; ++minute) {
        t.clock.advanceSecs(60);
        if (before)
            before(minute);
        const qsizetype was = t->output().text().count(refusal);
        t->announcer().timAnnounce_Timer();
        if (t->output().text().count(refusal) > was)
            result << minute;
    }
    return result;
}

// A full queue refuses at once; a draining one only holds the round back.

// One round against the simulator: the minute tick with the interval reached.
QString sayOneRound(TestEngine &t, SimServer &sim)
{
    const qsizetype before = sim.commands().size();
    t.clock.advanceSecs(60);
    t->announcer().timAnnounce_Timer();
    if (!sim.waitForCommands(int(before) + 1))
        return QStringLiteral("<nothing received>");
    const QStringList got = sim.commands();
    return got.size() == before + 1 ? got.last() : QStringLiteral("<more than one command>");
}

// The engine on a started simulator with these announcements, one a minute, and running.
bool announceFrom(TestEngine &t, SimServer &sim, const QByteArray &messages, const QString &scenario = {})
{
    if (!sim.start(scenario) || !connectToSim(t, sim, 0.05))
        return false;
    t.writeWorkFile(QStringLiteral("servmsg.txt"), messages);
    t->lists().loadAll();
    t->settings().lngAnnounce = 1;
    t->operation().setRunning(true);
    return true;
}

} // namespace

class TestAnnouncer : public QObject
{
    Q_OBJECT
private slots:
    void timerControl()
    {
        TestEngine t;
        t->announcer().AnnounceMinutes = 4;
        t->announcer().restartAnnouncing(true);
        QVERIFY(t->announcer().timAnnounce.isActive());
        QCOMPARE(t->announcer().timAnnounce.interval(), 60000);
        QCOMPARE(t->announcer().AnnounceMinutes, 0);
        t->announcer().AnnounceMinutes = 2;
        t->announcer().restartAnnouncing(false);
        QVERIFY(!t->announcer().timAnnounce.isActive());
        QCOMPARE(t->announcer().AnnounceMinutes, 0);
    }

    // The queue is held full so every round that reaches it is refused and shows in the output.
    void rounds_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("stoppedAt");
        QTest::addColumn<int>("startedAt");
        QTest::addColumn<QList<int>>("expected");
        QTest::addRow("every 5 minutes") << 5 << 0 << 0 << QList<int>{5, 10, 15};
        QTest::addRow("stopped at 5, started at 7") << 5 << 4 << 7 << QList<int>{10, 15};
        QList<int> everyMinute;
        for (int minute = 1; minute <= 16; ++minute)
            everyMinute << minute;
        QTest::addRow("interval 0 is every minute") << 0 << 0 << 0 << everyMinute;
        QTest::addRow("every 10 minutes") << 10 << 0 << 0 << QList<int>{10};
    }
    void rounds()
    {
        QFETCH(int, interval);
        QFETCH(int, stoppedAt);
        QFETCH(int, startedAt);
        QFETCH(QList<int>, expected);
        TestEngine t;
        t.writeWorkFile(QStringLiteral("servmsg.txt"), "Welcome");
        t->lists().loadAll();
        t->settings().lngAnnounce = interval;
        t->operation().setRunning(true);
        fillQueue(t->queue());
        t->announcer().restartAnnouncing(true);
        const QList<int> got = announcedMinutes(t, 16, [&](int minute) {
            if (minute == stoppedAt)
                t->operation().setRunning(false);
            if (minute == startedAt)
                t->operation().setRunning(true);
        });
        QCOMPARE(got, expected);
        t->announcer().restartAnnouncing(false);
    }

    void rearmingRestartsTheCount()
    {
        TestEngine t;
        t->settings().lngAnnounce = 5;
        t->operation().setRunning(true);
        fillQueue(t->queue());
        t->announcer().restartAnnouncing(true);
        QCOMPARE(announcedMinutes(t, 3), QList<int>{});
        t->announcer().restartAnnouncing(true);
        QCOMPARE(announcedMinutes(t, 5), QList<int>{5});
        t->announcer().restartAnnouncing(false);
    }

    void refusalIsReportedAndLogged()
    {
        TestEngine t;
        t->settings().lngAnnounce = 1;
        t->settings().SaveLog = true;
        t->serverLog().OpenServerLog();
        t->operation().setRunning(true);
        fillQueue(t->queue());
        t->announcer().timAnnounce_Timer();
        QVERIFY(t->output().text().endsWith(refusal));
        t->serverLog().CloseServerLog();
        const QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        // Right after the log's header, with no time-stamp line of its own.
        QVERIFY2(log.contains(ServerLog::Separator + "\r\n\r\nError sending timed announcement.\r\n\r\n"),
                 qPrintable(log));
        QVERIFY(t.endedWith.isEmpty());
    }

    // What the server hears, round by round.
    void fileOrderWithVoice()
    {
        TestEngine t;
        SimServer sim;
        QVERIFY2(announceFrom(t, sim, "\r\nWelcome to %serverport%\r\nNo camping, %name%\r\nThird"),
                 qPrintable(sim.errorString()));
        t->settings().MsgRandom = false;
        t->settings().Voice = QStringLiteral("  [Admin]  ");
        const QString port = QString::number(sim.port());
        QCOMPARE(sayOneRound(t, sim), "say [Admin]: Welcome to " + port);
        // The real server turns every % into a dot; the name stays, as there is no player.
        QCOMPARE(sayOneRound(t, sim), QStringLiteral("say [Admin]: No camping, .name."));
        QCOMPARE(sayOneRound(t, sim), QStringLiteral("say [Admin]: Third"));
        QCOMPARE(sayOneRound(t, sim), "say [Admin]: Welcome to " + port);
        t->lists().loadServerMessages(); // the dialog's save reloads them
        QCOMPARE(sayOneRound(t, sim), "say [Admin]: Welcome to " + port);
        QCOMPARE(t->output().text().count(refusal), 0);
    }

    void blankVoiceEmptyFileAndLongText()
    {
        TestEngine t;
        SimServer sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        QVERIFY(connectToSim(t, sim, 0.05));
        t->lists().loadAll(); // servmsg.txt is created empty
        t->settings().lngAnnounce = 1;
        t->settings().Voice = QStringLiteral("   ");
        t->operation().setRunning(true);
        QCOMPARE(sayOneRound(t, sim), QStringLiteral("say "));

        t->stats().map = QString(40, u'm');
        t.writeWorkFile(QStringLiteral("servmsg.txt"), QByteArray("%map%").repeated(150));
        t->lists().loadServerMessages();
        QCOMPARE(sayOneRound(t, sim), "say " + QString(6000, u'm'));

        // A message cannot smuggle in a second command.
        t.writeWorkFile(QStringLiteral("servmsg.txt"), "Be nice; quit \"now\"");
        t->lists().loadServerMessages();
        QCOMPARE(sayOneRound(t, sim), QStringLiteral("say Be nice quit now"));
    }

    // The minute tick landing in a check's drain, and a check tick landing in an
    // announcement's drain, round after round: every announcement is said once its drain is
    // over, every check runs, and nothing is refused.
    void announcementsAndChecksShareTheQueue()
    {
        SimServer sim;
        TestEngine t(TestEngine::Time::PacedBySim);
        QVERIFY2(announceFrom(t, sim, "one\r\ntwo\r\nthree\r\nfour", QStringLiteral("map dm/mohdm1\nadd Bob\n")),
                 qPrintable(sim.errorString()));
        t.paced.sim = &sim;
        Settings &s = t->settings();
        s.MsgRandom = false;
        s.StatusInterval = 1;
        s.KickBanned = s.KickPing = s.KickImpersonators = false;
        s.SaveLog = true;
        t->serverLog().OpenServerLog();
        QStringList expected;
        const QStringList said{"say [Brimvale]: one", "say [Brimvale]: two", "say [Brimvale]: three", "say [Brimvale]: four"};
        for (int round = 0; round < 4; ++round) {
            t.clock.advanceSecs(60);
            // A zero timer fires in the first nested wait: the drain the other one started.
            if (round % 2 == 0) {
                QTimer::singleShot(0, t.engine.get(), [&] { t->announcer().timAnnounce_Timer(); });
                t->check().timKickcheck_Timer();
                expected << QStringLiteral("status") << said.at(round);
            } else {
                QTimer::singleShot(0, t.engine.get(), [&] { t->check().timKickcheck_Timer(); });
                t->announcer().timAnnounce_Timer();
                expected << said.at(round) << QStringLiteral("status");
            }
            QVERIFY(sim.waitForCommands(int(expected.size()), 20000));
            QTRY_VERIFY(!t->queue().busy() && !t->check().bInCheck);
        }
        QCOMPARE(sim.commands(), expected);
        QCOMPARE(t->stats().checks, 4);
        t->serverLog().CloseServerLog();
        const QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        QVERIFY2(!log.contains(QStringLiteral("Error")), qPrintable(log));
        QCOMPARE(t->output().text().count(refusal), 0);
        // The roster was read at every check.
        QCOMPARE(log.count(QStringLiteral("...couldn't get good status")), 0);
    }

    void randomOrder()
    {
        TestEngine t;
        SimServer sim;
        QVERIFY2(announceFrom(t, sim, "one\r\ntwo\r\nthree"), qPrintable(sim.errorString()));
        t->settings().MsgRandom = true;
        const QSet<QString> messages{QStringLiteral("say [Brimvale]: one"), QStringLiteral("say [Brimvale]: two"),
                                     QStringLiteral("say [Brimvale]: three")};
        QSet<QString> heard;
        for (int round = 0; round < 4; ++round) {
            const QString said = sayOneRound(t, sim);
            QVERIFY2(messages.contains(said), qPrintable(said));
            heard << said;
        }
        // Drawn afresh each round from a generator seeded by the clock, not stuck on one message.
        QVERIFY(heard.size() >= 2);
    }
};

QTEST_GUILESS_MAIN(TestAnnouncer)
#include "tst_announcer.moc"
