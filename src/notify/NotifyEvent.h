#pragma once

#include <QDateTime>
#include <QString>

// One thing worth telling the admin who is away, as the post and the command receive it.
struct NotifyEvent
{
    // The kinds NotifyEvents chooses among, and the one that stands for those left out.
    static inline const QString Kick = QStringLiteral("kick");
    static inline const QString Ban = QStringLiteral("ban");
    static inline const QString BanExpired = QStringLiteral("ban-expired");
    static inline const QString Alias = QStringLiteral("alias"); // a banned player back under a new name
    static inline const QString Health = QStringLiteral("health");
    static inline const QString AnnouncementFailed = QStringLiteral("announcement-failed");
    static inline const QString More = QStringLiteral("more");

    QString kind;
    QDateTime time;
    QString text; // one line, the server's name or address first
    QString slot;
    QString name;
    QString address;
    QString reason;
    int count = 0; // for More: how many events it stands for
};
