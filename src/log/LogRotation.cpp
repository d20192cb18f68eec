#include "log/LogRotation.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace LogRotation {

bool due(qint64 size, int maxKiB)
{
    return maxKiB > 0 && size > qint64(maxKiB) * 1024;
}

QString numbered(const QString &path, int n)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return stem + u'.' + QString::number(n) + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

bool rotate(const QString &path, int keep, QString *error)
{
    keep = std::max(1, keep);
    const auto fail = [&](const QString &from, const QString &to, const QFile &file) {
        if (error)
            *error = QStringLiteral("%1 -> %2: %3").arg(from, to, file.errorString());
        return false;
    };
    QFile oldest(numbered(path, keep));
    if (oldest.exists() && !oldest.remove())
        return fail(oldest.fileName(), QStringLiteral("(removed)"), oldest);
    for (int n = keep - 1; n >= 1; --n) {
        QFile older(numbered(path, n));
        if (older.exists() && !older.rename(numbered(path, n + 1)))
            return fail(older.fileName(), numbered(path, n + 1), older);
    }
    QFile log(path);
    if (log.exists() && !log.rename(numbered(path, 1)))
        return fail(path, numbered(path, 1), log);
    return true;
}

} // namespace LogRotation
