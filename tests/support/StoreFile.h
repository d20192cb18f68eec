#pragma once

#include <QDir>
#include <QList>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QUdpSocket>

// The settings store as a test writes it by hand before a start and reads it back after: the
// file under a configuration folder, keys of its [Settings] group.

inline QString storePath(const QString &config) { return config + QStringLiteral("/brimvale12.ini"); }

// Keys of the store's [Settings] group and their values, written in order: a later value for a
// key wins.
using StoreValues = QList<QPair<QString, QString>>;

// Writes these keys of the [Settings] group into the store under config (made if missing).
inline void writeStore(const QString &config, const StoreValues &values)
{
    QDir().mkpath(config);
    QSettings ini(storePath(config), QSettings::IniFormat);
    for (const auto &[key, value] : values)
        ini.setValue(QStringLiteral("Settings/") + key, value);
}

// A key of the [Settings] group as the store holds it now; missing when it has none.
inline QString storedValue(const QString &config, const QString &key, const QString &missing = {})
{
    return QSettings(storePath(config), QSettings::IniFormat).value(QStringLiteral("Settings/") + key, missing).toString();
}

// A loopback UDP port that was free a moment ago, for the program's LocalPort.
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Ports that were free a moment ago, all different: the probes stay bound until all are known.
inline QList<quint16> freeUdpPorts(int count)
{
    QList<QUdpSocket *> probes;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        probes << new QUdpSocket;
        probes.last()->bind(QHostAddress::AnyIPv4, 0);
        ports << probes.last()->localPort();
    }
    qDeleteAll(probes);
    return ports;
}
