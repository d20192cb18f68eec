#pragma once

#include "link/CommandQueue.h"

// Queues commands until the queue refuses more: what is added next finds it full.
inline void fillQueue(CommandQueue &queue)
{
    while (queue.AddSrvCmd(QStringLiteral("say filler"))) {
    }
}
