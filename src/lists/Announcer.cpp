#include "lists/Announcer.h"

#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Latin1.h"
#include "link/ConsoleText.h"

#include <algorithm>
#include <random>

void Announcer::Announce_Timer_Control(const QString &strMode)
{
    AnnounceMinutes = 0;
    if (strMode == "ON") {
        m_engine.app.timAnnounce.setInterval(60000);
        m_engine.app.timAnnounce.start();
    } else {
        m_engine.app.timAnnounce.stop();
    }
}

int Announcer::pickMessage()
{
    ListFiles &lists = m_engine.lists;
    const int count = static_cast<int>(lists.ServerMessages.size());
    if (count == 0)
        return -1;
    if (m_engine.settings.MsgRandom) {
        std::mt19937 generator(static_cast<std::mt19937::result_type>(m_engine.clock().now().toMSecsSinceEpoch()));
        std::uniform_real_distribution<double> draw(0.0, 1.0);
        // Rounding can let the draw touch 1.0; keep the index inside the list.
        return std::min(static_cast<int>(draw(generator) * count), count - 1);
    }
    // Out of range only if the list shrank without a load; start over then.
    const int index = lists.NextServerMessage >= 0 && lists.NextServerMessage < count ? lists.NextServerMessage : 0;
    lists.NextServerMessage = index + 1 < count ? index + 1 : 0;
    return index;
}

void Announcer::timAnnounce_Timer()
{
    const Settings &s = m_engine.settings;
    ++AnnounceMinutes;
    if (AnnounceMinutes < s.lngAnnounce)
        return;
    AnnounceMinutes = 0;
    if (!m_engine.app.bRunning)
        return;
    const QString voice = Latin1::trimBlanks(s.Voice);
    const QString prefix = voice.isEmpty() ? QStringLiteral("say ") : QStringLiteral("say ") + voice + QStringLiteral(": ");
    const int index = pickMessage();
    const QString message = index >= 0 ? m_engine.lists.ServerMessages.at(index) : QString();
    // A list file's line must not start a second console command, whatever it holds.
    const QString cmd = prefix + ConsoleText::clean(m_engine.variables.expandVariables(message, -1));
    if (m_engine.queue.bQueueBusy) {
        // The minute tick lands in a check's drain whenever the check interval divides a minute:
        // the round is said once that drain is over, and the next round keeps its time.
        m_engine.queue.whenIdle([this, cmd] {
            if (m_engine.app.bRunning)
                say(cmd);
        });
        return;
    }
    say(cmd);
}

void Announcer::say(const QString &cmd)
{
    if (m_engine.queue.AddSrvCmd(cmd, true, true, true, 0))
        m_engine.history.record(History::Announcement, QString(), QString(), QString(), cmd.mid(4));
    else
        reportRefused();
}

void Announcer::reportRefused()
{
    m_engine.output.append(QStringLiteral("Error sending timed announcement.\r\n"));
    if (m_engine.settings.SaveLog)
        m_engine.serverLog.WriteServerLog(QStringLiteral("Error sending timed announcement."), false);
}
