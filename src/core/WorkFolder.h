#pragma once

#include <QString>

class QFile;

// Opening files in the working folder so that a link planted in place of one cannot send
// Brimvale's reads or writes to another file. Files made here are private to the user (0600):
// they hold player addresses, and the server log console commands.
namespace WorkFolder {

// Opens path read-only. Fails on a symbolic link; *error says why, path included. The file
// is opened from its descriptor, so file.fileName() is empty afterwards.
bool openForRead(QFile &file, const QString &path, QString *error = nullptr);
// Opens path for appending, unbuffered, creating it 0600 when missing. Fails on a symbolic link.
bool openForAppend(QFile &file, const QString &path, QString *error = nullptr);
// Whether an atomic save may put a new file at path: a regular file or nothing is there, not
// a link (a save replaces a link's target, not the link).
bool mayReplace(const QString &path, QString *error = nullptr);
// The mode a file made by an atomic save gets when nothing was there before.
constexpr int NewFileMode = 0600;

// Empty when Brimvale may keep its files in folder; otherwise a message for the administrator:
// the folder belongs to another user, or other users may write to it (and so plant links or
// replace the lists). A folder that does not exist is left to the openers to report.
QString refusal(const QString &folder);

} // namespace WorkFolder
