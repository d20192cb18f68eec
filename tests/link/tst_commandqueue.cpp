#include "SimServer.h"
#include "TestEngine.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString TimedOut = QStringLiteral("Warning: SendCommands timed out.\r\n");

} // namespace

// The queue's pacing and refusals, against the simulator over loopback UDP.
class TestCommandQueue : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimServer> sim;
    std::unique_ptr<TestEngine> te;

    CommandQueue &queue() { return (*te)->queue; }
    QString output() const { return (*te)->output.text(); }

private slots:
    void init()
    {
        sim = std::make_unique<SimServer>(QStringLiteral("pw"));
        QVERIFY2(sim->start(), qPrintable(sim->errorString()));
        te = std::make_unique<TestEngine>();
        QVERIFY(connectToSim(*te, *sim, 0.2));
    }
    void cleanup()
    {
        te.reset();
        sim.reset();
    }

    void drainIsPacedAndInOrder()
    {
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say first"), true, false, true));
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say second"), false, false, true, 1));
        QCOMPARE(queue().intQueueTop, 1);
        QVERIFY(sim->commands().isEmpty()); // nothing goes out before the drain

        QElapsedTimer drain;
        drain.start();
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say third"), true, true, true));
        const double secs = drain.elapsed() / 1000.0;

        // 1 s, then 0.2 s after each command, and the second's extra second.
        QVERIFY2(secs >= 2.59 && secs < 2.9, qPrintable(QString::number(secs)));
        QCOMPARE(sim->commands(),
                 (QStringList{QStringLiteral("say first"), QStringLiteral("say second"), QStringLiteral("say third")}));
        const QList<qint64> at = sim->datagramTimes();
        QCOMPARE(at.size(), 3);
        QVERIFY2(qAbs(at[1] - at[0] - 200) < 80, qPrintable(QString::number(at[1] - at[0])));
        QVERIFY2(qAbs(at[2] - at[1] - 1200) < 80, qPrintable(QString::number(at[2] - at[1])));

        // Only the entries asked to be echoed are; every reply follows its command.
        const QString text = output();
        QCOMPARE(text.count(u'>'), 2);
        QVERIFY(text.contains(QStringLiteral(">say first\r\n")));
        QVERIFY(!text.contains(QStringLiteral(">say second")));
        QVERIFY(text.endsWith(QStringLiteral("console: first\r\nconsole: second\r\n\r\n12:00:00>say third\r\n"
                                             "==================\r\nconsole: third\r\n")));
        QVERIFY(!text.contains(TimedOut));

        QCOMPARE(queue().intQueueTop, -1);
        QVERIFY(!queue().bQueueBusy);
        QVERIFY(!queue().bWaitReply);
        QCOMPARE(te->view.queueButtonChanges, (QList<bool>{false, true}));
    }

    void emptyDrainStillWaitsAndTogglesButtons()
    {
        QElapsedTimer drain;
        drain.start();
        queue().SendCommands();
        QVERIFY(drain.elapsed() >= 1000);
        QCOMPARE(te->view.queueButtonChanges, (QList<bool>{false, true}));
        QVERIFY(sendMarker(*te, *sim));
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("say marker")});
    }

    void noReplyIsANotice()
    {
        QVERIFY(sim->setSilent(true));
        (*te)->settings.SaveLog = true;
        (*te)->serverLog.OpenServerLog();
        QVERIFY(queue().AddSrvCmd(QStringLiteral("status"), false, true, true));
        QCOMPARE(output(), TimedOut);
        QVERIFY(te->readWorkFile(QStringLiteral("servlog.txt"))
                    .endsWith(QStringLiteral("\r\nError: SendCommands timed out waiting for response. "
                                             "Couldn't send status\r\n\r\n")));
        QVERIFY(sendMarker(*te, *sim));
        QCOMPARE(sim->commands(), (QStringList{QStringLiteral("status"), QStringLiteral("say marker")})); // not sent again
        QVERIFY(te->endedWith.isEmpty());
    }

    void refusedWhileDraining()
    {
        bool added = true, addedNow = true;
        int topDuring = -2;
        QList<bool> buttonsBefore;
        // Inside the drain's first wait: new entries are refused and a second drain returns at once.
        QTimer::singleShot(300, [&] {
            added = queue().AddSrvCmd(QStringLiteral("say late"), false, false, true);
            addedNow = queue().AddSrvCmd(QStringLiteral("say later"), false, true, true);
            topDuring = queue().intQueueTop;
            buttonsBefore = te->view.queueButtonChanges;
            queue().SendCommands();
        });
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say first"), false, true, true));
        QVERIFY(!added);
        QVERIFY(!addedNow);
        QCOMPARE(topDuring, 0);
        QCOMPARE(buttonsBefore, QList<bool>{false});
        QCOMPARE(te->view.queueButtonChanges, (QList<bool>{false, true}));
        QVERIFY(sendMarker(*te, *sim));
        QCOMPARE(sim->commands(), (QStringList{QStringLiteral("say first"), QStringLiteral("say marker")}));
    }

    void zeroCommandDelay()
    {
        // Waits of 0 let nothing run: only the command with a pause sees a reply in time, and
        // takes in the one before it too; the last reply comes after the drain and is dropped.
        QVERIFY(sim->setReplyDelay(100));
        (*te)->settings.CommandDelay = 0;
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say 1"), false, false, true));
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say 2"), false, false, true, 1));
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say 3"), false, true, true));
        const QString drained = TimedOut + "console: 1\r\nconsole: 2\r\n" + TimedOut;
        QCOMPARE(output(), drained);
        (*te)->settings.CommandDelay = 0.5;
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say 4"), false, true, true));
        QCOMPARE(output(), drained + "console: 4\r\n");
    }

    void capacityLimit()
    {
        for (int i = 0; i < CommandQueue::Capacity; ++i)
            QVERIFY(queue().AddSrvCmd(QStringLiteral("say ") + QString::number(i)));
        QCOMPARE(queue().intQueueTop, 2048);
        QVERIFY(!queue().AddSrvCmd(QStringLiteral("say one too many"), false, true));
        QCOMPARE(queue().intQueueTop, 2048);
        QCOMPARE(queue().srvqueue.at(2048).Cmd, QStringLiteral("say 2048"));
        QVERIFY(te->endedWith.isEmpty());
        QCOMPARE(te->readWorkFile(QStringLiteral("ErrLog.txt")), QString());
        QVERIFY(sim->commands().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCommandQueue)
#include "tst_commandqueue.moc"
