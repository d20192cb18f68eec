#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

// Lets every event posted so far in this thread run. A call queued now is delivered after them,
// so once it has run, a queued reaction that did not happen is not going to.
inline bool runPostedEvents(int timeoutMs = 5000)
{
    bool ran = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&ran] { return ran; }, timeoutMs);
}
