#include "log/ServerLog.h"

#include "core/Clock.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "core/TextFormats.h"
#include "core/WorkFolder.h"
#include "log/LogRotation.h"

#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

namespace {
const QString crlf = QStringLiteral("\r\n");
}

void ServerLog::write(const QString &text)
{
    const QByteArray bytes = Latin1::toBytes(text);
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        throw Fault(Fault::DeviceIoError, m_file.errorString(), QStringLiteral("ServerLog"));
}

QString ServerLog::clipReply(const QString &piece)
{
    if (piece.size() <= ReplyBound)
        return piece;
    qsizetype kept = ReplyBound;
    if (piece.at(kept - 1) == u'\r' && piece.at(kept) == u'\n')
        --kept; // a line break stays whole
    return piece.left(kept) + crlf + "[... " + QString::number(piece.size() - kept)
        + " more bytes of this reply not logged]";
}

void ServerLog::stopLogging(const QString &routine, const QString &strAppMsg)
{
    const Fault fault = Fault::current(routine);
    m_file.close();
    bLogOpen = false;
    m_stopped = true;
    // Told once until a write works again, however often a retry meets the same full disk.
    if (m_told)
        return;
    m_told = true;
    m_errors.LogError(fault, false, strAppMsg);
    std::fprintf(stderr, "Brimvale: %s: %s; the server log is off until a write works again.\n",
                 strAppMsg.toLocal8Bit().constData(), fault.description.toLocal8Bit().constData());
    std::fflush(stderr);
}

void ServerLog::ignoreFileSizeSignal()
{
    // Past a file-size limit a write then fails like one on a full disk, instead of ending the
    // process without its summary.
    std::signal(SIGXFSZ, SIG_IGN);
}

void ServerLog::retry()
{
    if (bLogOpen || !m_stopped || !m_settings.SaveLog)
        return;
    m_retrying = true;
    OpenServerLog();
    m_retrying = false;
}

QString ServerLog::path() const
{
    return m_settings.FileLoc + "servlog.txt";
}

void ServerLog::OpenServerLog()
{
    try {
        if (m_file.isOpen())
            m_file.close();
        m_stopped = false;
        m_rotationFailed = false;
        // A log left over the limit by an earlier run is rotated before this run's header.
        if (!m_rotating && LogRotation::due(QFileInfo(path()).size(), m_settings.LogMaxKiB))
            LogRotation::rotate(path(), m_settings.LogKeep);
        QString error;
        if (!WorkFolder::openForAppend(m_file, m_settings.FileLoc + "servlog.txt", &error))
            throw Fault(Fault::PathFileAccessError, error, QStringLiteral("OpenServerLog"));
    } catch (...) {
        if (m_retrying) {
            // Still off; the failure has been told.
            m_stopped = true;
            return;
        }
        m_errors.LogError(Fault::current(QStringLiteral("OpenServerLog")), true,
                                 QStringLiteral("Error opening server log"));
        return;
    }
    try {
        const QDateTime now = m_clock.now();
        write(Separator + crlf + "Logging Started on " + TextFormats::shortDate(now.date()) + " at "
              + TextFormats::longTime(now.time()) + crlf + Separator + crlf + crlf);
        bLogOpen = true;
        m_told = false;
    } catch (...) {
        stopLogging(QStringLiteral("OpenServerLog"), QStringLiteral("Error writing out to server log"));
    }
}

void ServerLog::WriteServerLog(const QString &text, bool stamp)
{
    // A log stopped by a failed write is tried again at each stamped entry (every check has one).
    if (!bLogOpen && stamp)
        retry();
    if (!bLogOpen)
        return;
    try {
        QString entry;
        if (stamp)
            entry = u'[' + TextFormats::longTime(m_clock.timeOfDay()) + u']' + crlf;
        entry += text + crlf + crlf;
        write(entry);
    } catch (...) {
        stopLogging(QStringLiteral("WriteServerLog"), QStringLiteral("Error writing out to server log"));
        return;
    }
    // Only between entries, so that no entry is split across two files.
    if (!m_rotating && !m_rotationFailed && LogRotation::due(m_file.size(), m_settings.LogMaxKiB))
        rotate();
}

