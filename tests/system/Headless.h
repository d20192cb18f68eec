#pragma once

#include "SimServer.h"
#include "StoreFile.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// The real programs as these tests start them: the window program headless with "-a", or
// brimvaled, on a private home, the settings store written beforehand.

// The two faces of one logic: every test that needs no window runs against both, one data row
// each, the row's tag the program's name.
inline QStringList programs() { return {QStringLiteral("brimvale"), QStringLiteral("brimvaled")}; }

inline QString programPath(const QString &program)
{
    return program == u"brimvaled" ? QStringLiteral(BRIMVALED_EXE_PATH) : QStringLiteral(BRIMVALE_EXE_PATH);
}

// A "program" column and a row per program.
inline void addProgramRows()
{
    QTest::addColumn<QString>("program");
    for (const QString &program : programs())
        QTest::newRow(qPrintable(program)) << program;
}

// The environment a program runs headless in. brimvaled gets no display at all and a platform
// that would need one: had it made anything of a window, it would end there.
inline void headlessEnvironment(QProcessEnvironment &env, const QString &program)
{
    if (program == u"brimvaled") {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
}

// A store for runs against the simulator: its address and password, the working folder with
// the server log kept, a check every 5 s, and the first start's questions already answered.
inline StoreValues simStore(const SimServer &sim, const QString &work, quint16 localPort)
{
    return {{QStringLiteral("FileLoc"), work},
            {QStringLiteral("SaveLog"), QStringLiteral("True")},
            {QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("Port"), QString::number(sim.port())},
            {QStringLiteral("Pwd"), sim.password()},
            {QStringLiteral("LocalPort"), QString::number(localPort)},
            {QStringLiteral("CheckInt"), QStringLiteral("5000")},
            {QStringLiteral("RunBefore"), QStringLiteral("1")}};
}

// Starts the program checking at once ("-a" for the window program), its settings store under
// config and its data under home. The channel mode is the caller's, set before.
inline void startHeadless(QProcess &brimvale, const QString &home, const QString &config,
                          const QString &program = QStringLiteral("brimvale"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    headlessEnvironment(env, program);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + "/data");
    env.insert(QStringLiteral("HOME"), home);
    brimvale.setProcessEnvironment(env);
    brimvale.start(programPath(program), program == u"brimvaled" ? QStringList() : QStringList{QStringLiteral("-a")});
}
