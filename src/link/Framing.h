#pragma once

#include <QByteArray>
#include <QString>

// The rcon wire format as pure functions, so the bytes can be checked without a socket.
namespace Framing {

QString strRconPrefix();  // FF FF FF FF 02
QString strReplyPrefix(); // FF FF FF FF 01 "print" LF
QString strReplyEnd();    // CR LF CR LF

// strRconPrefix, then "rcon <password> <Cmd>" in the rcon form or Cmd alone; no terminator.
QByteArray commandDatagram(const QString &Cmd, const QString &password, bool bRconCmd);

// "<time>><Cmd>" CR LF, a row of '=' as long as that line, CR LF. Cmd only, masked: never the
// password.
QString echo(const QString &timeOfDay, const QString &Cmd);

// Cmd as it may be shown and logged: in each command of the line (split at ';' outside quotes
// and at line breaks, as the console splits it) that sets a password variable (its name, quoted
// or not, ends in "password", any case: rconpassword, g_password, sv_privatepassword), directly
// or through set, seta, sets or setu, whatever follows the name becomes "********". Other
// commands are returned unchanged. What is sent stays Cmd as typed.
QString masked(const QString &Cmd);

// Reply text with the value of a password variable's query answer ("rconpassword" is:"X")
// made "********"; anything else unchanged.
QString maskedReply(const QString &text);

// The text of a reply datagram as the activity output shows it: colour codes ^0..^7 removed in
// that order (one pass each), the reply prefix removed (and the connectionless prefix before a
// light status reply's "statusResponse"), every LF turned into CR LF, a password variable's
// value masked (maskedReply).
QString replyText(const QString &raw);

// The response time caption for a reply at secondsNow to a send at sngSendTime (both seconds
// since midnight): whole milliseconds, a half to the even neighbour, then " ms". A reply after
// midnight counts across it. Beyond 32767 ms the caption is ">32767 ms".
QString responseTime(double sngSendTime, double secondsNow);
// The same in two steps: the whole milliseconds between the two, and the caption for them.
double responseMs(double sngSendTime, double secondsNow);
QString responseCaption(double ms);

} // namespace Framing
