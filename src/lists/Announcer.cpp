/*
 * Counts minute ticks and, once the configured number is reached, sends one list message as a say
 * command through the command queue. The tick builds the whole command at once; a busy queue only
 * delays it through whenIdle. Sending runs as a coroutine held by m_jobs, which reports by signal
 * whether the queue took the command.
 */
#include "lists/Announcer.h"

#include "core/ActivityOutput.h"
#include "core/Clock.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "link/CommandQueue.h"
#include "link/ConsoleText.h"
#include "lists/ListFiles.h"
#include "lists/MessageVariables.h"
#include "log/ServerLog.h"

#include <algorithm>
#include <random>

Announcer::Announcer(const Settings &settings, ListFiles &lists, const MessageVariables &variables,
                     CommandQueue &queue, ActivityOutput &output, ServerLog &log, const Clock &clock,
                     std::function<bool()> running)
    : m_settings(settings), m_lists(lists), m_variables(variables), m_queue(queue), m_output(output),
      m_log(log), m_clock(clock), m_running(std::move(running))
{
    QObject::connect(&timAnnounce, &QTimer::timeout, &timAnnounce, [this] { timAnnounce_Timer(); });
}

void Announcer::switchTo(bool on)
{
    if (on != timAnnounce.isActive())
        restartAnnouncing(on);
}

void Announcer::restartAnnouncing(bool on)
{
    AnnounceMinutes = 0;
    if (on) {
        timAnnounce.setInterval(60000);
        // Starting a running timer restarts it, so the first tick comes a full minute after this
        // call.
        timAnnounce.start();
    } else {
        timAnnounce.stop();
    }
}

int Announcer::pickMessage()
{
    ListFiles &lists = m_lists;
    const int count = static_cast<int>(lists.ServerMessages.size());
    if (count == 0)
        return -1;
    if (m_settings.MsgRandom) {
        // Seeded from the clock for each pick, so no state is kept between rounds and a message
        // may repeat. With 4 entries a draw of 0.6 gives 2.4, cut to index 2.
        std::mt19937 generator(static_cast<std::mt19937::result_type>(m_clock.now().toMSecsSinceEpoch()));
        std::uniform_real_distribution<double> draw(0.0, 1.0);
        // Rounding can let the draw touch 1.0; keep the index inside the list.
        return std::min(static_cast<int>(draw(generator) * count), count - 1);
    }
    return ListFiles::takeNext(lists.NextServerMessage, count);
}

void Announcer::timAnnounce_Timer()
{
    const Settings &s = m_settings;
    ++AnnounceMinutes;
    if (AnnounceMinutes < s.lngAnnounce)
        return;
    // Reset before the running check: a round due while the checks are stopped is skipped, and the
    // next comes a full interval later.
    AnnounceMinutes = 0;
    if (!m_running())
        return;
    const QString voice = Latin1::trimBlanks(s.Voice);
    const QString prefix = voice.isEmpty() ? QStringLiteral("say ") : QStringLiteral("say ") + voice + QStringLiteral(": ");
    const int index = pickMessage();
    const QString message = index >= 0 ? m_lists.ServerMessages.at(index) : QString();
    // A list file's line must not start a second console command, whatever it holds.
    const QString cmd = prefix + ConsoleText::clean(m_variables.expandVariables(message, -1));
    if (m_queue.busy()) {
        // The minute tick lands in a check's drain whenever the check interval divides a minute:
        // the round is said once that drain is over, and the next round keeps its time.
        m_queue.whenIdle([this, cmd] {
            // Asked again, as the checks may have stopped while the command waited.
            if (m_running())
                say(cmd);
        });
        return;
    }
    say(cmd);
}

void Announcer::say(const QString &cmd) { m_jobs.start(saying(cmd)); }

// Takes cmd by value: the coroutine needs its own copy once the caller's string is gone.
Task<> Announcer::saying(QString cmd)
{
    if (!m_queue.AddSrvCmd(cmd, true, false, true, 0)) {
        reportRefused(cmd);
        co_return;
    }
    co_await m_queue.drain();
    // Cuts the four characters of "say "; a voice prefix stays in the message.
    emit announced(cmd.mid(4));
}

void Announcer::reportRefused(const QString &cmd)
{
    m_output.append(QStringLiteral("Error sending timed announcement.\r\n"));
    m_log.note(QStringLiteral("Error sending timed announcement."));
    emit announcementFailed(cmd.mid(4));
}
