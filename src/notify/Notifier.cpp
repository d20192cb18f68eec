/*
 * Turns signals from the history, the health report and the announcer into events and feeds them
 * to a webhook and a command. notify() filters an event by kind and offers it to the queue of each
 * receiver that is set; sendNext() moves events from the queues to the receivers that are free. It
 * runs again after a receiver's done signal and, while events are left out, from a timer, so
 * nothing has to wait for a delivery. The settings are read afresh on each pass. stop() is final,
 * as m_stopped is not reset.
 */
#include "notify/Notifier.h"

#include "core/Clock.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "link/ServerHealth.h"
#include "lists/Announcer.h"
#include "log/History.h"
#include "players/AliasWatch.h"
#include "notify/NotifyFormat.h"
#include "state/HealthReport.h"

#include <QCoreApplication>

namespace {

NotifyFormat::Server server(const Settings &s)
{
    return {Latin1::trimBlanks(s.Voice), Latin1::trimBlanks(s.Host) + u':' + QString::number(s.Port)};
}

} // namespace

// The queues call more() only from take(), so the object is complete by the time these lambdas
// run.
Notifier::Notifier(const Settings &settings, const Clock &clock, History &history, HealthReport &healthReport,
                   const ServerHealth &health, Announcer &announcer, ServerLog &log, ErrorLog &errors)
    : m_settings(settings), m_clock(clock), m_health(health), m_posts(clock, [this](int n) { return more(n); }),
      m_commands(clock, [this](int n) { return more(n); }), m_poster(errors), m_runner(settings, log, errors)
{
    connect(&history, &History::recorded, this, &Notifier::historyRecorded);
    connect(&healthReport, &HealthReport::healthChanged, this, &Notifier::healthChanged);
    connect(&announcer, &Announcer::announcementFailed, this, &Notifier::announcementFailed);
    // Queued: the next starts from the event loop, never inside the handler of the last.
    connect(&m_poster, &WebhookPoster::done, this, &Notifier::sendNext, Qt::QueuedConnection);
    connect(&m_runner, &CommandRunner::done, this, &Notifier::sendNext, Qt::QueuedConnection);
    m_leftOutTimer.setInterval(1000);
    connect(&m_leftOutTimer, &QTimer::timeout, this, &Notifier::sendNext);
    // A stop ends the run however it comes (Quit, SIGTERM, the service manager).
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Notifier::stop);
}

// Harmless after an earlier stop: the queues are empty and both aborts return early.
Notifier::~Notifier() { stop(); }

NotifyEvent Notifier::eventFor(const QString &kind, const QString &text) const
{
    NotifyEvent e;
    e.kind = kind;
    e.time = m_clock.now();
    const NotifyFormat::Server where = server(m_settings);
    // With the name "Alpha" the text "and 3 more" becomes "Alpha: and 3 more"; a blank name gives
    // way to host:port.
    e.text = NotifyFormat::line(where.name.isEmpty() ? where.address : where.name, text);
    return e;
}

NotifyEvent Notifier::more(int count) const
{
    NotifyEvent e = eventFor(NotifyEvent::More, QStringLiteral("and ") + QString::number(count) + QStringLiteral(" more"));
    e.count = count;
    return e;
}

void Notifier::historyRecorded(const HistoryEntry &entry)
{
    QString kind;
    QString text;
    if (entry.action == History::Kick) {
        kind = NotifyEvent::Kick;
        text = QStringLiteral("Kicked ") + entry.name + QStringLiteral(" [") + entry.address + QStringLiteral("] for ")
               + entry.reason + u'.';
    } else if (entry.action == History::Ban) {
        kind = NotifyEvent::Ban;
        text = QStringLiteral("Banned ") + entry.name + QStringLiteral(" [") + entry.address + QStringLiteral("] for ")
               + entry.reason + u'.';
    } else if (entry.action == History::BanExpired) {
        kind = NotifyEvent::BanExpired;
        text = entry.reason;
    } else if (entry.action == AliasWatch::Action) {
        // The alert's own line: who may be back, as whom, from where.
        kind = NotifyEvent::Alias;
        text = entry.reason;
    } else {
        // Warnings, spared immune players and announcements said are no news for the admin away.
        return;
    }
    NotifyEvent e = eventFor(kind, text);
    // The time of the record replaces the clock reading from eventFor(). The fields below are
    // copied as recorded; only the text has gone through NotifyFormat::line().
    e.time = entry.when;
    e.slot = entry.slot;
    e.name = entry.name;
    e.address = entry.address;
    e.reason = entry.reason;
    notify(e);
}

