#pragma once

#include "notify/NotifyEvent.h"

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

class ErrorLog;
class QProcess;
class ServerLog;
struct Settings;

// Runs NotifyCommand once for an event, one at a time, beside the checks. The program and its
// arguments are the words of the setting and nothing else, started without a shell; the event
// reaches it only through its environment. Its output (the first OutputLines lines) goes to the
// server log; after TimeoutMs it is ended with everything it started.
class CommandRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 10000;
    static constexpr int OutputLines = 5;
    static constexpr int OutputBytes = 4096;

    CommandRunner(const Settings &settings, ServerLog &log, ErrorLog &errors);
    ~CommandRunner() override;

    // The words of NotifyCommand: blanks apart, double quotes hold blanks.
    static QStringList words(const QString &command);
    // The event as the command's environment sees it, added to base.
    static QProcessEnvironment environment(const NotifyEvent &event, const QString &timeText,
                                           QProcessEnvironment base = QProcessEnvironment::systemEnvironment());

    // False when one is still running or the setting has no words.
    bool run(const QString &command, const NotifyEvent &event, const QString &timeText);
    bool busy() const { return m_process != nullptr; }
    // Ends the one running at once, telling nothing.
    void abort();

signals:
    void done();

private:
    void finished(bool started, int exitCode, bool crashed);
    void killGroup();
    void report(const QString &what, const QString &detail);

    const Settings &m_settings;
    ServerLog &m_log;
    ErrorLog &m_errors;
    QProcess *m_process = nullptr;
    QString m_program;
    QByteArray m_output;
    bool m_outputCut = false;
    bool m_timedOut = false;
    QTimer m_timeout;
};
