#pragma once

#include "core/ActivityOutput.h"
#include "state/StatusParser.h"

// The reply to cmd as the activity box shows it, from the latest echo of cmd on, taken in by the
// parser: for harnesses that fill the box as the transport does. The echo is searched for, not
// the word: the word itself can come in any datagram (a name, a forged table).
inline ScanResult takeEchoedStatusReply(const ActivityOutput &output, StatusParser &parser, const QString &cmd)
{
    const qsizetype at = output.echoAt(cmd);
    if (at < 0)
        return ScanResult::Unusable;
    return parser.takeStatusReply(cmd, QStringView(output.text()).sliced(at));
}
