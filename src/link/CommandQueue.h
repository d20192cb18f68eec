#pragma once

#include "core/Task.h"
#include "link/SrvCmd.h"

#include <QMetaObject>
#include <functional>
#include <optional>
#include <vector>

class ActivityOutput;
class ErrorLog;
class ViewSlot;
class ServerLog;
class Transport;
class Waits;
struct Settings;

// Console commands are sent one at a time, paced by CommandDelay, so the server is not flooded.
// A drain is a coroutine: between two commands it is suspended and the event loop goes on.
class CommandQueue
{
public:
    static constexpr int Capacity = 2049; // indices 0..2048

    CommandQueue(const Settings &settings, Transport &transport, Waits &waits, ErrorLog &errors, ServerLog &log,
                 ActivityOutput &output, const ViewSlot &view);
    ~CommandQueue();
    CommandQueue(const CommandQueue &) = delete;
    CommandQueue &operator=(const CommandQueue &) = delete;

    // Queues Cmd; false when a drain holds the queue or it is full. bDoNow starts the drain.
    bool AddSrvCmd(const QString &Cmd, bool bShowT = false, bool bDoNow = false, bool bRconCmd = false,
                   int intPause = 0);
    // Starts a drain that no one waits for (it has ended by the return when the waits end at once).
    void SendCommands();
    // Sends everything queued: a wait of 1 s, then each command and CommandDelay after it (and
    // its pause). Ends at once when another drain holds the queue: that one sends everything.
    Task<> drain();
    // Queues the request and sends the queue: what arrived for it during its own wait (the
    // transport hands the queue every reply), or a time-out; queued is false when it was refused.
    // It ends with the drain that carried it, so the queue is free again when it does.
    Task<SrvReply> request(SrvCmd cmd);
    // One command sent at once by work that holds the queue (see Hold), what arrives for it
    // taken in while paceSecs pass (a pace: nothing the wait is for arrives inside it). The
    // requester is told as after a drain's command (commandDone too); queued is always true.
    Task<SrvReply> sendHeld(SrvCmd cmd, double paceSecs);
    // The reply text kept for one request, in characters: far more than any honest reply.
    static constexpr qsizetype ReplyBound = 262144;
    // Told of each command a drain sent, once its wait is over, with what arrived for it.
    std::function<void(const SrvCmd &cmd, const SrvReply &reply)> commandDone;
    // Told of each reply datagram with text as it is taken in during a command's wait, with what
    // has arrived for the command so far.
    std::function<void(const SrvCmd &cmd, const SrvReply &reply)> replyArrived;
    // Work that a drain kept out (an announcement, a check tick that landed in it), done once
    // the queue is idle again: after the drain, from the event loop, never inside another drain.
    void whenIdle(std::function<void()> work);

    // The queue held by work that sends on its own between its waits (the force kick): no drain
    // starts and nothing is added meanwhile. Released when the Hold goes.
    class Hold
    {
    public:
        explicit Hold(CommandQueue &queue);
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold();

    private:
        CommandQueue &m_queue;
        bool m_held;
    };

    // Commands queued and not sent yet: entry(0) to entry(pending() - 1).
    int pending() const { return intQueueTop + 1; }
    // An entry as it was queued (it stays readable after its drain until it is queued over).
    const SrvCmd &entry(int i) const { return srvqueue.at(std::size_t(i)); }
    bool isEmpty() const { return intQueueTop < 0; }
    // Drops what is queued and not sent yet.
    void clear() { intQueueTop = -1; }
    // A drain or a Hold has the queue: nothing else is added or sent.
    bool busy() const { return bQueueBusy; }
    // A command went out and nothing has arrived since.
    bool waitingForReply() const { return bWaitReply; }
    // A reply is awaited, as when a drain sends: the next datagram taken in ends the wait.
    void expectReply() { bWaitReply = true; }
    void forgetWaitingReply() { bWaitReply = false; }

private:
    std::vector<SrvCmd> srvqueue;
    int intQueueTop = -1;
    bool bQueueBusy = false;
    bool bWaitReply = false;

    // A datagram the transport took in: no reply awaited now, and the waiting request's if any.
    void replyTaken(const ReplyDatagram &datagram);
    void postIdleWork();
    void runIdleWork();

    const Settings &m_settings;
    Transport &m_transport;
    Waits &m_waits;
    ErrorLog &m_errors;
    ServerLog &m_log;
    ActivityOutput &m_output;
    const ViewSlot &m_view;
    QMetaObject::Connection m_replyTaken;
    std::vector<std::function<void()>> m_idleWork;
    std::vector<SrvReply> m_replies; // by entry, for the drain under way (and just ended)
    SrvReply *m_collecting = nullptr; // the entry whose wait is on
    std::optional<SrvCmd> m_collectingCmd; // its command
    SrvReply m_held; // the reply to the command sent held, while its wait is on
    TaskScope m_jobs; // drains no one waits for; last, so they end first
};
