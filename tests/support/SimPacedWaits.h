#pragma once

#include "SimServer.h"
#include "core/Waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>
#include <cmath>
#include <thread>

// Real waits against the simulator that last, besides their time, until the simulator has
// handled every datagram sent before the wait and what it answered at once has been taken in.
// A reply window then closes on what happened, not on whether the simulator was given a core
// in time on a loaded machine. Without a simulator they are plain real waits.
class SimPacedWaits : public WaitTimer
{
public:
    Waits *waits = nullptr;       // a stop asked for ends the wait
    QObject *transport = nullptr; // owns the engine's socket
    SimServer *sim = nullptr;

    void pass(double dblSecs, bool eventsRun) override
    {
        QElapsedTimer elapsed;
        elapsed.start();
        const qint64 ms = static_cast<qint64>(std::ceil(dblSecs * 1000.0));
        if (!eventsRun) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        if (sim && sim->settle())
            takeIn();
        const qint64 left = ms - elapsed.elapsed();
        if (left <= 0 || waits->stopPending() || waits->closing()) {
            // Its time is over, yet what has come due runs inside it, as in any wait.
            QCoreApplication::processEvents();
            return;
        }
        QEventLoop loop;
        QTimer::singleShot(left, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        QObject::connect(waits, &Waits::stopRequested, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    // Over loopback the answers are queued at the engine's socket once the simulator is done.
    void takeIn()
    {
        const QUdpSocket *socket = transport ? transport->findChild<QUdpSocket *>() : nullptr;
        if (socket)
            (void)QTest::qWaitFor([socket] { return !socket->hasPendingDatagrams(); }, 5000);
    }
};
