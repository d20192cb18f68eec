#pragma once

#include "app/Assembly.h"
#include "core/Task.h"

#include <QCoreApplication>

// The assembled logic as the tests drive it, with the waits a test calls and asserts after.
class TestAssembly : public Assembly
{
public:
    using Assembly::Assembly;

    // A wait of the program's, over by the return: under a test's timer it ends inside the call;
    // under the program's own the test's loop runs until it is over.
    void WaitSecs(double dblSecs) { finish(wait(dblSecs, true)); }
    void PaceSecs(double dblSecs) { finish(wait(dblSecs, false)); }

    // Runs events until the task has ended.
    template <typename T>
    static void finish(const Task<T> &task)
    {
        while (!task.done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

private:
    Task<> wait(double dblSecs, bool eventsRun)
    {
        if (eventsRun)
            co_await waits().WaitSecs(dblSecs);
        else
            co_await waits().PaceSecs(dblSecs);
    }
};