void Notifier::healthChanged()
{
    NotifyEvent e = eventFor(NotifyEvent::Health, m_health.changeText());
    // The text tells the change, the reason carries the bare name of the new state.
    e.reason = ServerHealth::stateName(m_health.state());
    notify(e);
}

void Notifier::announcementFailed(const QString &message)
{
    NotifyEvent e = eventFor(NotifyEvent::AnnouncementFailed, QStringLiteral("Error sending timed announcement."));
    e.reason = message;
    notify(e);
}

void Notifier::notify(const NotifyEvent &event)
{
    // The kind More is not among those that can be chosen; such events are made inside the queues
    // and do not pass here.
    if (m_stopped || !NotifyFormat::chosenKinds(m_settings.NotifyEvents).contains(event.kind))
        return;
    // The result is not needed: an event the queue refuses is counted there and told later. Each
    // queue counts for itself, so a slow command does not cost the webhook events.
    if (!m_settings.NotifyURL.trimmed().isEmpty())
        m_posts.offer(event);
    if (!CommandRunner::words(m_settings.NotifyCommand).isEmpty())
        m_commands.offer(event);
    sendNext();
}

void Notifier::sendNext()
{
    if (m_stopped)
        return;
    // A setting cleared meanwhile switches its receiver off at once.
    const QString url = m_settings.NotifyURL.trimmed();
    // clear() drops the count of those left out too, so no "and N more" follows for a receiver
    // switched off.
    if (url.isEmpty())
        m_posts.clear();
    if (CommandRunner::words(m_settings.NotifyCommand).isEmpty())
        m_commands.clear();

    // A valid address makes the poster busy and ends the loop after one post. A refused address
    // leaves it free and sends no done(), so the loop itself goes on until the queue is empty.
    while (!m_poster.busy()) {
        const std::optional<NotifyEvent> next = m_posts.take();
        if (!next)
            break;
        const QByteArray body = NotifyFormat::body(NotifyFormat::fromSetting(m_settings.NotifyFormat), *next, server(m_settings));
        m_poster.post(QUrl(url, QUrl::StrictMode), body);
    }
    // One attempt is enough: the setting has words, so run() takes the event, and even a failed
    // start emits done(), which leads back here.
    if (!m_runner.busy()) {
        if (const std::optional<NotifyEvent> next = m_commands.take())
            m_runner.run(m_settings.NotifyCommand, *next, NotifyFormat::timeText(next->time));
    }

    const bool leftOut = m_posts.leftOut() > 0 || m_commands.leftOut() > 0;
    // Started only when idle, because a restart on each call would keep putting off the tick. Once
    // take() has told the count, the timer stops.
    if (leftOut && !m_leftOutTimer.isActive())
        m_leftOutTimer.start();
    else if (!leftOut)
        m_leftOutTimer.stop();
}

bool Notifier::idle() const
{
    return !m_poster.busy() && !m_runner.busy() && m_posts.waiting() == 0 && m_commands.waiting() == 0;
}

void Notifier::stop()
{
    // Set first, so that a sendNext() already queued in the event loop returns without sending.
    m_stopped = true;
    m_leftOutTimer.stop();
    m_posts.clear();
    m_commands.clear();
    m_poster.abort();
    m_runner.abort();
}
