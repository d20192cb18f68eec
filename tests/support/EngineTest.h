#pragma once

#include "TestEngine.h"

#include <memory>

// What a test class holds between init() and cleanup(): the engine, with its lists read from
// the empty working folder once started.
class EngineTest
{
protected:
    std::unique_ptr<TestEngine> t;

    void startEngine()
    {
        t = std::make_unique<TestEngine>();
        (*t)->lists().loadAll();
    }
    Settings &s() { return (*t)->settings(); }
    QString errLog() const { return t->readWorkFile(QStringLiteral("ErrLog.txt")); }
};
