#pragma once

#include <QObject>
#include <QString>
#include <functional>

class ActivityOutput;
class ErrorLog;
class ServerHealth;
class ServerLog;
class StatusFile;
class ViewSlot;

// What each check tells the admin about the server: a line wherever he looks when its health
// changes (server log, standard error, the activity output, the window), and status.txt.
class HealthReport : public QObject
{
    Q_OBJECT
public:
    // printLine: one line for whoever runs the program unattended.
    HealthReport(ServerHealth &health, StatusFile &statusFile, ServerLog &log,
                 ActivityOutput &output, ErrorLog &errors, const ViewSlot &view,
                 std::function<void(const QString &)> printLine);

    void checkStarted();
    // After a check that ran; goodScan when its status request was read, scanAsked when it
    // asked for one (a force kick alone does not).
    void checkEnded(bool goodScan, bool scanAsked = false);

signals:
    // The server's health is new (ServerHealth says what it is now); told after the line.
    void healthChanged();

private:
    // While the server does not answer: when the roster was last read, as the window shows it.
    QString lastSeen() const;

    ServerHealth &m_health;
    StatusFile &m_statusFile;
    ServerLog &m_log;
    ActivityOutput &m_output;
    ErrorLog &m_errors;
    const ViewSlot &m_view;
    std::function<void(const QString &)> m_printLine;
};
