#include "state/StatusFile.h"

#include "core/Clock.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/WorkFolder.h"
#include "link/ServerHealth.h"
#include "core/Stats.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString stamp(const QDateTime &when)
{
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("never");
}

} // namespace

StatusFile::StatusFile(const Clock &clock, const Settings &settings, const Stats &stats, const ServerHealth &health)
    : m_clock(clock), m_settings(settings), m_stats(stats), m_health(health)
{
}

QString StatusFile::filePath() const { return m_settings.FileLoc + FileName; }

void StatusFile::checked(bool goodScan)
{
    m_lastCheck = m_clock.now();
    m_stoppedAt = QDateTime();
    if (goodScan)
        m_lastGoodScan = m_lastCheck;
    m_mostPlayers = std::max(m_mostPlayers, m_stats.players);
}

void StatusFile::stopped() { m_stoppedAt = m_clock.now(); }

QString StatusFile::text() const
{
    const bool stopped = m_stoppedAt.isValid();
    const auto n = [](int v) { return QString::number(v); };
    const QString crlf = QStringLiteral("\r\n");
    return "last check: " + stamp(m_lastCheck) + crlf
           + "last good scan: " + stamp(m_lastGoodScan) + crlf
           + "health: " + (stopped ? QStringLiteral("stopped") : ServerHealth::stateName(m_health.state())) + crlf
           + "health since: " + stamp(stopped ? m_stoppedAt : m_health.since()) + crlf
           + "map: " + m_stats.map + crlf
           + "players: " + n(m_stats.players) + crlf
           + "players at most: " + n(std::max(m_mostPlayers, m_stats.players)) + crlf
           + "kicks since start: " + n(m_stats.pingkicks + m_stats.bankicks + m_stats.tkkicks + m_stats.otherkicks) + crlf
           + "bans since start: " + n(m_stats.banadds) + crlf
           + "version: " + QStringLiteral(BRIMVALE_VERSION) + crlf;
}

bool StatusFile::write(QString *error) const
{
    // Written beside the old file and renamed over it; a link planted in its place is refused.
    if (!WorkFolder::mayReplace(filePath(), error))
        return false;
    // A monitoring file that the next check writes again: renamed into place so a reader never
    // sees half of it, but not synced to the disk at every check as QSaveFile would.
    const QString path = filePath();
    const QFileInfo old(path);
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    const QByteArray bytes = Latin1::toBytes(text());
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A new file is private (QTemporaryFile makes it so); an existing one keeps its mode.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()
        || (old.exists() && !file.setPermissions(old.permissions())))
        return fail(file.errorString());
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    file.setAutoRemove(false);
    return true;
}
