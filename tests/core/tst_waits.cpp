#include "TestEngine.h"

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

    // A stop ends the running waits, nested ones too, and every later one at once. A wait that
    // lets no event run wakes for it through the descriptor the signal handler writes to.
    void stopEndsEveryWait()
    {
        TestEngine t;
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 innerEnded = -1;
        QTimer::singleShot(50, [&] {
            t->WaitSecs(30);
            innerEnded = elapsed.elapsed();
        });
        QTimer::singleShot(100, [&] { t->requestStop(); });
        t->WaitSecs(30);
        QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(innerEnded >= 0);
        QVERIFY(t->stopPending());
        elapsed.restart();
        t->WaitSecs(5);
        t->SpinWaitSecs(5);
        QVERIFY(elapsed.elapsed() < 1000);

        TestEngine spinning;
        int wake[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, wake), 0);
        spinning->setStopWakeFd(wake[0]);
        QVERIFY(!spinning->stopPending());
        std::thread signal([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            [[maybe_unused]] const ssize_t written = ::write(wake[1], "x", 1);
        });
        elapsed.restart();
        spinning->SpinWaitSecs(30);
        signal.join();
        QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(spinning->stopPending());
        spinning->setStopWakeFd(-1);
        ::close(wake[0]);
        ::close(wake[1]);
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
