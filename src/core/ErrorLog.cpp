#include "core/ErrorLog.h"

#include "core/Clock.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/TextFormats.h"
#include "core/WorkFolder.h"

#include <QFile>

QString ErrorLog::record(const Fault &fault, const QString &stamp, const QString &strAppMsg)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("\"[") + stamp + "] - Error " + QString::number(fault.number) + ": " + fault.description + crlf
        + "\tCalling Function: " + fault.source + crlf
        + "\tLast DLL: " + QString::number(fault.lastOsError) + crlf
        + "\tSource: " + fault.source + crlf
        + "\tAppMsg: " + strAppMsg
        + u'"' + crlf;
}

void ErrorLog::LogError(const Fault &fault, bool bShutDown, const QString &strAppMsg)
{
    // A log that cannot be written is not recorded anywhere; the shutdown goes on regardless.
    QFile file;
    if (WorkFolder::openForAppend(file, m_settings.FileLoc + "ErrLog.txt")) {
        file.write(Latin1::toBytes(record(fault, TextFormats::generalDateTime(m_clock.now()), strAppMsg)));
        file.close();
    }
    if (!bShutDown)
        return;
    m_owner.fatal("Brimvale has encountered an error and will shut down.\r\n\r\n" + strAppMsg + u'['
                  + QString::number(fault.number) + "]: " + fault.description);
}

void ErrorLog::LogRecurring(const Fault &fault, const QString &strAppMsg)
{
    const QDateTime now = m_clock.now();
    const QString key = fault.source + u'\n' + fault.description;
    auto it = m_recurring.find(key);
    if (it != m_recurring.end()) {
        const qint64 secs = it->written.secsTo(now);
        // A clock set back counts as the hour being over.
        if (secs >= 0 && secs < RecurringSecs) {
            ++it->since;
            return;
        }
    }
    Fault recorded = fault;
    if (it != m_recurring.end() && it->since > 0)
        recorded.description += QStringLiteral(" (") + QString::number(it->since) + QStringLiteral(" more times since ")
                                + TextFormats::generalDateTime(it->written) + u')';
    // Only a handful of faults recur; a host typed anew each time must not grow this for ever.
    if (m_recurring.size() >= 16 && it == m_recurring.end())
        m_recurring.clear();
    m_recurring.insert(key, Recurring{now, 0});
    LogError(recorded, false, strAppMsg);
}
