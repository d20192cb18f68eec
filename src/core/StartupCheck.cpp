#include "core/StartupCheck.h"

#include "core/Latin1.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTemporaryFile>
#include <QUdpSocket>

namespace StartupCheck {

QStringList listFileNames()
{
    return {QStringLiteral("servmsg.txt"), QStringLiteral("highping.txt"), QStringLiteral("banned.txt"),
            QStringLiteral("bannedIP.txt"), QStringLiteral("badnames.txt"), QStringLiteral("immuneIP.txt")};
}

QStringList problems(const Settings &s, const QString &fileLoc)
{
    QStringList found;
    const QString host = Latin1::trimBlanks(s.Host);
    QHostAddress address;
    if (host.isEmpty())
        found << QStringLiteral("No server address (Host is empty)");
    else if (address.setAddress(host) && address.isEqual(QHostAddress(QHostAddress::AnyIPv4), QHostAddress::TolerantConversion))
        found << QStringLiteral("The server address is the untouched default ") + host;
    if (Latin1::trimBlanks(s.Pwd).isEmpty())
        found << QStringLiteral("No rcon password (Pwd is empty): kicks, bans and announcements cannot work");
    if (s.LocalPort == s.Port) {
        found << QStringLiteral("The local port %1 is the server's port").arg(s.LocalPort);
    } else if (s.LocalPort < 0 || s.LocalPort > 65535) {
        found << QStringLiteral("The local port %1 is not a port number").arg(s.LocalPort);
    } else {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::AnyIPv4, quint16(s.LocalPort), QAbstractSocket::DontShareAddress))
            found << QStringLiteral("The local port %1 is in use (%2)").arg(s.LocalPort).arg(probe.errorString());
    }
    // Tried, not asked: permissions alone do not tell of a read-only mount.
    QTemporaryFile probe(fileLoc + QStringLiteral("brimvale-check-XXXXXX"));
    if (!QFileInfo(fileLoc).isDir() || !probe.open())
        found << QStringLiteral("The working folder %1 cannot be written").arg(QDir::toNativeSeparators(fileLoc));
    for (const QString &name : listFileNames()) {
        QFile file(fileLoc + name);
        if (file.exists() && !file.open(QIODevice::ReadOnly))
            found << QStringLiteral("The list file %1 cannot be read (%2)").arg(file.fileName(), file.errorString());
    }
    if (!s.SaveLog)
        found << QStringLiteral("Logging is off (SaveLog): nothing is kept in servlog.txt");
    return found;
}

} // namespace StartupCheck
