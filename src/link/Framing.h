#pragma once

#include <QByteArray>
#include <QString>

// The rcon wire format as pure functions, so the bytes can be checked without a socket.
namespace Framing {

// strRconPrefix, then "rcon <password> <Cmd>" in the rcon form or Cmd alone; no terminator.
QByteArray commandDatagram(const QString &Cmd, const QString &password, bool bRconCmd);

// "<time>><Cmd>" CR LF, a row of '=' as long as that line, CR LF. Cmd only: never the password.
QString echo(const QString &timeOfDay, const QString &Cmd);

// Colour codes ^0..^7 removed in that order (one pass each), the reply prefix removed,
// every LF turned into CR LF.
QString stripColors(const QString &raw);

// The response time caption for a reply at secondsNow to a send at sngSendTime (both seconds
// since midnight): whole milliseconds, a half to the even neighbour, then " ms". A reply after
// midnight counts across it. Beyond 32767 ms the caption is ">32767 ms".
QString responseTime(double sngSendTime, double secondsNow);

} // namespace Framing
