/*
 * Passes each check's result to ServerHealth and, only when that reports a change, sends one line
 * of text to the log, the printer, the activity output and the window. The status file is then
 * updated and written after every check, changed or not.
 */
#include "state/HealthReport.h"

#include "core/ActivityOutput.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/MainView.h"
#include "link/ServerHealth.h"
#include "log/ServerLog.h"
#include "state/StatusFile.h"

HealthReport::HealthReport(ServerHealth &health, StatusFile &statusFile, ServerLog &log,
                           ActivityOutput &output, ErrorLog &errors, const ViewSlot &view,
                           std::function<void(const QString &)> printLine)
    : m_health(health), m_statusFile(statusFile), m_log(log), m_output(output),
      m_errors(errors), m_view(view), m_printLine(std::move(printLine))
{
}

QString HealthReport::lastSeen() const
{
    if (m_health.state() != ServerHealth::State::NotAnswering)
        return {};
    // An invalid time means no good scan is on record, giving "not seen yet"; one at 14:05 gives
    // "last seen 14:05".
    const QDateTime last = m_statusFile.lastGoodScan();
    return last.isValid() ? QStringLiteral("last seen ") + last.toString(QStringLiteral("HH:mm"))
                          : QStringLiteral("not seen yet");
}

void HealthReport::checkStarted() { m_health.checkStarted(); }

void HealthReport::checkEnded(bool goodScan, bool scanAsked)
{
    // Both flags are bool, so swapping them would still compile; scanAsked goes first here.
    if (m_health.checkEnded(scanAsked, goodScan)) {
        const QString text = m_health.changeText();
        m_log.note(text, true);
        m_printLine(text);
        m_output.append(QStringLiteral("\r\n") + text + QStringLiteral("\r\n"));
        m_view->setServerHealth(m_health.shortText(), m_health.trouble(), lastSeen());
        // Directly connected slots run inside this emit, before the status file below takes in
        // this check.
        emit healthChanged();
    }
    m_statusFile.checked(goodScan);
    QString error;
    if (!m_statusFile.write(&error))
        m_errors.LogRecurring(Fault(Fault::DeviceIoError, error + QStringLiteral(": ") + m_statusFile.filePath(),
                                    QStringLiteral("StatusFile")),
                              QStringLiteral("Error writing the status file (StatusFile)"));
}
