#pragma once

#include "link/SrvCmd.h"

#include <functional>
#include <vector>

class Engine;

// Console commands are sent one at a time, paced by CommandDelay, so the server is not flooded.
class CommandQueue
{
public:
    static constexpr int Capacity = 2049; // indices 0..2048

    explicit CommandQueue(Engine &engine);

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

    Engine &m_engine;
    std::vector<std::function<void()>> m_idleWork;
};
