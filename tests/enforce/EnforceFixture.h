#pragma once

#include "TestEngine.h"

#include <QStringList>

// A roster built in the test, and what the rules left behind: the queued commands and the
// server log.
namespace EnforceFixture {

// A player seen in a full status: slot, name and address known, joined at the clock's now.
inline PlayerRecord player(TestEngine &t, const QString &clientNum, const QString &name, const QString &ip)
{
    PlayerRecord p;
    p.ClientNum = clientNum;
    p.Name = name;
    p.IP = ip;
    p.PlayerPort = QStringLiteral("12203");
    p.Ping = QStringLiteral("50");
    p.Score = QStringLiteral("0");
    p.JoinTime = t.clock.now();
    p.JoinDate = p.JoinTime.date();
    p.NameTime = p.JoinTime;
    return p;
}

inline void setRoster(TestEngine &t, const QList<PlayerRecord> &players)
{
    for (int i = 0; i < players.size(); ++i)
        t->server.Players[i + 1] = players.at(i);
    t->server.PlayerCount = static_cast<int>(players.size());
}

// The commands waiting in the queue, in order.
inline QStringList queued(TestEngine &t)
{
    QStringList cmds;
    for (int i = 0; i <= t->queue.intQueueTop; ++i)
        cmds << t->queue.srvqueue.at(static_cast<std::size_t>(i)).Cmd;
    return cmds;
}

// Forgets what was queued, as a drain would, without sending anything.
inline void dropQueue(TestEngine &t) { t->queue.intQueueTop = -1; }

// SaveLog on with the server log open; serverLog() then reads back what was written.
inline void openLog(TestEngine &t, bool brief = false)
{
    t->settings.SaveLog = true;
    t->settings.LogBrief = brief;
    t->serverLog.OpenServerLog();
}

// The entries written after the log's header, one per element (the CR LF CR LF that ends each
// entry taken as the separator).
inline QStringList serverLog(TestEngine &t)
{
    QString text = t.readWorkFile(QStringLiteral("servlog.txt"));
    const qsizetype header = text.indexOf(QStringLiteral("\r\n\r\n"));
    if (header < 0)
        return {};
    text = text.mid(header + 4);
    QStringList entries = text.split(QStringLiteral("\r\n\r\n"));
    if (!entries.isEmpty() && entries.last().isEmpty())
        entries.removeLast();
    return entries;
}

inline void writeList(TestEngine &t, const QString &file, const QByteArray &bytes)
{
    t.writeWorkFile(file, bytes);
    t->lists.loadAll();
}

} // namespace EnforceFixture
