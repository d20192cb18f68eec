#pragma once

#include <QString>

// One queued console command.
struct SrvCmd
{
    QString Cmd;           // without prefix or password
    bool bShowT = false;   // echo it into the activity output when sent
    bool bRconCmd = false; // send it in the rcon form, with the password
    int intPause = 0;      // further seconds after the command delay
};
