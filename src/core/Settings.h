#pragma once

#include <QString>

// The administrator's settings as held in memory, one member per key of the store.
// Members are named exactly after their keys.
struct Settings
{
    bool Warn = false;
    QString WarnTxt;
    bool KickTK = false;
    int TKLimit = -3;
    int CheckInt = 20000;
    bool Ban = false;
    int BanType = 3;
    int BanFor = 10;
    int BanDuration = 0;
    bool NameCheck = false;
    QString Host = QStringLiteral("000.000.000.000");
    QString Pwd;
    int Port = 12203;
    QString Persona = QStringLiteral("Clinical");
    QString Voice = QStringLiteral("[Brimvale]");
    int intAnnouce = 0;
    int lngAnnounce = 0;
    int BanTime = 0;
    QString FileLoc;
    bool SaveSettings = true;
    bool SaveLog = false;
    bool LogBrief = false;
    bool ForceKick = false;
    bool KickBanned = true;
    bool KickTeleFrag = false;
    bool KickPing = true;
    int MaxPing = 750;
    int PingPasses = 3;
    bool TellPlayers = true;
    int LocalPort = 1247;
    double CommandDelay = 1.0;
    bool QPort = false;
    int QPortMin = 0;
    int QPortMax = 0;
    bool Rate = false;
    int RateMin = 0;
    int RateMax = 0;
    bool SkipMap = true;
    int WinWidth = 9240;
    int WinHeight = 7860;
    bool MsgRandom = true;
    bool SysTray = true;
    bool KickImpersonators = true;
    int StatusInterval = 2;
    int TellPause = 0;
    int WinState = 0;
    bool SaveHistory = true; // history.txt in the working directory
    // servlog.txt is rotated once it passes LogMaxKiB (0: never); LogKeep rotated files are kept.
    int LogMaxKiB = 10240;
    int LogKeep = 5;
    static constexpr int LogKeepMax = 100; // LogKeep is held to 1..LogKeepMax
    // Word when something happens: a post to NotifyURL in NotifyFormat (json, discord, slack),
    // and NotifyCommand run without a shell; each empty means off. NotifyEvents: the kinds sent.
    QString NotifyURL;
    QString NotifyFormat = QStringLiteral("json");
    QString NotifyEvents = QStringLiteral("kick,ban,ban-expired,alias,health");
    QString NotifyCommand;

    // players.db: pairs not seen for PlayersKeepDays are removed (0: kept for ever); a player
    // back under another name is kicked with KickAliases; an address that shows more than
    // SharedAddressNames names in one day is taken as shared and gives no alias alerts.
    int PlayersKeepDays = 365;
    bool KickAliases = false;
    int SharedAddressNames = 8;
    // The status page: off while WebPort is 0; WebToken is made at random when it is switched
    // on with none set.
    int WebPort = 0;
    QString WebAddress = QStringLiteral("127.0.0.1");
    QString WebToken;
};
