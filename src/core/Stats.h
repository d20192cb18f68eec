#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// The running statistics; their names are also the message variables that show them.
struct Stats
{
    int pingkicks = 0;
    int tkkicks = 0;
    int bankicks = 0; // banned name or address
    int otherkicks = 0; // every other rule: stolen names, bad words, qport, rate
    int banadds = 0;
    int totalplayers = 0;
    int players = 0;
    int totalmaps = 0;
    QString map;
    int checks = 0;
    int avgping = 0;
    QDate startdate;
    QTime starttime;
};
