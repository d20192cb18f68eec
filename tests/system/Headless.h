#pragma once

#include "SimServer.h"

#include <QDir>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QUdpSocket>

// The real program as these tests start it: headless with "-a" on a private home, its
// settings store written beforehand.

// Keys of the store's [Settings] group and their values, written in order: a later value for a
// key wins.
using StoreValues = QList<QPair<QString, QString>>;

// A loopback UDP port that was free a moment ago, for the program's LocalPort.
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Writes these keys of the [Settings] group into the store under config (made if missing).
inline void writeStore(const QString &config, const StoreValues &values)
{
    QDir().mkpath(config);
    QSettings ini(config + "/brimvale12.ini", QSettings::IniFormat);
    for (const auto &[key, value] : values)
        ini.setValue(QStringLiteral("Settings/") + key, value);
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

// Starts the program with "-a", its settings store under config and its data under home.
// The channel mode is the caller's, set before.
inline void startHeadless(QProcess &brimvale, const QString &home, const QString &config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + "/data");
    env.insert(QStringLiteral("HOME"), home);
    brimvale.setProcessEnvironment(env);
    brimvale.start(QStringLiteral(BRIMVALE_EXE_PATH), {QStringLiteral("-a")});
}
