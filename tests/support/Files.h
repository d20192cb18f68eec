#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/stat.h>

// Whole files by path, as a test prepares them and reads back what was written.
namespace Files {

// The file's bytes; missing when it cannot be read (pass a marker to tell a missing file from
// an empty one).
inline QByteArray readBytes(const QString &path, const QByteArray &missing = {})
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : missing;
}

// The file as 8-bit text, one byte one character; empty when it cannot be read.
inline QString readText(const QString &path) { return QString::fromLatin1(readBytes(path)); }

// Replaces the file's content; false when it could not be written whole.
inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The permission bits of what the path leads to (through a link); -1 when there is nothing.
inline int mode(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace Files
