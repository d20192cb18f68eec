#include "TestEngine.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>
#include <cmath>
#include <ctime>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A datagram sent to a bound socket before the wait; counts arrivals as events deliver them.
struct Arrivals
{
    QUdpSocket receiver;
    QUdpSocket sender;
    int count = 0;
    Arrivals()
    {
        receiver.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&receiver, &QUdpSocket::readyRead, [this] {
            while (receiver.hasPendingDatagrams()) {
                receiver.receiveDatagram();
                ++count;
            }
        });
    }
    void send() { sender.writeDatagram("x", QHostAddress::LocalHost, receiver.localPort()); }
};

// A piece of work that waits once, as the logic's coroutines do.
Task<> waitOnce(Waits &waits, double secs, bool eventsRun, bool *over)
{
    if (eventsRun)
        co_await waits.WaitSecs(secs);
    else
        co_await waits.PaceSecs(secs);
    *over = true;
}

} // namespace

class TestWaits : public QObject
{
    Q_OBJECT
private slots:
    void waitRunsEventsInside()
    {
        TestEngine t;
        Arrivals arrivals;
        bool timerRan = false;
        QTimer::singleShot(50, [&] { timerRan = true; });
        QTimer::singleShot(100, [&] { arrivals.send(); });
        QElapsedTimer elapsed;
        elapsed.start();
        t->WaitSecs(0.4);
        QVERIFY(elapsed.elapsed() >= 390);
        QVERIFY(timerRan);
        QCOMPARE(arrivals.count, 1);
    }

    void spinWaitRunsNothing()
    {
        TestEngine t;
        Arrivals arrivals;
        bool timerRan = false;
        QTimer::singleShot(20, [&] { timerRan = true; });
        arrivals.send();
        QElapsedTimer elapsed;
        elapsed.start();
        t->PaceSecs(0.3);
        QVERIFY(elapsed.elapsed() >= 290);
        QVERIFY(!timerRan);
        QCOMPARE(arrivals.count, 0);
        // Both were only held back.
        QTRY_VERIFY(timerRan);
        QTRY_COMPARE(arrivals.count, 1);
    }

    void nothingToWaitReturnsAtOnce_data()
    {
        QTest::addColumn<double>("secs");
        QTest::addRow("zero") << 0.0;
        QTest::addRow("negative") << -2.0;
        QTest::addRow("not a number") << std::nan("");
    }
    void nothingToWaitReturnsAtOnce()
    {
        QFETCH(double, secs);
        for (const TestEngine::Time time : {TestEngine::Time::Real, TestEngine::Time::Simulated}) {
            TestEngine t(time);
            bool timerRan = false;
            QObject scope; // the pending timer must not outlive this test's stack
            QTimer::singleShot(0, &scope, [&] { timerRan = true; });
            const QDateTime before = t.clock.now();
            t->WaitSecs(secs);
            t->PaceSecs(secs);
            QVERIFY(!timerRan); // no event ran inside
            QVERIFY(t.waits.requested.isEmpty()); // no time asked for
            QCOMPARE(t.clock.now(), before);
        }
    }

    void waitingBurnsNoCpu()
    {
        TestEngine t;
        for (bool spin : {false, true}) {
            const double before = processCpuSeconds();
            if (spin)
                t->PaceSecs(1.0);
            else
                t->WaitSecs(1.0);
            const double used = processCpuSeconds() - before;
            QVERIFY2(used < 0.05, qPrintable(QStringLiteral("%1 used %2 s of CPU in a 1 s wait")
                                                 .arg(spin ? QStringLiteral("PaceSecs") : QStringLiteral("WaitSecs")).arg(used)));
        }
    }

