#pragma once

#include "FakeDialogs.h"
#include "FakeHostLookup.h"
#include "FakeView.h"
#include "ManualClock.h"
#include "RealWaits.h"
#include "SimPacedWaits.h"
#include "SimulatedWaits.h"
#include "TestAssembly.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The assembled logic on a private configuration and working directory, with a settable clock,
// scripted message boxes, a recording view and host lookups answered by the test. The process
// never ends: a shutdown is recorded.
class TestEngine
{
public:
    // Real: the waits take real time, as against the simulator, and each is over when the call
    // that asked for it returns (see RealWaits). Simulated: they take none and move the clock on
    // instead (see SimulatedWaits), and waits records them. PacedBySim: they take none either and
    // each is over once the simulator set in paced.sim is done with what was sent before it
    // (see SimPacedWaits), and paced records them. Program: the program's own waits, which
    // suspend the work and return to the event loop: a check started by a tick is still
    // running when the call returns.
    enum class Time { Real, Simulated, PacedBySim, Program };
    explicit TestEngine(Time time = Time::Real);

    Assembly &operator*() { return *engine; }
    TestAssembly *operator->() { return engine.get(); }

    // The working directory (FileLoc), ending with '/'.
    QString workDir() const { return work.path() + '/'; }
    QString configDir() const { return config.path(); }
    QString exeDir() const { return exe.path(); }
    QString workFile(const QString &name) const { return workDir() + name; }
    // Whole file as bytes, Latin-1 text.
    QString readWorkFile(const QString &name) const;
    void writeWorkFile(const QString &name, const QByteArray &bytes) const;

    QTemporaryDir config;
    QTemporaryDir work;
    QTemporaryDir exe;
    ManualClock clock;
    SimulatedWaits waits{clock};
    SimPacedWaits paced;
    RealWaits real;
    FakeHostLookup hostLookup; // no test asks the system's resolver
    FakeDialogs dialogs;
    FakeView view;
    QList<int> endedWith; // exit codes of recorded shutdowns
    QStringList printed;  // the lines meant for standard error
    std::unique_ptr<TestAssembly> engine;
};
