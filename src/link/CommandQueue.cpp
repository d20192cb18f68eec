#include "link/CommandQueue.h"

#include "core/ActivityOutput.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/MainView.h"
#include "core/Settings.h"
#include "core/Waits.h"
#include "link/Framing.h"
#include "link/Transport.h"
#include "log/ServerLog.h"

#include <QTimer>
#include <algorithm>

CommandQueue::CommandQueue(const Settings &settings, Transport &transport, Waits &waits, ErrorLog &errors,
                           ServerLog &log, ActivityOutput &output, const ViewSlot &view)
    : srvqueue(Capacity), m_settings(settings), m_transport(transport), m_waits(waits), m_errors(errors), m_log(log),
      m_output(output), m_view(view)
{
    m_replyTaken = QObject::connect(&transport, &Transport::replyTaken, &transport,
                                    [this](const ReplyDatagram &datagram) { replyTaken(datagram); });
}

CommandQueue::~CommandQueue() { QObject::disconnect(m_replyTaken); }

void CommandQueue::replyTaken(const ReplyDatagram &datagram)
{
    bWaitReply = false;
    if (!m_collecting)
        return;
    SrvReply &reply = *m_collecting;
    reply.datagrams.append(datagram);
    if (datagram.isNotice())
        return;
    reply.answered = true;
    if (reply.text.size() < ReplyBound)
        reply.text += datagram.text.left(ReplyBound - reply.text.size());
    if (replyArrived && m_collectingCmd)
        replyArrived(*m_collectingCmd, reply);
}

Task<SrvReply> CommandQueue::request(SrvCmd cmd)
{
    SrvReply refused;
    if (!AddSrvCmd(cmd.Cmd, cmd.bShowT, false, cmd.bRconCmd, cmd.intPause))
        co_return refused;
    const std::size_t index = std::size_t(intQueueTop);
    co_await drain();
    SrvReply reply = index < m_replies.size() ? std::move(m_replies[index]) : SrvReply();
    reply.queued = true;
    co_return reply;
}

Task<SrvReply> CommandQueue::sendHeld(SrvCmd cmd, double paceSecs)
{
    // Kept by the queue, as a drain's are: what arrives is put there, never in a frame that
    // may be gone.
    m_held = SrvReply();
    m_held.queued = true;
    const QString echo = m_transport.UDPClient_SendMessage(cmd.Cmd, cmd.bShowT, cmd.bRconCmd);
    m_held.echo = echo.mid(echo.indexOf(u'>') + 1);
    m_collecting = &m_held;
    m_collectingCmd = cmd;
    m_transport.holdReplyWindow();
    co_await m_waits.PaceSecs(paceSecs);
    m_transport.endReplyWindow();
    m_collecting = nullptr;
    m_collectingCmd.reset();
    if (commandDone && !m_waits.stopPending())
        commandDone(cmd, m_held);
    co_return m_held;
}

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
        m_errors.LogError(Fault::current(QStringLiteral("AddSrvCmd")), true,
                                 QStringLiteral("Error adding to srvqueue (AddSrvCmd)"));
        return false;
    }
}

void CommandQueue::SendCommands() { m_jobs.start(drain()); }

Task<> CommandQueue::drain()
{
    // A drain already waiting sends everything queued; a second one starting during its waits
    // would send the same entries twice.
    if (bQueueBusy)
        co_return;
    try {
        const Settings &s = m_settings;
        m_view->showQueueBusy(true);
        bQueueBusy = true;
        co_await m_waits.WaitSecs(1.0);
        const int last = intQueueTop;
        m_collecting = nullptr;
        m_collectingCmd.reset();
        m_replies.assign(std::size_t(std::max(last + 1, 0)), SrvReply());
        for (int i = 0; i <= last && !m_waits.closing() && !m_waits.stopPending(); ++i) {
            const SrvCmd entry = srvqueue.at(static_cast<std::size_t>(i));
            bWaitReply = true;
            SrvReply &reply = m_replies[std::size_t(i)];
            const QString echo = m_transport.UDPClient_SendMessage(entry.Cmd, entry.bShowT, entry.bRconCmd);
            reply.echo = echo.mid(echo.indexOf(u'>') + 1);
            // The reply is taken in for as long as this command is waited for, and no longer;
            // what comes meanwhile is this command's.
            m_collecting = &reply;
            m_collectingCmd = entry;
            m_transport.holdReplyWindow();
            co_await m_waits.WaitSecs(s.CommandDelay);
            if (entry.intPause > 0)
                co_await m_waits.WaitSecs(entry.intPause);
            m_transport.endReplyWindow();
            m_collecting = nullptr;
            m_collectingCmd.reset();
            if (commandDone && !m_waits.stopPending())
                commandDone(entry, reply);
            // A stop cut the wait short: the command got no chance of a reply.
            if (bWaitReply && !m_waits.stopPending()) {
                m_output.append(QStringLiteral("Warning: SendCommands timed out.\r\n"));
                m_log.note(QStringLiteral("Error: SendCommands timed out waiting for response. Couldn't send ")
                           + Framing::masked(entry.Cmd));
            }
            bWaitReply = false;
        }
        intQueueTop = -1;
        m_view->showQueueBusy(false);
        bQueueBusy = false;
        postIdleWork();
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("SendCommands")), true,
                                 QStringLiteral("Error processing srvqueue (SendCommands)"));
    }
}

CommandQueue::Hold::Hold(CommandQueue &queue) : m_queue(queue), m_held(!queue.bQueueBusy)
{
    if (m_held)
        m_queue.bQueueBusy = true;
}

CommandQueue::Hold::~Hold()
{
    if (!m_held)
        return;
    m_queue.bQueueBusy = false;
    m_queue.postIdleWork();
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
        QTimer::singleShot(0, &m_transport, [this] { runIdleWork(); });
}

void CommandQueue::runIdleWork()
{
    if (bQueueBusy || m_waits.closing())
        return;
    std::vector<std::function<void()>> work;
    work.swap(m_idleWork);
    // One job at a time: a job that starts a drain holds the rest until that drain ends, ahead
    // of any work deferred meanwhile.
    std::size_t done = 0;
    while (done < work.size() && !bQueueBusy && !m_waits.closing())
        work[done++]();
    if (done < work.size())
        m_idleWork.insert(m_idleWork.begin(), std::make_move_iterator(work.begin() + std::ptrdiff_t(done)),
                          std::make_move_iterator(work.end()));
}
