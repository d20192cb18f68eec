/*
 * Turns the loaded settings into lines of text about what would hinder a run. startChecks()
 * compares the stored text and the parsed values and returns findings graded by kind. problems()
 * takes those findings first, drops their kind, and adds checks that touch the system: it binds a
 * UDP port, creates a temporary file and opens the list files. No check ends the run early, so one
 * call reports everything it finds, and an empty list means nothing was found.
 */
#include "core/StartupCheck.h"

#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTemporaryFile>
#include <QUdpSocket>

#include <algorithm>

namespace StartupCheck {

QStringList listFileNames()
{
    return {QStringLiteral("servmsg.txt"), QStringLiteral("highping.txt"), QStringLiteral("banned.txt"),
            QStringLiteral("bannedIP.txt"), QStringLiteral("badnames.txt"), QStringLiteral("immuneIP.txt")};
}

QList<Finding> startChecks(const SettingsStore &store, const QString &app, const Settings &s, const QString &fileLoc)
{
    QList<Finding> found;
    const QString path = store.filePath(app);
    if (!QFileInfo::exists(path))
        found.append({Finding::Note, QStringLiteral("no settings file at %1: defaults used").arg(path)});
    // Nothing is read from or written into a folder that someone else can change.
    if (const QString refusal = WorkFolder::refusal(fileLoc); !refusal.isEmpty())
        found.append({Finding::Refusal, refusal});
    // The stored text, not the number read from it: "abc" reads as the default.
    const QString portText = Latin1::trimBlanks(store.readText(app, QStringLiteral("Port"), QString::number(s.Port)));
    int port = 0;
    // Both halves are needed: a stored "abc" fails the parse although s.Port holds a valid
    // default, while "70000" parses and fails the range. The parsed number itself is not used.
    if (!SettingsStore::parseInt(portText, &port) || s.Port < 1 || s.Port > 65535)
        found.append({Finding::Problem, QStringLiteral("Not a port number: %1 (Port in %2)").arg(portText, path)});
    // A value out of range is reported together with the one that replaces it: LogKeep=0 gives "1
    // used".
    if (s.LogKeep < 1 || s.LogKeep > Settings::LogKeepMax)
        found.append({Finding::Problem, QStringLiteral("LogKeep=%1 is outside 1..%2: %3 used")
                                            .arg(s.LogKeep)
                                            .arg(Settings::LogKeepMax)
                                            .arg(std::clamp(s.LogKeep, 1, Settings::LogKeepMax))});
    return found;
}

QStringList problems(const SettingsStore &store, const QString &app, const Settings &s, const QString &fileLoc)
{
    QStringList found;
    for (const Finding &finding : startChecks(store, app, s, fileLoc))
        found << finding.text;
    const QString host = Latin1::trimBlanks(s.Host);
    QHostAddress address;
    // A host name does not parse as an address, so it passes here without being looked up.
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
        // The socket lives only in this block, so the port is free again before the next check.
        // Port 0 passes the range test, and the system then picks a free port for the bind.
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::AnyIPv4, quint16(s.LocalPort), QAbstractSocket::DontShareAddress))
            found << QStringLiteral("The local port %1 is in use (%2)").arg(s.LocalPort).arg(probe.errorString());
    }
    // Tried, not asked: permissions alone do not tell of a read-only mount.
    QTemporaryFile probe(fileLoc + QStringLiteral("brimvale-check-XXXXXX"));
    // The temporary file is created by open() and removed when probe is destroyed on return.
    if (!QFileInfo(fileLoc).isDir() || !probe.open())
        found << QStringLiteral("The working folder %1 cannot be written").arg(QDir::toNativeSeparators(fileLoc));
    // A missing list file is no problem, since the start creates it; only one that exists and will
    // not open is reported.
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
