/*
 * Starts an external command for an event and turns its end into server log lines and, on failure,
 * an error log entry. run() sets the process going and returns; its output, its end and the
 * time-out come in through signals, and finished() closes the run and emits done(). m_process
 * marks a run in progress: run() refuses while it is set, and finished() and abort() clear it.
 */
#include "notify/CommandRunner.h"

#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "log/ServerLog.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <unistd.h>

CommandRunner::CommandRunner(const Settings &settings, ServerLog &log, ErrorLog &errors)
    : m_settings(settings), m_log(log), m_errors(errors)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(TimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // Set before the kill, or finished() would see only a process ended by a signal.
        m_timedOut = true;
        killGroup();
    });
}

CommandRunner::~CommandRunner() { abort(); }

QStringList CommandRunner::words(const QString &command) { return QProcess::splitCommand(command); }

QProcessEnvironment CommandRunner::environment(const NotifyEvent &event, const QString &timeText,
                                               QProcessEnvironment base)
{
    // insert() replaces a variable of the same name in base, and empty values are set too, so no
    // inherited value passes for part of the event.
    base.insert(QStringLiteral("BRIMVALE_EVENT"), event.kind);
    base.insert(QStringLiteral("BRIMVALE_TEXT"), event.text);
    base.insert(QStringLiteral("BRIMVALE_NAME"), event.name);
    base.insert(QStringLiteral("BRIMVALE_ADDRESS"), event.address);
    base.insert(QStringLiteral("BRIMVALE_SLOT"), event.slot);
    base.insert(QStringLiteral("BRIMVALE_REASON"), event.reason);
    base.insert(QStringLiteral("BRIMVALE_TIME"), timeText);
    return base;
}

bool CommandRunner::run(const QString &command, const NotifyEvent &event, const QString &timeText)
{
    if (m_process)
        return false;
    QStringList args = words(command);
    if (args.isEmpty())
        return false;
    m_program = args.takeFirst();
    m_output.clear();
    m_outputCut = m_timedOut = false;
    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    m_process->setArguments(args);
    m_process->setProcessEnvironment(environment(event, timeText));
    // A missing directory would make the start fail; without one the command runs in the program's
    // own.
    if (QFileInfo(m_settings.FileLoc).isDir())
        m_process->setWorkingDirectory(m_settings.FileLoc);
    // A command that reads its input meets the end of file at once instead of waiting for the
    // time-out.
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so the time-out ends whatever the command started as well.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        const QByteArray bytes = m_process->readAllStandardOutput();
        // With 4000 bytes kept and 200 arriving, room is 96: 96 are kept and the cut is noted.
        // Once full, reading goes on so that the command does not block on a full pipe.
        const qsizetype room = OutputBytes - m_output.size();
        if (bytes.size() > room)
            m_outputCut = true;
        m_output += bytes.left(std::max<qsizetype>(room, 0));
    });
    // QProcess emits no finished signal when the start fails; a crash does emit it and is handled
    // there.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finished(false, -1, false);
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        finished(true, exitCode, status == QProcess::CrashExit);
    });
    // Started first, so that a start failing at once finds the timer running and finished() stops
    // it.
    m_timeout.start();
    m_process->start();
    return true;
}

void CommandRunner::finished(bool started, int exitCode, bool crashed)
{
    // Cleared first: a second signal for the same run returns below, and busy() is already false
    // when done() goes out.
    QProcess *process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    m_timeout.stop();
    m_output += process->readAllStandardOutput().left(std::max<qsizetype>(OutputBytes - m_output.size(), 0));
    process->disconnect(this);
    // Not deleted directly, since this runs inside one of the process's own signals.
    process->deleteLater();

    if (!m_output.isEmpty()) {
        QStringList lines = Latin1::fromBytes(m_output).split(u'\n');
        // Output ending in a line break splits into one empty piece too many: "a\nb\n" gives "a",
        // "b" and "".
        if (lines.last().isEmpty())
            lines.removeLast();
        const bool more = m_outputCut || lines.size() > OutputLines;
        for (const QString &line : lines.mid(0, OutputLines)) {
            QString shown = line;
            if (shown.endsWith(u'\r'))
                shown.chop(1);
            m_log.note(QStringLiteral("Notify command: ") + shown);
        }
        if (more)
            m_log.note(QStringLiteral("Notify command: (more output left out)"));
    }

    // The time-out is asked before the crash because its SIGKILL also counts as one. Exit code 0
    // reports nothing.
    if (!started)
        report(QStringLiteral("could not be started"), QStringLiteral("not found or not allowed to run"));
    else if (m_timedOut)
        report(QStringLiteral("ended"), QStringLiteral("still running after ") + QString::number(TimeoutMs / 1000)
                                            + QStringLiteral(" s"));
    else if (crashed)
        report(QStringLiteral("failed"), QStringLiteral("ended by a signal"));
    else if (exitCode != 0)
        report(QStringLiteral("failed"), QStringLiteral("exit code ") + QString::number(exitCode));
    emit done();
}

void CommandRunner::killGroup()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    // Not yet waited for, the command's process id still names its group.
    const qint64 pid = m_process->processId();
    // A negative id addresses the whole group; 0 would address this program's own.
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    // Reaches the child even if it has not yet made its group.
    m_process->kill();
}

void CommandRunner::abort()
{
    m_timeout.stop();
    if (!m_process)
        return;
    // Disconnected before the kill, so neither finished() nor done() follows.
    m_process->disconnect(this);
    killGroup();
    m_process->waitForFinished(1000);
    delete std::exchange(m_process, nullptr);
}

void CommandRunner::report(const QString &what, const QString &detail)
{
    // The program alone names the fault: its arguments may hold a token.
    m_errors.LogRecurring(Fault(Fault::SendFailed, QStringLiteral("Notify command ") + QDir::toNativeSeparators(m_program)
                                                        + u' ' + what,
                                QStringLiteral("CommandRunner")),
                          QStringLiteral("Error running the notify command: ") + detail + QStringLiteral(" (CommandRunner)"));
}
