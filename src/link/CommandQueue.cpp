#include "link/CommandQueue.h"

#include "core/Engine.h"
#include "core/Fault.h"
#include "core/MainView.h"
#include "link/Framing.h"

#include <QTimer>

CommandQueue::CommandQueue(Engine &engine) : srvqueue(Capacity), m_engine(engine) {}

bool CommandQueue::AddSrvCmd(const QString &Cmd, bool bShowT, bool bDoNow, bool bRconCmd, int intPause)
{
    try {
        if (bQueueBusy)
            return false;
        // A full queue refuses like a busy one: the caller reports the lost command itself.
        if (intQueueTop + 1 >= Capacity)
            return false;
        ++intQueueTop;
        SrvCmd &entry = srvqueue[static_cast<std::size_t>(intQueueTop)];
        entry.Cmd = Cmd;
        entry.bShowT = bShowT;
        entry.bRconCmd = bRconCmd;
        entry.intPause = intPause;
        if (bDoNow)
            SendCommands();
        return true;
    } catch (...) {
        m_engine.errors.LogError(Fault::current(QStringLiteral("AddSrvCmd")), true,
                                 QStringLiteral("Error adding to srvqueue (AddSrvCmd)"));
        return false;
    }
}

void CommandQueue::SendCommands()
{
    // A drain already waiting further up the stack sends everything queued; a second one
    // entering during its waits would send the same entries twice.
    if (bQueueBusy)
        return;
    try {
        const Settings &s = m_engine.settings;
        m_engine.view().setQueueButtonsEnabled(false);
        bQueueBusy = true;
        m_engine.WaitSecs(1.0);
        const int last = intQueueTop;
        for (int i = 0; i <= last && !m_engine.closing() && !m_engine.stopPending(); ++i) {
            const SrvCmd entry = srvqueue.at(static_cast<std::size_t>(i));
            bWaitReply = true;
            m_engine.transport.UDPClient_SendMessage(entry.Cmd, entry.bShowT, entry.bRconCmd);
            // The reply is taken in for as long as this command is waited for, and no longer.
            m_engine.transport.holdReplyWindow();
            m_engine.WaitSecs(s.CommandDelay);
            if (entry.intPause > 0)
                m_engine.WaitSecs(entry.intPause);
            m_engine.transport.endReplyWindow();
            // A stop cut the wait short: the command got no chance of a reply.
            if (bWaitReply && !m_engine.stopPending()) {
                m_engine.output.append(QStringLiteral("Warning: SendCommands timed out.\r\n"));
                if (s.SaveLog)
                    m_engine.serverLog.WriteServerLog(
                        QStringLiteral("Error: SendCommands timed out waiting for response. Couldn't send ")
                            + Framing::masked(entry.Cmd),
                        false);
            }
            bWaitReply = false;
        }
        intQueueTop = -1;
        m_engine.view().setQueueButtonsEnabled(true);
        bQueueBusy = false;
        postIdleWork();
    } catch (...) {
        m_engine.errors.LogError(Fault::current(QStringLiteral("SendCommands")), true,
                                 QStringLiteral("Error processing srvqueue (SendCommands)"));
    }
}

void CommandQueue::whenIdle(std::function<void()> work)
{
    m_idleWork.push_back(std::move(work));
    if (!bQueueBusy)
        postIdleWork();
}

void CommandQueue::postIdleWork()
{
    // Not at once: the drain's caller (a check between its status request and its rules) goes
    // on first. A drain that starts before the work runs holds it until that drain ends.
    if (!m_idleWork.empty())
        QTimer::singleShot(0, &m_engine, [this] { runIdleWork(); });
}

void CommandQueue::runIdleWork()
{
    if (bQueueBusy || m_engine.closing())
        return;
    std::vector<std::function<void()>> work;
    work.swap(m_idleWork);
    for (const auto &job : work)
        job();
}
