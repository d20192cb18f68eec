#pragma once

#include <QFile>
#include <QString>

class Clock;
class ErrorLog;
struct Settings;
struct Stats;

// servlog.txt in the working directory: kept open between OpenServerLog and CloseServerLog,
// only ever appended to. Writers say what an entry is; the logging switches decide here alone
// what goes in: SaveLog off keeps everything out, LogBrief leaves out the details and the
// replies and logs each command by its masked text instead of its echo.
class ServerLog
{
public:
    // The summary at the close reports stats.
    ServerLog(const Settings &settings, const Clock &clock, const Stats &stats, ErrorLog &errors)
        : m_settings(settings), m_clock(clock), m_stats(stats), m_errors(errors)
    {
    }

    static inline const QString Separator = QString(52, u'-');
    // A reply datagram is logged up to this many characters: more than the server puts in one
    // (about 8000), so an honest reply is logged whole and a hostile one cannot fill the disk.
    static constexpr qsizetype ReplyBound = 8192;

    // The text a reply datagram is logged as: piece itself, or its first ReplyBound characters
    // and a note of how many were left out.
    static QString clipReply(const QString &piece);

    bool bLogOpen = false;

    void OpenServerLog();
    // Opens the log when SaveLog is on and it is closed; closes it when SaveLog is off.
    void followSwitch();
    // An entry written whenever the log is open, whatever the switches say (the log's own
    // notes, what the admin is told). A stamped entry starts with the time of day.
    void WriteServerLog(const QString &text, bool stamp);
    // What happened: written while SaveLog is on. True when the switches let it in.
    bool note(const QString &text, bool stamp = false);
    // How a check went, step by step: written while SaveLog is on and LogBrief off.
    void detail(const QString &text, bool stamp = false);
    // A command sent: its echo, or with LogBrief only brief (the command, any secret masked).
    void command(const QString &brief, const QString &echo);
    // A reply datagram's text, clipped to ReplyBound: a detail.
    void reply(const QString &piece);
    void CloseServerLog();
    // A fault ends the process: the file is closed without its summary.
    void closeWithoutSummary();
    // After a hangup: a log moved or removed from its place gets its summary and is started
    // anew in place; one still in place is kept open. A log stopped by a failed write is tried
    // again; one closed by the admin stays closed.
    void reopen();
    // SIGXFSZ ignored, for the whole process: a write past a file-size limit fails instead.
    static void ignoreFileSizeSignal();

    QString path() const;

private:
    void write(const QString &text);
    // A write failed (a full disk, say): logging stops with one record and one line on
    // standard error, and everything else goes on. The next OpenServerLog tries again.
    void stopLogging(const QString &routine, const QString &strAppMsg);
    // Opens a log that stopLogging stopped, while SaveLog is on; a failure is not told again.
    void retry();
    // Past LogMaxKiB: summary, rename with the older ones shifted, a new log with its header.
    void rotate();

    const Settings &m_settings;
    const Clock &m_clock;
    const Stats &m_stats;
    ErrorLog &m_errors;
    QFile m_file;
    bool m_stopped = false;  // stopLogging ran since the last open
    bool m_rotating = false;
    bool m_rotationFailed = false; // not tried again until the next open
    bool m_told = false;     // a failed write was told and none has worked since
    bool m_retrying = false;
};
