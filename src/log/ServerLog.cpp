#include "log/ServerLog.h"

#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/TextFormats.h"
#include "core/WorkFolder.h"

namespace {
const QString crlf = QStringLiteral("\r\n");
}

void ServerLog::write(const QString &text)
{
    const QByteArray bytes = Latin1::toBytes(text);
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        throw Fault(Fault::DeviceIoError, m_file.errorString(), QStringLiteral("ServerLog"));
}

void ServerLog::OpenServerLog()
{
    try {
        if (m_file.isOpen())
            m_file.close();
        QString error;
        if (!WorkFolder::openForAppend(m_file, m_engine.settings.FileLoc + "servlog.txt", &error))
            throw Fault(Fault::PathFileAccessError, error, QStringLiteral("OpenServerLog"));
        const QDateTime now = m_engine.clock().now();
        write(Separator + crlf + "Logging Started on " + TextFormats::shortDate(now.date()) + " at "
              + TextFormats::longTime(now.time()) + crlf + Separator + crlf + crlf);
        bLogOpen = true;
    } catch (...) {
        m_engine.errors.LogError(Fault::current(QStringLiteral("OpenServerLog")), true,
                                 QStringLiteral("Error opening server log"));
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
        m_engine.errors.LogError(Fault::current(QStringLiteral("WriteServerLog")), true,
                                 QStringLiteral("Error writing out to server log"));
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
        m_engine.errors.LogError(Fault::current(QStringLiteral("CloseServerLog")), true,
                                 QStringLiteral("Error closing server log"));
    }
}

void ServerLog::closeWithoutSummary()
{
    if (m_file.isOpen())
        m_file.close();
    bLogOpen = false;
}
