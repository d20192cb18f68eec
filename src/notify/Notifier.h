#pragma once

#include "notify/CommandRunner.h"
#include "notify/NotifyEvent.h"
#include "notify/NotifyQueue.h"
#include "notify/WebhookPoster.h"

#include <QObject>
#include <QTimer>

class Announcer;
class Clock;
class ErrorLog;
class HealthReport;
class History;
class ServerHealth;
class ServerLog;
struct HistoryEntry;
struct Settings;

// Word when something happens: kicks, bans and expired bans from the history, the server's
// health, announcements the queue refused. Each chosen event goes to the webhook (NotifyURL)
// and to the command (NotifyCommand), each with a queue of its own; nothing here holds up a
// check, a kick or a stop.
class Notifier : public QObject
{
    Q_OBJECT
public:
    Notifier(const Settings &settings, const Clock &clock, History &history, HealthReport &healthReport,
             const ServerHealth &health, Announcer &announcer, ServerLog &log, ErrorLog &errors);
    ~Notifier() override;

    // Sends the event where the settings say, when NotifyEvents chooses its kind.
    void notify(const NotifyEvent &event);
    // The end of the run: what waits is dropped, what is in flight ended; nothing goes out after.
    void stop();
    bool stopped() const { return m_stopped; }
    // Nothing waits to go out and nothing is in flight (events left out aside).
    bool idle() const;

private:
    void historyRecorded(const HistoryEntry &entry);
    void healthChanged();
    void announcementFailed(const QString &message);
    // The one line with the server's name (or address) first.
    NotifyEvent eventFor(const QString &kind, const QString &text) const;
    NotifyEvent more(int count) const;
    void sendNext();

    const Settings &m_settings;
    const Clock &m_clock;
    const ServerHealth &m_health;
    NotifyQueue m_posts;
    NotifyQueue m_commands;
    WebhookPoster m_poster;
    CommandRunner m_runner;
    // While events are left out: looks each second whether their "and N more" may go.
    QTimer m_leftOutTimer;
    bool m_stopped = false;
};
