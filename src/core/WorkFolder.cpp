/*
 * Opens files by descriptor with O_NOFOLLOW and hands the descriptor to a QFile, so that the test
 * for a link and the opening are one system call. Both openers go through openWith and differ only
 * in flags and mode. mayReplace and refusal open nothing: they look at what stands at a path and
 * give a verdict on it.
 */
#include "core/WorkFolder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int errorNumber, const QString &path)
{
    if (errorNumber == ELOOP)
        return QStringLiteral("Not opened: it is a symbolic link (") + path + u')';
    return QString::fromLocal8Bit(std::strerror(errorNumber)) + QStringLiteral(" (") + path + u')';
}

bool openWith(QFile &file, const QString &path, int flags, QIODevice::OpenMode mode, QString *error)
{
    // QFile::open fails on an object that is already open, so a reused one is closed first.
    if (file.isOpen())
        file.close();
    // The mode counts only with O_CREAT and only for a file made by this call; one already there
    // keeps its own. O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, WorkFolder::NewFileMode);
    if (fd < 0) {
        if (error)
            *error = reason(errno, path);
        return false;
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        if (error)
            *error = file.errorString() + QStringLiteral(" (") + path + u')';
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

bool WorkFolder::openForRead(QFile &file, const QString &path, QString *error)
{
    return openWith(file, path, O_RDONLY, QIODevice::ReadOnly, error);
}

bool WorkFolder::openForAppend(QFile &file, const QString &path, QString *error)
{
    return openWith(file, path, O_WRONLY | O_APPEND | O_CREAT,
                    QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, error);
}

bool WorkFolder::mayReplace(const QString &path, QString *error)
{
    struct stat st = {};
    // lstat looks at the link itself; stat would follow it and report a regular target as
    // replaceable.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        if (error)
            *error = reason(errno, path);
        return false;
    }
    if (S_ISREG(st.st_mode))
        return true;
    if (error)
        *error = (S_ISLNK(st.st_mode) ? QStringLiteral("Not saved: it is a symbolic link (")
                                      : QStringLiteral("Not saved: it is not a plain file ("))
            + path + u')';
    return false;
}

QString WorkFolder::refusal(const QString &folder)
{
    struct stat st = {};
    // stat follows links here, so the owner and mode judged below are those of the real folder.
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    if (st.st_uid != ::geteuid())
        return QStringLiteral("The working folder ") + folder
            + QStringLiteral(" belongs to another user. Brimvale keeps its lists and logs only in a folder of "
                             "your own: choose another one (FileLoc in the settings).");
    // Either write bit is enough: 0775 leaves 0020 and is refused, 0755 leaves 0 and passes.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("The working folder ") + folder
            + QStringLiteral(" can be written by other users, who could replace its lists or redirect its "
                             "logs. Make it private (chmod go-w) or choose another one (FileLoc in the settings).");
    return {};
}
