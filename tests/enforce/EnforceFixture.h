#pragma once

#include "KickReplies.h"
#include "RosterFixture.h"

#include "enforce/Verdict.h"

#include <QStringList>

// A roster built in the test, and what the rules left behind: the queued commands and the
// server log.
namespace EnforceFixture {

using RosterFixture::player;
using RosterFixture::setRoster;

// The commands waiting in the queue, in order.
inline QStringList queued(TestEngine &t)
{
    QStringList cmds;
    for (int i = 0; i < t->queue().pending(); ++i)
        cmds << t->queue().entry(i).Cmd;
    return cmds;
}

// Forgets what was queued, as a drain would, without sending anything.
inline void dropQueue(TestEngine &t) { t->queue().clear(); }

// SaveLog on with the server log open; serverLog() then reads back what was written.
inline void openLog(TestEngine &t, bool brief = false)
{
    t->settings().SaveLog = true;
    t->settings().LogBrief = brief;
    t->serverLog().OpenServerLog();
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

// The reason whose text the players and the logs read as text.
inline KickReason reasonNamed(const QString &text)
{
    for (int r = int(KickReason::TeamKills); r <= int(KickReason::OtherName); ++r)
        if (reasonText(KickReason(r)) == text)
            return KickReason(r);
    qFatal("no kick reason reads \"%s\"", qPrintable(text));
}

inline void writeList(TestEngine &t, const QString &file, const QByteArray &bytes)
{
    t.writeWorkFile(file, bytes);
    t->lists().loadAll();
}

} // namespace EnforceFixture
