#include "enforce/CheckCycle.h"

#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Fault.h"
#include "core/MainView.h"
#include "link/ConsoleText.h"

#include <algorithm>

namespace {

// bInCheck stays set for exactly as long as an admitted check runs, whichever way it ends.
class InCheck
{
public:
    explicit InCheck(bool &flag) : m_flag(flag) { m_flag = true; }
    ~InCheck() { m_flag = false; }
    InCheck(const InCheck &) = delete;
    InCheck &operator=(const InCheck &) = delete;

private:
    bool &m_flag;
};

} // namespace

void CheckCycle::timKickcheck_Timer()
{
    Application &app = m_engine.app;
    MainView &view = m_engine.view();
    if (!bInCheck && m_engine.queue.bQueueBusy) {
        // Another drain holds the queue (an announcement, a say): its status request would be
        // refused. The tick runs once that drain is over; a second tick meanwhile adds nothing.
        if (!m_tickWaiting) {
            m_tickWaiting = true;
            m_engine.queue.whenIdle([this] {
                m_tickWaiting = false;
                if (m_engine.app.bRunning)
                    timKickcheck_Timer();
            });
        }
        return;
    }
    m_engine.output.append(QStringLiteral("\r\nRunning a TK check.....\r\n"));
    app.timProgress.stop();
    view.setProgressValue(view.progressMaximum());
    // A tick that arrives while an earlier check waits inside the queue runs no check.
    if (!bInCheck) {
        enableControls(0);
        const int checks = m_engine.stats.checks;
        m_engine.health.checkStarted();
        m_goodScan = false;
        TkCheck();
        // A check skipped while a command awaits its reply tells nothing about the server.
        if (m_engine.stats.checks != checks)
            checkEnded();
        enableControls(1);
    }
    app.intProgress = 0;
    view.setProgressValue(view.progressMinimum());
    if (app.bRunning)
        app.timProgress.start();
}

void CheckCycle::timProgress_Timer()
{
    Application &app = m_engine.app;
    MainView &view = m_engine.view();
    ++app.intProgress;
    double value = app.intProgress;
    // A late check tick lets the count run past the bar; it then stays full.
    if (view.progressMaximum() > view.progressMinimum())
        value = std::clamp(value, view.progressMinimum(), view.progressMaximum());
    view.setProgressValue(value);
}

void CheckCycle::enableControls(int on)
{
    const bool enabled = on == 1;
    m_engine.view().setCommandControlsEnabled(enabled);
    m_engine.view().setTrayFlashing(!enabled);
}

void CheckCycle::TkCheck()
{
    const Settings &s = m_engine.settings;
    ServerLog &log = m_engine.serverLog;
    if (s.SaveLog)
        log.WriteServerLog(QStringLiteral("Running a TK check."), true);
    if (m_engine.queue.bWaitReply) {
        if (s.SaveLog)
            log.WriteServerLog(QStringLiteral("...skipped check, still waiting for server."), false);
        return;
    }

    const InCheck inCheck(bInCheck);
    ++m_engine.stats.checks;
    // Before the force kick and the rules, so a ban that has ended kicks no one.
    m_engine.banExpiry.expire(m_engine.clock().now());
    // Hand edits of the list files take effect at this check; the status request's wait is the
    // interval across which a changed file must hold still to be read.
    m_engine.lists.lookForChanges();
    const auto reloadEditedLists = [&] {
        for (const QString &file : m_engine.lists.reloadChangedLists()) {
            const QString line = file + QStringLiteral(" changed on disk: list reloaded.");
            m_engine.output.append(line + QStringLiteral("\r\n"));
            if (s.SaveLog)
                log.WriteServerLog(line, false);
        }
    };

    if (s.KickBanned && s.ForceKick) {
        const QStringList commands = forceKickCommands();
        if (!s.Warn && !s.NameCheck && !s.KickPing && !s.KickTeleFrag) {
            for (const QString &command : commands) {
                if (!m_engine.queue.AddSrvCmd(command, true, true, true, 0) && s.SaveLog)
                    log.WriteServerLog(QStringLiteral("Error: TKCheck couldn' add name for Forced Kick check"), false);
            }
            m_engine.queue.SendCommands();
            if (s.SaveLog && !s.LogBrief)
                log.WriteServerLog(QStringLiteral("...force kicking."), false);
            reloadEditedLists();
            return;
        }
        for (const QString &command : commands) {
            m_engine.transport.UDPClient_SendMessage(command, true, true);
            m_engine.transport.holdReplyWindow();
            m_engine.SpinWaitSecs(s.CommandDelay);
            m_engine.transport.endReplyWindow();
        }
        if (s.SaveLog && !s.LogBrief)
            log.WriteServerLog(QStringLiteral("...force kicking."), false);
    }

    // The dialog never stores less than 1; a store edited by hand must not stop the checks.
    const int interval = std::max(1, s.StatusInterval);
    const QString cmd = m_engine.stats.checks % interval == 0 ? QStringLiteral("status") : QStringLiteral("getStatus");
    const bool gotStatus = m_engine.status.sendStatus(cmd);
    reloadEditedLists();
    if (!gotStatus) {
        if (s.SaveLog)
            log.WriteServerLog(QStringLiteral("...couldn't get good status for TK check."), false);
        return;
    }

    m_goodScan = true;
    runRules();
    m_engine.queue.SendCommands();
    m_engine.status.updatePlayerGrid();
}

