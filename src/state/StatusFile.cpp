#include "state/StatusFile.h"

#include "core/Clock.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/WorkFolder.h"
#include "link/ServerHealth.h"
#include "core/Stats.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // sees half of it, but not synced to the disk at every check as QSaveFile would. Made with
    // a plain exclusive create: a file made unnamed and linked afterwards costs the file system
    // twice the bookkeeping, and this runs at every check.
    const QByteArray path = QFile::encodeName(filePath());
    const QByteArray bytes = Latin1::toBytes(text());
    const auto fail = [&](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    struct stat old = {};
    const bool existed = ::lstat(path.constData(), &old) == 0;
    QByteArray temporary = path + ".XXXXXX";
    // A new file is private (mkostemp makes it 0600); an existing one keeps its mode.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    const auto discard = [&](int code) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(code);
    };
    const mode_t mode = old.st_mode & 0777;
    if (existed && mode != 0600 && ::fchmod(fd, mode) != 0)
        return discard(errno);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return discard(n < 0 ? errno : EIO);
        done += n;
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(code);
    }
    if (::rename(temporary.constData(), path.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(code);
    }
    return true;
}
