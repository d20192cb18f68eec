#pragma once

#include "core/Task.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class ActivityOutput;
class Clock;
class CommandQueue;
class ListFiles;
class MessageVariables;
class ServerLog;
struct Settings;

// Timed announcements from servmsg.txt.
class Announcer : public QObject
{
    Q_OBJECT
public:
    // running: whether the checks are running; announcements are said only then.
    Announcer(const Settings &settings, ListFiles &lists, const MessageVariables &variables, CommandQueue &queue,
              ActivityOutput &output, ServerLog &log, const Clock &clock, std::function<bool()> running);

    // Starts the minute timer anew (its minute count back at 0), or stops it.
    void restartAnnouncing(bool on);
    // As the admin leaves the announcement window: a timer that stays on keeps its minute count.
    void switchTo(bool on);
    void timAnnounce_Timer();

    int AnnounceMinutes = 0;
    // Ticks once a minute while announcements are on.
    QTimer timAnnounce;

signals:
    // A round has gone out: message is what was said.
    void announced(const QString &message);
    // A round the queue refused: message is what was to be said.
    void announcementFailed(const QString &message);

private:
    // Index into ServerMessages, or -1 when there are none.
    int pickMessage();
    // Said through the queue; announced once it has gone out.
    void say(const QString &cmd);
    Task<> saying(QString cmd);
    void reportRefused(const QString &cmd);

    const Settings &m_settings;
    ListFiles &m_lists;
    const MessageVariables &m_variables;
    CommandQueue &m_queue;
    ActivityOutput &m_output;
    ServerLog &m_log;
    const Clock &m_clock;
    std::function<bool()> m_running;
    TaskScope m_jobs; // last, so the work ends first
};