    void midnightRestartsTheWait()
    {
        // Begun 0.4 s before midnight for 0.6 s: the wait starts over at the roll-over, ~1.0 s in all.
        TestEngine t;
        for (bool spin : {false, true}) {
            t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59, 600)), true);
            QElapsedTimer elapsed;
            elapsed.start();
            if (spin)
                t->PaceSecs(0.6);
            else
                t->WaitSecs(0.6);
            QVERIFY2(elapsed.elapsed() >= 950, qPrintable(QString::number(elapsed.elapsed())));
        }
    }

    // A stop ends the running waits, nested ones too, and every later one at once. A wait that
    // lets no event run wakes for it through the descriptor the signal handler writes to. The
    // waits last a day: only the stop can end them.
    void stopEndsEveryWait()
    {
        constexpr double Day = 86400;
        TestEngine t;
        bool innerEnded = false;
        QList<int> armed;   // the intervals handed to the timer while both waits run, in ms
        int leftArmed = -1; // the timers still armed once the stop was asked for
        QTimer::singleShot(0, [&] {
            // Posted from here, it runs inside the nested wait.
            QTimer::singleShot(0, [&] {
                for (const QAbstractEventDispatcher::TimerInfo &timer :
                     QAbstractEventDispatcher::instance()->registeredTimers(&t->waits()))
                    armed << timer.interval;
                t->requestStop();
                leftArmed = int(QAbstractEventDispatcher::instance()->registeredTimers(&t->waits()).size());
            });
            t->WaitSecs(Day);
            innerEnded = true;
        });
        t->WaitSecs(Day);
        // Both waits ran (12 hours to midnight at most each), and the stop ended them.
        QCOMPARE(armed, (QList<int>{43200000, 43200000}));
        QCOMPARE(leftArmed, 0);
        QVERIFY(innerEnded);
        QVERIFY(t->stopPending());
        // Later waits ask for no time: a zero timer would have run inside a real one.
        bool timerRan = false;
        QObject scope;
        QTimer::singleShot(0, &scope, [&] { timerRan = true; });
        t->WaitSecs(5);
        t->PaceSecs(5);
        QVERIFY(!timerRan);
        TestEngine simulated(TestEngine::Time::Simulated);
        simulated->requestStop();
        simulated->WaitSecs(5);
        simulated->PaceSecs(5);
        QVERIFY(simulated.waits.requested.isEmpty());

        TestEngine spinning;
        int wake[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, wake), 0);
        spinning->setStopWakeFd(wake[0]);
        QVERIFY(!spinning->stopPending());
        std::thread signal([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            [[maybe_unused]] const ssize_t written = ::write(wake[1], "x", 1);
        });
        spinning->PaceSecs(Day);
        signal.join();
        QVERIFY(spinning->stopPending());
        spinning->setStopWakeFd(-1);
        ::close(wake[0]);
        ::close(wake[1]);

        // Raised by the handler beside its byte: read in place of the descriptor.
        TestEngine flagged;
        volatile std::sig_atomic_t raised = 0;
        flagged->setStopRaised(&raised);
        QVERIFY(!flagged->stopPending());
        raised = 1;
        QVERIFY(flagged->stopPending());
        raised = 0;
        QVERIFY(flagged->stopPending()); // a stop once seen stays
    }

    void closingEndsWaits()
    {
        TestEngine t;
        t->setClosing();
        bool timerRan = false;
        QObject scope;
        QTimer::singleShot(0, &scope, [&] { timerRan = true; });
        t->WaitSecs(5);
        QVERIFY(!timerRan); // a zero timer would have run inside a real wait
        TestEngine simulated(TestEngine::Time::Simulated);
        simulated->setClosing();
        simulated->WaitSecs(5);
        simulated->PaceSecs(5);
        QVERIFY(simulated.waits.requested.isEmpty());
    }

    // The program's own waits: the work is suspended, the call returns at once, the event loop
    // goes on (timers, arrivals, windows) while it waits. Both kinds: the force kick's wait no
    // longer holds the program still.
    void programWaitSuspendsTheWork_data()
    {
        QTest::addColumn<bool>("eventsRun");
        QTest::addRow("WaitSecs") << true;
        QTest::addRow("PaceSecs") << false;
    }
    void programWaitSuspendsTheWork()
    {
        QFETCH(bool, eventsRun);
        TestEngine t(TestEngine::Time::Program);
        Arrivals arrivals;
        bool timerRan = false;
        bool over = false;
        const Task<> work = waitOnce(t->waits(), 30, eventsRun, &over);
        QVERIFY(!work.done());
        QCOMPARE(t->waits().suspended(), 1);
        QTimer::singleShot(50, [&] { timerRan = true; });
        QTimer::singleShot(100, [&] { arrivals.send(); });
        QTRY_VERIFY(timerRan && arrivals.count == 1);
        QVERIFY(!over); // both came while the work waited
        t->requestStop();
        QTRY_VERIFY(work.done());
        QVERIFY(over);
    }

    // Once its time is over the work goes on by itself.
    void programWaitEndsWhenItsTimeIsOver()
    {
        TestEngine t(TestEngine::Time::Program);
        bool over = false;
        QElapsedTimer elapsed;
        elapsed.start();
        const Task<> work = waitOnce(t->waits(), 0.3, true, &over);
        QTRY_VERIFY(work.done());
        QVERIFY(over);
        QVERIFY2(elapsed.elapsed() >= 290, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(t->waits().suspended(), 0);
    }

    // A stop ends every suspended wait at once: from the event loop, in its very next turn
    // after the handler that asked for it (which finishes first). Every wait after it ends at
    // once.
    void programStopEndsSuspendedWaitsAtOnce()
    {
        TestEngine t(TestEngine::Time::Program);
        bool first = false, second = false;
        const Task<> a = waitOnce(t->waits(), 30, true, &first);
        const Task<> b = waitOnce(t->waits(), 30, false, &second);
        QCOMPARE(t->waits().suspended(), 2);
        t->requestStop();
        QVERIFY(!first && !second);
        QCoreApplication::processEvents();
        QVERIFY(a.done() && b.done());
        QVERIFY(first && second);
        bool later = false;
        const Task<> c = waitOnce(t->waits(), 5, true, &later);
        QVERIFY(c.done() && later);
    }

    void programClosingEndsSuspendedWaits()
    {
        TestEngine t(TestEngine::Time::Program);
        bool over = false;
        const Task<> work = waitOnce(t->waits(), 30, true, &over);
        t->setClosing();
        QCoreApplication::processEvents();
        QVERIFY(work.done() && over);
    }

    // Work ended where it waits (its owner gone) takes its timer with it: nothing resumes it.
    void programWorkEndedWhileWaiting()
    {
        TestEngine t(TestEngine::Time::Program);
        bool over = false;
        {
            const Task<> work = waitOnce(t->waits(), 0.1, true, &over);
            QCOMPARE(t->waits().suspended(), 1);
        }
        QCOMPARE(t->waits().suspended(), 0);
        QTest::qWait(300);
        QVERIFY(!over);
    }

    void programNothingToWaitEndsAtOnce()
    {
        TestEngine t(TestEngine::Time::Program);
        for (double secs : {0.0, -2.0, std::nan("")}) {
            bool over = false;
            const Task<> work = waitOnce(t->waits(), secs, true, &over);
            QVERIFY(work.done() && over);
        }
        QCOMPARE(t->waits().suspended(), 0);
    }

    // The interval handed to the timer: the wait's length, or what is left of the day when
    // midnight comes first.
    void programWaitArmsTheTimer_data()
    {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<int>("slice");
        QTest::addRow("noon") << QTime(12, 0) << 600;
        QTest::addRow("0.4 s before midnight") << QTime(23, 59, 59, 600) << 400;
    }
    void programWaitArmsTheTimer()
    {
        QFETCH(QTime, start);
        QFETCH(int, slice);
        TestEngine t(TestEngine::Time::Program);
        t.clock.setTime(start); // stands still while the wait is armed
        bool over = false;
        const Task<> work = waitOnce(t->waits(), 0.6, true, &over);
        QList<int> armed;
        for (const QAbstractEventDispatcher::TimerInfo &timer : QAbstractEventDispatcher::instance()->registeredTimers(&t->waits()))
            armed << timer.interval;
        QCOMPARE(armed, QList<int>{slice});
        QTRY_VERIFY(work.done());
    }

    void programMidnightRestartsTheWait()
    {
        TestEngine t(TestEngine::Time::Program);
        t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59, 600)), true);
        QElapsedTimer elapsed;
        elapsed.start();
        bool over = false;
        const Task<> work = waitOnce(t->waits(), 0.6, true, &over);
        QTRY_VERIFY(work.done());
        QVERIFY2(elapsed.elapsed() >= 950, qPrintable(QString::number(elapsed.elapsed())));
    }

    void programWaitingBurnsNoCpu()
    {
        TestEngine t(TestEngine::Time::Program);
        const double before = processCpuSeconds();
        t->WaitSecs(1.0);
        const double used = processCpuSeconds() - before;
        QVERIFY2(used < 0.05, qPrintable(QStringLiteral("used %1 s of CPU in a 1 s wait").arg(used)));
    }
};

QTEST_GUILESS_MAIN(TestWaits)
#include "tst_waits.moc"
