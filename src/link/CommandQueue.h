#pragma once

#include "link/SrvCmd.h"

#include <QMetaObject>
#include <functional>
#include <vector>

class ActivityOutput;
class ErrorLog;
class ViewSlot;
class ServerLog;
class Transport;
class Waits;
struct Settings;

// Console commands are sent one at a time, paced by CommandDelay, so the server is not flooded.
class CommandQueue
{
public:
    static constexpr int Capacity = 2049; // indices 0..2048

    CommandQueue(const Settings &settings, Transport &transport, Waits &waits, ErrorLog &errors, ServerLog &log,
                 ActivityOutput &output, const ViewSlot &view);
    ~CommandQueue();
    CommandQueue(const CommandQueue &) = delete;
    CommandQueue &operator=(const CommandQueue &) = delete;

    bool AddSrvCmd(const QString &Cmd, bool bShowT = false, bool bDoNow = false, bool bRconCmd = false,
                   int intPause = 0);
    void SendCommands();
    // Work that a drain kept out (an announcement, a check tick that landed in it), done once
    // the queue is idle again: after the drain, from the event loop, never inside another drain.
    void whenIdle(std::function<void()> work);

    std::vector<SrvCmd> srvqueue;
    int intQueueTop = -1;
    bool bQueueBusy = false;
    bool bWaitReply = false;

private:
    void postIdleWork();
    void runIdleWork();

    const Settings &m_settings;
    Transport &m_transport;
    Waits &m_waits;
    ErrorLog &m_errors;
    ServerLog &m_log;
    ActivityOutput &m_output;
    const ViewSlot &m_view;
    QMetaObject::Connection m_replies;
    std::vector<std::function<void()>> m_idleWork;
};
