#pragma once

#include "TestEngine.h"

// The server's reply to every kick queued, as a drain would bring it: the kicks are then
// recorded (a kick counts once the server accepted it).
inline void answerKicks(TestEngine &t, const QString &reply = QStringLiteral("print\nkicked\n"))
{
    for (int i = 0; i < t->queue().pending(); ++i) {
        const QString &cmd = t->queue().entry(i).Cmd;
        if (cmd.startsWith(QStringLiteral("clientkick ")) || cmd.startsWith(QStringLiteral("kick ")))
            t->kicks().replyTaken(cmd, reply);
    }
}
