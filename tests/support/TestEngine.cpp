/*
 * Assembles the logic around the test's fakes, temporary folders and chosen timer, and gives tests
 * access to files in the working folder. The environment is filled in first and the engine built
 * from it; the real and paced timers are linked to the engine's parts only afterwards, as these do
 * not exist earlier.
 */
#include "TestEngine.h"

#include "core/Latin1.h"

#include <QFile>

TestEngine::TestEngine(Time time)
{
    Assembly::Environment env;
    env.clock = &clock;
    env.hostLookup = &hostLookup;
    // Time::Program matches no branch, so waitTimer keeps its default.
    if (time == Time::Real)
        env.waitTimer = &real;
    else if (time == Time::Simulated)
        env.waitTimer = &waits;
    else if (time == Time::PacedBySim)
        env.waitTimer = &paced;
    env.dialogs = &dialogs;
    env.view = &view;
    env.configDir = config.path();
    env.exeDir = exe.path();
    // A portable copy: a blank FileLoc is the executable's folder, which the tests look into.
    QFile(exe.filePath(QStringLiteral("brimvale.portable"))).open(QIODevice::WriteOnly);
    env.dataDir = work.path() + "/data";
    env.endProcess = [this](int code) { endedWith << code; };
    env.printLine = [this](const QString &line) { printed << line; };
    engine = std::make_unique<TestAssembly>(env);
    real.waits = &engine->waits();
    real.clock = &clock;
    paced.transport = &engine->transport();
    engine->settings().FileLoc = workDir();
}

QString TestEngine::readWorkFile(const QString &name) const
{
    QFile file(workFile(name));
    // A file that cannot be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Latin1::fromBytes(file.readAll());
}

void TestEngine::writeWorkFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(workFile(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}
