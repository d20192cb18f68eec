#include "TestEngine.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <cmath>
#include <ctime>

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
        QVERIFY(elapsed.elapsed() < 1000);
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
        t->SpinWaitSecs(0.3);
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
        TestEngine t;
        bool timerRan = false;
        QObject scope; // the pending timer must not outlive this test's stack
        QTimer::singleShot(0, &scope, [&] { timerRan = true; });
        QElapsedTimer elapsed;
        elapsed.start();
        t->WaitSecs(secs);
        t->SpinWaitSecs(secs);
        QVERIFY(elapsed.elapsed() < 50);
        QVERIFY(!timerRan); // no event ran inside
    }

    void waitingBurnsNoCpu()
    {
        TestEngine t;
        for (bool spin : {false, true}) {
            const double before = processCpuSeconds();
            if (spin)
                t->SpinWaitSecs(1.0);
            else
                t->WaitSecs(1.0);
            const double used = processCpuSeconds() - before;
            QVERIFY2(used < 0.05, qPrintable(QStringLiteral("%1 used %2 s of CPU in a 1 s wait")
                                                 .arg(spin ? QStringLiteral("SpinWaitSecs") : QStringLiteral("WaitSecs")).arg(used)));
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
                t->SpinWaitSecs(0.6);
            else
                t->WaitSecs(0.6);
            QVERIFY2(elapsed.elapsed() >= 950 && elapsed.elapsed() < 1400,
                     qPrintable(QString::number(elapsed.elapsed())));
        }
    }

    void closingEndsWaits()
    {
        TestEngine t;
        t->setClosing();
        QElapsedTimer elapsed;
        elapsed.start();
        t->WaitSecs(5);
        QVERIFY(elapsed.elapsed() < 100);
    }
};

QTEST_GUILESS_MAIN(TestWaits)
#include "tst_waits.moc"
