#include "core/ErrorLog.h"

#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/Engine.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/TextFormats.h"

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
    QFile file(m_engine.settings.FileLoc + "ErrLog.txt");
    if (file.open(QIODevice::Append)) {
        file.write(Latin1::toBytes(record(fault, TextFormats::generalDateTime(m_engine.clock().now()), strAppMsg)));
        file.close();
    }
    if (!bShutDown)
        return;
    m_engine.dialogs().message("Brimvale has encountered an error and will shut down.\r\n\r\n" + strAppMsg + u'['
                               + QString::number(fault.number) + "]: " + fault.description);
    m_engine.endProcess(1);
}
