#pragma once

#include "link/SrvCmd.h"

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

    std::vector<SrvCmd> srvqueue;
    int intQueueTop = -1;
    bool bQueueBusy = false;
    bool bWaitReply = false;

private:
    Engine &m_engine;
};
