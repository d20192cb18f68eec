#pragma once

#include "SimServer.h"
#include "core/Waits.h"

#include <QCoreApplication>
#include <QList>
#include <QTest>
#include <QUdpSocket>
#include <functional>

// Waits against the simulator that take no real time: a wait is over once the simulator has
// handled every datagram sent before it and what it answered has been taken in. Over loopback
// nothing else can arrive inside a reply window, so a window closes on what happened, not on
// whether a loaded machine gave the simulator a core in time. The clock stands still (the test
// moves it), and every wait asked for is kept, so a test can compare the pacing exactly.
class SimPacedWaits : public WaitTimer
{
public:
    struct Wait
    {
        double secs;
        bool eventsRun;
        bool operator==(const Wait &) const = default;
    };

    QObject *transport = nullptr; // owns the engine's socket
    SimServer *sim = nullptr;

    QList<Wait> requested;

    // Runs inside each wait, once the simulator has handled what reached it and before its
    // answers are taken in: where a test has a peer send something during the wait, after the
    // request and before the reply.
    std::function<void()> settled;

    void pass(double dblSecs, bool eventsRun) override
    {
        requested << Wait{dblSecs, eventsRun};
        // The time passes for the simulator in either kind: what it answers at once is at the
        // engine's socket when the wait is over, read inside it or left to a later one.
        if (!sim || !sim->settle())
            return;
        if (settled)
            settled();
        if (!eventsRun)
            return;
        // A reply the simulator holds back for less than the wait comes inside it.
        if (sim->replyDelay() > 0 && sim->replyDelay() < dblSecs * 1000.0)
            (void)QTest::qWaitFor([this] { return sim->heldReplies() <= 0; }, 30000);
        takeIn();
        // What the replies posted (a queued call, a zero timer) runs inside the wait too.
        for (int round = 0; round < 2; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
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
