#pragma once

#include <QDir>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QUdpSocket>

// The real program as these tests start it: headless with "-a" on a private home, its
// settings store written beforehand.

// A loopback UDP port that was free a moment ago, for the program's LocalPort.
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Writes these keys of the [Settings] group into the store under config (made if missing).
inline void writeStore(const QString &config, const QList<QPair<QString, QString>> &values)
{
    QDir().mkpath(config);
    QSettings ini(config + "/brimvale12.ini", QSettings::IniFormat);
    for (const auto &[key, value] : values)
        ini.setValue(QStringLiteral("Settings/") + key, value);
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