bool ServerLog::note(const QString &text, bool stamp)
{
    if (!m_settings.SaveLog)
        return false;
    WriteServerLog(text, stamp);
    return true;
}

void ServerLog::followSwitch()
{
    if (m_settings.SaveLog && !bLogOpen)
        OpenServerLog();
    else if (!m_settings.SaveLog && bLogOpen)
        CloseServerLog();
}

void ServerLog::detail(const QString &text, bool stamp)
{
    if (m_settings.SaveLog && !m_settings.LogBrief)
        WriteServerLog(text, stamp);
}

void ServerLog::command(const QString &brief, const QString &echo)
{
    if (m_settings.SaveLog)
        WriteServerLog(m_settings.LogBrief ? brief : echo, false);
}

void ServerLog::reply(const QString &piece)
{
    // Clipped only when it is written: the work is not done for a reply that is not logged.
    if (m_settings.SaveLog && !m_settings.LogBrief)
        WriteServerLog(clipReply(piece), false);
}

void ServerLog::rotate()
{
    m_rotating = true;
    CloseServerLog();
    // A summary that could not be written has stopped logging: that waits for the next open.
    if (m_stopped) {
        m_rotating = false;
        return;
    }
    QString error;
    const bool rotated = LogRotation::rotate(path(), m_settings.LogKeep, &error);
    OpenServerLog();
    m_rotating = false;
    if (!rotated) {
        // The log goes on in the same file; rotation waits for the next open.
        m_rotationFailed = true;
        WriteServerLog(QStringLiteral("Warning: servlog.txt could not be rotated (") + error + u')', true);
    }
}

void ServerLog::reopen()
{
    if (!bLogOpen) {
        retry();
        return;
    }
    struct stat opened = {}, named = {};
    const bool inPlace = ::fstat(m_file.handle(), &opened) == 0
                         && ::lstat(QFile::encodeName(path()).constData(), &named) == 0
                         && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    if (inPlace)
        return;
    CloseServerLog();
    OpenServerLog();
}

void ServerLog::CloseServerLog()
{
    try {
        const Stats &s = m_stats;
        const QDateTime now = m_clock.now();
        const auto n = [](int v) { return QString::number(v); };
        write(Separator + crlf
              + "Logging Completed on " + TextFormats::shortDate(now.date()) + " at " + TextFormats::longTime(now.time()) + crlf
              + "Server Stats:" + crlf
              + "  - Brimvale started on " + TextFormats::shortDate(s.startdate) + " at " + TextFormats::longTime(s.starttime) + u'.' + crlf
              + "  - Hosted " + n(s.totalplayers) + " total players." + crlf
              + "  - Ran " + n(s.totalmaps) + " maps total." + crlf
              + "  - Ran " + n(s.checks) + " total checks." + crlf
              + "  - Banned " + n(s.banadds) + " players." + crlf
              + "  - Kicked " + n(s.bankicks) + " banned players." + crlf
              + "  - Kicked " + n(s.pingkicks) + " players for high ping." + crlf
              + "  - Kicked " + n(s.tkkicks) + " players for TKs." + crlf
              + "  - Kicked " + n(s.otherkicks) + " players for other rules." + crlf
              + "  - Closed while on " + s.map + " map." + crlf
              + "  - Closed with " + n(s.players) + " players on the server." + crlf
              + Separator + crlf);
        m_file.close();
        bLogOpen = false;
    } catch (...) {
        stopLogging(QStringLiteral("CloseServerLog"), QStringLiteral("Error closing server log"));
    }
}

void ServerLog::closeWithoutSummary()
{
    if (m_file.isOpen())
        m_file.close();
    bLogOpen = false;
}
