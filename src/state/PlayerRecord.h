#pragma once

#include <QDateTime>
#include <QString>

// One connected client as the system tracks it. Column fields hold the reply's text;
// "----" marks a field the reply did not carry.
struct PlayerRecord
{
    static inline const QString Unknown = QStringLiteral("----");

    QString ClientNum = Unknown;
    QString Ping = Unknown;
    QString Name;
    QString Score = Unknown;
    QString IP = Unknown;
    QString PlayerPort = Unknown;
    QString PlayerQPort = Unknown;
    QString PlayerRate = Unknown;
    QString LastMsg = Unknown;
    int PingStrikes = 0;
    QDateTime JoinTime;  // the date is kept so elapsed times are right across midnight
    QString Status = QStringLiteral("Ok");
    QDateTime KickTime;  // invalid: never kicked
    QDateTime NameTime;
    // A kick by name was held back (the server would misread the name) and the log said why.
    bool KickWaitsForSlot = false;
    bool NameUnique = true;
    bool Matched = false;
    int NeighbourIndex = -1;
    int ScanIndex = -1;
};
