#include "log/LogRotation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>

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

int boundedKeep(int keep) { return std::clamp(keep, 1, MaxKeep); }

bool rotate(const QString &path, int keep, QString *error)
{
    keep = boundedKeep(keep);
    const auto fail = [&](const QString &from, const QString &to, const QFile &file) {
        if (error)
            *error = QStringLiteral("%1 -> %2: %3").arg(from, to, file.errorString());
        return false;
    };
    // The rotated logs that are there, found in one look at the folder: the cost is that of the
    // files present, not of how many may be kept.
    const QFileInfo info(path);
    const QString first = numbered(info.fileName(), 1);
    const qsizetype at = first.lastIndexOf(QStringLiteral(".1"));
    const QString before = first.left(at + 1);
    const QString after = first.mid(at + 2);
    std::vector<int> present;
    for (const QString &name : QDir(info.absolutePath()).entryList({before + u'*' + after}, QDir::Files | QDir::System)) {
        bool ok = false;
        const int n = QStringView(name).mid(before.size(), name.size() - before.size() - after.size()).toInt(&ok);
        // Only the name the rotation itself gives number n: no sign, no leading zero.
        if (ok && n >= 1 && n <= keep && name == numbered(info.fileName(), n))
            present.push_back(n);
    }
    std::sort(present.begin(), present.end(), std::greater<>());
    for (const int n : present) {
        QFile older(numbered(path, n));
        if (n == keep) {
            if (!older.remove())
                return fail(older.fileName(), QStringLiteral("(removed)"), older);
        } else if (!older.rename(numbered(path, n + 1))) {
            return fail(older.fileName(), numbered(path, n + 1), older);
        }
    }
    QFile log(path);
    if (log.exists() && !log.rename(numbered(path, 1)))
        return fail(path, numbered(path, 1), log);
    return true;
}

} // namespace LogRotation
