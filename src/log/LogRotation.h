#pragma once

#include "core/Settings.h"

#include <QString>
#include <QtGlobal>

// Size rotation for the logs of the working folder, shared by every log that grows without end:
// NAME.txt becomes NAME.1.txt, the older ones move up one number, and the one past `keep`
// is removed. The caller closes the log before and starts a new one after.
namespace LogRotation {

// A log of this many bytes is due for rotation; a limit of 0 or less never rotates.
bool due(qint64 size, int maxKiB);

// The name of rotated log number n beside the log: ".../servlog.txt", 2 -> ".../servlog.2.txt".
QString numbered(const QString &path, int n);

// How many rotated logs may be kept at most; LogKeep is held to 1..MaxKeep.
constexpr int MaxKeep = Settings::LogKeepMax;
int boundedKeep(int keep);

// Shifts the rotated logs up and renames the log to number 1; keep is held to 1..MaxKeep (below
// 1 counts as 1, so the log just closed is never removed). On a failed rename returns false with the reason; the log
// is then left where it was.
bool rotate(const QString &path, int keep, QString *error = nullptr);

} // namespace LogRotation
