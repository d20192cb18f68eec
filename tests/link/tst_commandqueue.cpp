#include "SimServer.h"
#include "TestEngine.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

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

    CommandQueue &queue() { return (*te)->queue(); }
    QString output() const { return (*te)->output().text(); }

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
        QCOMPARE(queue().pending(), 2);
        QVERIFY(sim->commands().isEmpty()); // nothing goes out before the drain

        QVERIFY(queue().AddSrvCmd(QStringLiteral("say third"), true, true, true));
        QCOMPARE(sim->commands(),
                 (QStringList{QStringLiteral("say first"), QStringLiteral("say second"), QStringLiteral("say third")}));

        // Only the entries asked to be echoed are; every reply follows its command.
        const QString text = output();
        QCOMPARE(text.count(u'>'), 2);
        QVERIFY(text.contains(QStringLiteral(">say first\r\n")));
        QVERIFY(!text.contains(QStringLiteral(">say second")));
        QVERIFY(text.endsWith(QStringLiteral("console: first\r\nconsole: second\r\n\r\n12:00:00>say third\r\n"
                                             "==================\r\nconsole: third\r\n")));
        QVERIFY(!text.contains(TimedOut));

        QVERIFY(queue().isEmpty());
        QVERIFY(!queue().busy());
        QVERIFY(!queue().waitingForReply());
        QCOMPARE(te->view.queueButtonChanges, (QList<bool>{false, true}));
    }

    // The pacing itself, in simulated time: 1 s before the first command, CommandDelay after
    // each, and an entry's pause after its delay. The server answers each command 0.05 s
    // after it came, inside the wait that follows it.
    void pacingIsTheWaitsAskedFor()
    {
        TestEngine t(TestEngine::Time::Simulated);
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress::LocalHost, 0));
        QStringList received;
        QList<double> sentAt; // simulated seconds since the drain began
        const QDateTime begin = t.clock.now();
        QObject::connect(&server, &QUdpSocket::readyRead, [&] {
            while (server.hasPendingDatagrams()) {
                const QNetworkDatagram d = server.receiveDatagram();
                const QByteArray command = d.data().mid(5 + int(qstrlen("rcon pw "))); // after FF FF FF FF 02
                received << QString::fromLatin1(command);
                sentAt << begin.msecsTo(t.clock.now()) / 1000.0;
                t.waits.after(0.05, [&server, d, command] {
                    server.writeDatagram(QByteArray("\xFF\xFF\xFF\xFF\x01print\n") + "console: " + command.mid(4) + '\n',
                                         d.senderAddress(), quint16(d.senderPort()));
                });
            }
        });
        t->settings().Host = QStringLiteral("127.0.0.1");
        t->settings().Port = server.localPort();
        t->transport().setServerPort(QString::number(server.localPort()));
        t->settings().Pwd = QStringLiteral("pw");
        t->settings().CommandDelay = 0.2;
        QVERIFY(t->transport().bind(0));

        QVERIFY(t->queue().AddSrvCmd(QStringLiteral("say first"), false, false, true));
        QVERIFY(t->queue().AddSrvCmd(QStringLiteral("say second"), false, false, true, 1));
        QVERIFY(t->queue().AddSrvCmd(QStringLiteral("say third"), false, true, true));

        using W = SimulatedWaits::Wait;
        QCOMPARE(t.waits.requested, (QList<W>{{1.0, true}, {0.2, true}, {0.2, true}, {1.0, true}, {0.2, true}}));
        QCOMPARE(received, (QStringList{QStringLiteral("say first"), QStringLiteral("say second"), QStringLiteral("say third")}));
        QCOMPARE(sentAt, (QList<double>{1.0, 1.2, 2.4}));
        QCOMPARE(t->output().text(), QStringLiteral("console: first\r\nconsole: second\r\nconsole: third\r\n"));
        QCOMPARE(t.clock.now(), begin.addMSecs(2600));
    }

    // The drain's second before its first command is waited even with nothing to send.
    void emptyDrainStillWaitsAndTogglesButtons()
    {
        TestEngine t(TestEngine::Time::Simulated);
        QVERIFY(connectToSim(t, *sim, 0.2));
        t->queue().SendCommands();
        QCOMPARE(t.waits.requested, (QList<SimulatedWaits::Wait>{{1.0, true}}));
        QCOMPARE(t.view.queueButtonChanges, (QList<bool>{false, true}));
        QVERIFY(sendMarker(t, *sim));
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("say marker")});
    }

    void noReplyIsANotice()
    {
        QVERIFY(sim->setSilent(true));
        (*te)->settings().SaveLog = true;
        (*te)->serverLog().OpenServerLog();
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
        int pendingDuring = -1;
        QList<bool> buttonsBefore;
        // Inside the drain's first wait: new entries are refused and a second drain returns at once.
        QTimer::singleShot(300, [&] {
            added = queue().AddSrvCmd(QStringLiteral("say late"), false, false, true);
            addedNow = queue().AddSrvCmd(QStringLiteral("say later"), false, true, true);
            pendingDuring = queue().pending();
            buttonsBefore = te->view.queueButtonChanges;
            queue().SendCommands();
        });
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say first"), false, true, true));
        QVERIFY(!added);
        QVERIFY(!addedNow);
        QCOMPARE(pendingDuring, 1);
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
        (*te)->settings().CommandDelay = 0;
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say 1"), false, false, true));
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say 2"), false, false, true, 1));
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say 3"), false, true, true));
        const QString drained = TimedOut + "console: 1\r\nconsole: 2\r\n" + TimedOut;
        QCOMPARE(output(), drained);
        (*te)->settings().CommandDelay = 0.5;
        QVERIFY(queue().AddSrvCmd(QStringLiteral("say 4"), false, true, true));
        QCOMPARE(output(), drained + "console: 4\r\n");
    }

    // Work put off until the queue is idle: given to an idle queue it runs at the next turn of
    // the event loop, not inside the call; given during a drain it runs once, after the drain's
    // last command, and not inside it, so the commands it sends are taken and follow the
    // drain's. In simulated time, against a server that answers every command at once.
    void workWhenIdle_data()
    {
        QTest::addColumn<bool>("duringDrain");
        QTest::newRow("idle queue") << false;
        QTest::newRow("during a drain") << true;
    }
    void workWhenIdle()
    {
        QFETCH(bool, duringDrain);
        TestEngine t(TestEngine::Time::Simulated);
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress::LocalHost, 0));
        QStringList seen; // what the server received and when the work ran, in order
        int ran = 0;
        bool taken = false;
        const auto work = [&] {
            ++ran;
            seen << QStringLiteral("work");
            taken = t->queue().AddSrvCmd(QStringLiteral("say from work"), false, true, true);
        };
        QObject::connect(&server, &QUdpSocket::readyRead, [&] {
            while (server.hasPendingDatagrams()) {
                const QNetworkDatagram d = server.receiveDatagram();
                const QByteArray command = d.data().mid(5 + int(qstrlen("rcon pw ")));
                seen << QString::fromLatin1(command);
                server.writeDatagram(QByteArray("\xFF\xFF\xFF\xFF\x01print\n") + "console: " + command.mid(4) + '\n',
                                     d.senderAddress(), quint16(d.senderPort()));
                if (command == "say first")
                    t->queue().whenIdle(work);
            }
        });
        t->settings().Host = QStringLiteral("127.0.0.1");
        t->settings().Port = server.localPort();
        t->transport().setServerPort(QString::number(server.localPort()));
        t->settings().Pwd = QStringLiteral("pw");
        t->settings().CommandDelay = 0.2;
        QVERIFY(t->transport().bind(0));

        QStringList expected{QStringLiteral("work"), QStringLiteral("say from work")};
        if (duringDrain) {
            QVERIFY(t->queue().AddSrvCmd(QStringLiteral("say first"), false, false, true));
            QVERIFY(t->queue().AddSrvCmd(QStringLiteral("say second"), false, true, true));
            expected.prepend(QStringLiteral("say second"));
            expected.prepend(QStringLiteral("say first"));
        } else {
            t->queue().whenIdle(work);
        }
        QCOMPARE(ran, 0);
        QTRY_COMPARE(seen.size(), expected.size());
        QCOMPARE(seen, expected);
        QVERIFY(taken);
        // Once only, however many turns follow.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(ran, 1);
        QCOMPARE(seen, expected);
    }

    void capacityLimit()
    {
        for (int i = 0; i < CommandQueue::Capacity; ++i)
            QVERIFY(queue().AddSrvCmd(QStringLiteral("say ") + QString::number(i)));
        QCOMPARE(queue().pending(), CommandQueue::Capacity);
        QVERIFY(!queue().AddSrvCmd(QStringLiteral("say one too many"), false, true));
        QCOMPARE(queue().pending(), CommandQueue::Capacity);
        QCOMPARE(queue().entry(2048).Cmd, QStringLiteral("say 2048"));
        QVERIFY(te->endedWith.isEmpty());
        QCOMPARE(te->readWorkFile(QStringLiteral("ErrLog.txt")), QString());
        QVERIFY(sim->commands().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCommandQueue)
#include "tst_commandqueue.moc"
