#pragma once

// Status replies as the server prints them, and the activity output as the transport fills it.

#include "core/ActivityOutput.h"
#include "core/Latin1.h"
#include "core/TextFormats.h"
#include "link/Framing.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

namespace StatusText {

inline const QString Header =
    QStringLiteral("num score ping name            lastmsg address               qport rate");
inline const QString Separator =
    QStringLiteral("--- ----- ---- --------------- ------- --------------------- ----- -----");

inline QString padded(const QString &text, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), u' ');
}

inline QString right(const QString &text, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), u' ') + text;
}

// One row of the full table, column for column as the server lays it out:
// "%3i %5i %4i " (or the 4-letter marker), the name padded to 15 and a blank (a longer name
// keeps one blank after it, as the recorded replies show), "%7i ", the address padded to 22,
// "%5i", a space, "%5i". Every number may be wider than its width.
inline QString fullRow(int num, int score, const QString &ping, const QString &name, qint64 lastmsg,
                       const QString &address, int qport, int rate)
{
    return right(QString::number(num), 3) + u' ' + right(QString::number(score), 5) + u' ' + right(ping, 4) + u' '
        + padded(name, 15) + u' ' + right(QString::number(lastmsg), 7) + u' ' + padded(address, 22)
        + right(QString::number(qport), 5) + u' ' + right(QString::number(rate), 5);
}

inline QString fullRow(int num, const QString &name, const QString &address, int ping = 50, int score = 0)
{
    return fullRow(num, score, QString::number(ping), name, 0, address, 1000 + num, 25000);
}

// The text of a status reply, LF line ends; the header and the dash line may carry trailing
// blanks (the current server build pads them with 2 and 1).
inline QString statusReply(const QString &map, const QStringList &rows, int headerPad = 0, int dashPad = 0)
{
    QString text = "map: " + map + u'\n' + Header + QString(headerPad, u' ') + u'\n' + Separator
        + QString(dashPad, u' ') + u'\n';
    for (const QString &row : rows)
        text += row + u'\n';
    return text + u'\n';
}

inline QString lightLine(int ping, const QString &name)
{
    return QString::number(ping) + " \"" + name + u'"';
}

inline QString infoString(const QString &map)
{
    return "\\sv_hostname\\Test Server\\g_gametype\\1\\mapname\\" + map + "\\cheats\\0\\sv_maxclients\\32";
}

// The text of a getStatus reply, LF line ends.
inline QString getStatusReply(const QString &info, const QStringList &lines)
{
    QString text = QStringLiteral("statusResponse\n") + info + u'\n';
    for (const QString &line : lines)
        text += line + u'\n';
    return text;
}

// The echo the transport writes before it sends a command.
inline QString echo(const QString &cmd, const QTime &time = QTime(12, 0, 0))
{
    const QString line = TextFormats::longTime(time) + u'>' + cmd;
    return "\r\n" + line + "\r\n" + QString(line.size(), u'=') + "\r\n";
}

// A reply datagram's text as the transport appends it: its line feeds become CR LF.
inline QString shown(QString reply)
{
    return reply.replace(u'\n', QStringLiteral("\r\n"));
}

inline void send(ActivityOutput &output, const QString &cmd, const QTime &time = QTime(12, 0, 0))
{
    output.appendEcho(cmd, echo(cmd, time));
}

// Text as the transport would have written it: every echo in it (as echo() makes them) goes in
// as the echo of its command, everything else as it stands.
inline void write(ActivityOutput &output, const QString &text)
{
    static const QRegularExpression echoLine(QStringLiteral("\\r\\n\\d\\d:\\d\\d:\\d\\d>([^\\r\\n]*)\\r\\n=+\\r\\n"));
    qsizetype from = 0;
    for (auto it = echoLine.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > from)
            output.append(text.mid(from, m.capturedStart() - from));
        output.appendEcho(m.captured(1), m.captured());
        from = m.capturedEnd();
    }
    if (from < text.size())
        output.append(text.mid(from));
}

inline void receive(ActivityOutput &output, const QString &reply)
{
    output.appendReply(shown(reply));
}

// A recorded reply datagram as the transport appends it.
inline QString capture(const QString &name)
{
    QFile file(QStringLiteral(BRIMVALE_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Framing::replyText(Latin1::fromBytes(file.readAll()));
}

inline QString fixture(const QString &name)
{
    QFile file(QStringLiteral(BRIMVALE_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Latin1::fromBytes(file.readAll());
}

} // namespace StatusText