void CheckCycle::checkEnded()
{
    if (m_engine.health.checkEnded()) {
        const ServerHealth &health = m_engine.health;
        const QString text = health.changeText();
        if (m_engine.settings.SaveLog)
            m_engine.serverLog.WriteServerLog(text, true);
        m_engine.printLine(text);
        m_engine.output.append(QStringLiteral("\r\n") + text + QStringLiteral("\r\n"));
        m_engine.view().setServerHealth(health.shortText(), health.trouble());
    }
    m_engine.statusFile.checked(m_goodScan);
    QString error;
    if (!m_engine.statusFile.write(&error))
        m_engine.errors.LogRecurring(Fault(Fault::DeviceIoError, error + QStringLiteral(": ")
                                                                     + m_engine.statusFile.filePath(),
                                           QStringLiteral("StatusFile")),
                                     QStringLiteral("Error writing the status file (StatusFile)"));
}

QStringList CheckCycle::forceKickCommands()
{
    // A copy: the list may be reloaded while the queue waits. Each entry goes between the
    // quotes as stored, blanks included, so the server matches it whole.
    const QStringList bannedNames = m_engine.lists.BannedNames;
    QStringList commands;
    QStringList misread;
    for (const QString &entry : bannedNames) {
        const QString command = ConsoleText::kickByName(entry);
        if (command.isEmpty())
            misread << u'"' + entry + u'"';
        else
            commands << command;
    }
    // Kicking such an entry by name would kick a client slot or everyone; only the banned-player
    // rule, by slot, can remove its bearer. Said once per load of the list.
    const Settings &s = m_engine.settings;
    if (!misread.isEmpty() && s.SaveLog && m_misreadLoggedAt != m_engine.lists.BannedNamesLoads) {
        m_misreadLoggedAt = m_engine.lists.BannedNamesLoads;
        m_engine.serverLog.WriteServerLog(QStringLiteral("Force kick skips banned names the server would read as a "
                                                         "client slot or as all players: ")
                                              + misread.join(QStringLiteral(", ")),
                                          false);
    }
    return commands;
}

void CheckCycle::runRules()
{
    const Settings &s = m_engine.settings;
    PlayerRules &rules = m_engine.rules;
    if (s.KickTK)
        rules.kickTkPlayers();
    if (s.KickBanned)
        rules.kickBannedPlayers();
    if (s.KickTeleFrag)
        rules.kickTeleFragPlayers();
    if (s.KickPing)
        rules.kickSlowPlayers();
    if (s.QPort)
        rules.kickQPortPlayers();
    if (s.Rate)
        rules.kickRatePlayers();
    if (s.NameCheck)
        rules.kickBadNamePlayers();
    if (s.KickImpersonators)
        m_engine.impersonators.kickImpersonators();
    if (s.Warn)
        rules.warnPlayers();
}
