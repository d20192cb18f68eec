#include "enforce/ForceKick.h"

#include "core/Settings.h"
#include "core/Waits.h"
#include "enforce/RuleTable.h"
#include "link/CommandQueue.h"
#include "link/ConsoleText.h"
#include "lists/ListFiles.h"
#include "log/ServerLog.h"

Task<ForceKick::Then> ForceKick::run()
{
    const Settings &s = m_settings;
    ServerLog &log = m_log;
    if (!s.KickBanned || !s.ForceKick)
        co_return Then::Status;
    bool misread = false;
    const QStringList kicks = commands(&misread);
    // Their replies tell which kicks the server carried out: those are counted and recorded.
    m_rules.forceKicksSent(kicks);
    if (!s.Warn && !s.NameCheck && !s.KickPing && !s.KickTeleFrag) {
        // Each name in a drain of its own, then one more drain for whatever is left.
        for (const QString &command : kicks) {
            if (m_queue.AddSrvCmd(command, true, false, true, 0))
                co_await m_queue.drain();
            else
                log.note(QStringLiteral("Error: TKCheck couldn' add name for Forced Kick check"));
        }
        co_await m_queue.drain();
        log.detail(QStringLiteral("...force kicking."));
        // A banned name the server would misread is reached only by its slot: the full
        // status and the banned-player rule that kicks by it.
        if (!misread || m_waits.stopPending() || m_waits.closing())
            co_return Then::EndCheck;
        co_return Then::FullStatus;
    }
    // Sent at once, CommandDelay apart, each one's reply taken in during its wait; the queue is
    // held meanwhile, so nothing else goes out between them.
    const CommandQueue::Hold held(m_queue);
    for (const QString &command : kicks) {
        // Built before the wait, not as a temporary of the co_await: the compiler destroys such a
        // temporary twice, and the command's text with it.
        Task<SrvReply> sent = m_queue.sendHeld(SrvCmd{command, true, true, 0}, s.CommandDelay);
        co_await sent;
    }
    log.detail(QStringLiteral("...force kicking."));
    co_return Then::Status;
}

QStringList ForceKick::commands(bool *misreadBanned)
{
    // A copy: the list may be reloaded while the queue waits. Each entry goes between the
    // quotes as stored, blanks included, so the server matches it whole.
    const QStringList bannedNames = m_lists.BannedNames;
    QStringList commands;
    QStringList misread;
    for (const QString &entry : bannedNames) {
        const QString command = ConsoleText::kickByName(entry);
        if (command.isEmpty())
            misread << u'"' + entry + u'"';
        else
            commands << command;
        if (misreadBanned && ConsoleText::kickNameMisread(entry))
            *misreadBanned = true;
    }
    // Kicking such an entry by name would kick a client slot or everyone; only the banned-player
    // rule, by slot, can remove its bearer. Said once per load of the list.
    const Settings &s = m_settings;
    if (!misread.isEmpty() && s.SaveLog && m_misreadLoggedAt != m_lists.BannedNamesLoads) {
        m_misreadLoggedAt = m_lists.BannedNamesLoads;
        m_log.WriteServerLog(QStringLiteral("Force kick skips banned names the server would read as a "
                                            "client slot or as all players, or that a kick by name "
                                            "cannot carry: ")
                                 + misread.join(QStringLiteral(", ")),
                             false);
    }
    return commands;
}
