#include "log/ServerLog.h"

#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/TextFormats.h"
#include "core/WorkFolder.h"

#include <cstdio>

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
    m_engine.errors.LogError(fault, false, strAppMsg);
    std::fprintf(stderr, "Brimvale: %s: %s; the server log is off until it is opened again.\n",
                 strAppMsg.toLocal8Bit().constData(), fault.description.toLocal8Bit().constData());
    std::fflush(stderr);
}

void ServerLog::OpenServerLog()
{
    try {
        if (m_file.isOpen())
            m_file.close();
        QString error;
        if (!WorkFolder::openForAppend(m_file, m_engine.settings.FileLoc + "servlog.txt", &error))
            throw Fault(Fault::PathFileAccessError, error, QStringLiteral("OpenServerLog"));
    } catch (...) {
        m_engine.errors.LogError(Fault::current(QStringLiteral("OpenServerLog")), true,
                                 QStringLiteral("Error opening server log"));
        return;
    }
    try {
        const QDateTime now = m_engine.clock().now();
        write(Separator + crlf + "Logging Started on " + TextFormats::shortDate(now.date()) + " at "
              + TextFormats::longTime(now.time()) + crlf + Separator + crlf + crlf);
        bLogOpen = true;
    } catch (...) {
        stopLogging(QStringLiteral("OpenServerLog"), QStringLiteral("Error writing out to server log"));
    }
}

void ServerLog::WriteServerLog(const QString &text, bool stamp)
{
    if (!bLogOpen)
        return;
    try {
        QString entry;
        if (stamp)
            entry = u'[' + TextFormats::longTime(m_engine.clock().timeOfDay()) + u']' + crlf;
        entry += text + crlf + crlf;
        write(entry);
    } catch (...) {
        stopLogging(QStringLiteral("WriteServerLog"), QStringLiteral("Error writing out to server log"));
    }
}

void ServerLog::CloseServerLog()
{
    try {
        const Stats &s = m_engine.stats;
        const QDateTime now = m_engine.clock().now();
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
