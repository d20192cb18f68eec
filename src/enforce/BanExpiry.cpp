#include "enforce/BanExpiry.h"

#include "core/ActivityOutput.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/TextFormats.h"
#include "core/Waits.h"
#include "core/WorkFolder.h"
#include "lists/ListFiles.h"
#include "log/ServerLog.h"

#include <QFile>
#include <QHash>
#include <QTimer>
#include <memory>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Per entry, the line indices of the list's bytes that hold it, in order: one pass over the
// list, however many entries are looked up in it.
using Copies = QHash<QString, QList<int>>;
Copies copiesIn(const QString &list, const QByteArray &bytes)
{
    Copies found;
    const QList<ListFiles::LineSpan> spans = ListFiles::lineSpans(bytes);
    found.reserve(spans.size());
    for (int i = 0; i < spans.size(); ++i) {
        const QString entry =
            BanExpiry::entryOf(list, Latin1::fromBytes(bytes.mid(spans[i].start, spans[i].end - spans[i].start)));
        if (!entry.isEmpty())
            found[entry] << i;
    }
    return found;
}

// Indices into lines in the order their records end, equal ends keeping their order.
template <typename Lines>
void sortByExpiry(QList<int> &indices, const Lines &lines)
{
    std::stable_sort(indices.begin(), indices.end(),
                     [&lines](int a, int b) { return lines[a].record.expiry < lines[b].record.expiry; });
}

QString keyOf(const BanExpiry::Record &r) { return r.list + u'\t' + r.entry; }

// co_await NextSlice(true): the coroutine goes on from the event loop, after what came
// meanwhile (a stop's signal among it); with false it goes on at once. Ended with its
// coroutine, it resumes nothing.
class NextSlice
{
public:
    explicit NextSlice(bool needed) : m_needed(needed) {}
    bool await_ready() const noexcept { return !m_needed; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_context = std::make_unique<QObject>();
        QTimer::singleShot(0, m_context.get(), [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}

private:
    bool m_needed;
    std::unique_ptr<QObject> m_context;
};

QString localForm(const QDateTime &utc)
{
    const QDateTime local = utc.toLocalTime();
    return TextFormats::shortDate(local.date()) + QStringLiteral(" at ") + TextFormats::longTime(local.time());
}

} // namespace

BanExpiry::BanExpiry(const Settings &settings, ListFiles &lists, ServerLog &log, ActivityOutput &output,
                     const Waits &waits)
    : m_settings(settings), m_lists(lists), m_log(log), m_output(output), m_waits(waits)
{
}

bool BanExpiry::stopped() const { return m_waits.stopPending() || m_waits.closing(); }

QString BanExpiry::entryOf(const QString &list, const QString &line)
{
    const QString trimmed = Latin1::trimBlanks(line);
    if (trimmed.isEmpty())
        return {};
    return list == AddressesList ? trimmed : line;
}

QString BanExpiry::formatLine(const Record &record)
{
    return record.expiry.toUTC().toString(Qt::ISODate) + u'\t' + record.list + u'\t' + record.entry;
}

bool BanExpiry::parseLine(const QString &line, Record *record, QString *why)
{
    const qsizetype first = line.indexOf(u'\t');
    const qsizetype second = first < 0 ? -1 : line.indexOf(u'\t', first + 1);
    if (second < 0) {
        *why = QStringLiteral("not an end, a list and an entry separated by tabs");
        return false;
    }
    const QString when = Latin1::trimBlanks(line.left(first));
    const QString list = Latin1::trimBlanks(line.mid(first + 1, second - first - 1));
    const QString entry = entryOf(list, line.mid(second + 1));
    // Without an offset the time would be local, and a change of zone would move it.
    const QDateTime expiry = QDateTime::fromString(when, Qt::ISODate);
    if (!expiry.isValid() || expiry.timeSpec() == Qt::LocalTime) {
        *why = QStringLiteral("the end \"") + when + QStringLiteral("\" is not a date and time in UTC (ISO 8601)");
        return false;
    }
    if (list != NamesList && list != AddressesList) {
        *why = QStringLiteral("unknown list \"") + list + u'"';
        return false;
    }
    if (entry.isEmpty()) {
        *why = QStringLiteral("no entry");
        return false;
    }
    *record = {expiry.toUTC(), list, entry};
    return true;
}

QByteArray BanExpiry::removeLine(const QByteArray &bytes, int index) { return removeLines(bytes, {index}); }

QByteArray BanExpiry::removeLines(const QByteArray &bytes, const QSet<int> &indices)
{
    const QList<ListFiles::LineSpan> spans = ListFiles::lineSpans(bytes);
    // Each line but the first owns the break before it; the first, removed, takes its own break.
    QByteArray out;
    out.reserve(bytes.size());
    bool kept = false;
    bool leadGone = false; // every line so far removed, the first among them
    for (int i = 0; i < spans.size(); ++i) {
        if (indices.contains(i)) {
            leadGone |= i == 0;
            continue;
        }
        const qsizetype from = i == 0 ? 0 : (!kept && leadGone ? spans[i].start : spans[i - 1].end);
        out.append(bytes.constData() + from, spans[i].end - from);
        kept = true;
    }
    if (!kept)
        return spans.isEmpty() ? bytes : QByteArray();
    out.append(bytes.constData() + spans.last().end, bytes.size() - spans.last().end);
    return out;
}

QString BanExpiry::describe(const QString &entry, int copies, const QList<Record> &records)
{
    QList<QDateTime> ends;
    for (const Record &r : records) {
        if (r.entry == entry)
            ends << r.expiry;
    }
    if (ends.isEmpty() || copies <= 0)
        return {};
    std::sort(ends.begin(), ends.end());
    if (copies > ends.size())
        return QStringLiteral("Listed for ever as well; a timed copy ends on ") + localForm(ends.first());
    return QStringLiteral("Ban ends on ") + localForm(ends.last());
}

void BanExpiry::notice(const QString &text) const
{
    m_output.append(text + QStringLiteral("\r\n"));
    m_log.note(text);
}

void BanExpiry::failed(const QString &what, const QString &error)
{
    if (m_failing.contains(what))
        return;
    m_failing.insert(what);
    notice(QStringLiteral("Error: ") + what + QStringLiteral(": ") + error);
}

BanExpiry::SideFile BanExpiry::readSideFile() const
{
    SideFile side;
    const QString path = m_settings.FileLoc + FileName;
    if (!QFile::exists(path))
        return side;
    QFile file;
    if (!WorkFolder::openForRead(file, path)) {
        side.ok = false;
        return side;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        side.ok = false;
        return side;
    }
    const QStringList lines = ListFiles::splitLines(bytes);
    for (int i = 0; i < lines.size(); ++i) {
        if (Latin1::trimBlanks(lines[i]).isEmpty())
            continue;
        SideLine line;
        line.number = i + 1;
        line.text = lines[i];
        line.valid = parseLine(lines[i], &line.record, &line.why);
        side.lines << line;
    }
    return side;
}

bool BanExpiry::writeSideFile(const SideFile &side, QString *error) const
{
    QString text;
    for (const SideLine &line : side.lines)
        text += (line.valid ? formatLine(line.record) : line.text) + QStringLiteral("\r\n");
    return ListFiles::replaceFile(m_settings.FileLoc + FileName, Latin1::toBytes(text), error);
}

bool BanExpiry::liftFromList(const QString &list, const QByteArray &judged, const QSet<int> &lines, QString *error)
{
    // Only a list that has held still since it was last loaded: one caught being written (an
    // editor's save, a script's appends) is left for a later check.
    if (!m_lists.unchangedSinceLoad(list))
        return false;
    const QString path = m_settings.FileLoc + list;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A script that appends under flock(1) on the list waits for the rewrite; one that holds
    // the lock now makes the rewrite wait for the next check (never block the checks).
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    QFile in;
    struct stat before = {};
    if (::fstat(fd, &before) != 0 || !in.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    const QByteArray bytes = in.readAll();
    in.close();
    // The list as the load saw it; read again right before the replace, it must still be.
    const auto same = [&](const struct stat &now) {
        return now.st_dev == before.st_dev && now.st_ino == before.st_ino && now.st_size == before.st_size
               && now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
    };
    if (qsizetype(before.st_size) != bytes.size() || bytes != judged || !m_lists.unchangedSinceLoad(list))
        return false;
    const QByteArray content = removeLines(bytes, lines);
    struct stat named = {};
    if (::lstat(name.constData(), &named) != 0 || !same(named))
        return false;
    if (!ListFiles::replaceFile(path, content, error)) {
        m_replaceFailed = true;
        return false;
    }
    // An append by a script that opened the list before the replace lands in the old file:
    // what came after the read is carried over.
    struct stat after = {};
    if (::fstat(fd, &after) == 0 && after.st_size > before.st_size) {
        QByteArray late(qsizetype(after.st_size - before.st_size), '\0');
        const ssize_t got = ::pread(fd, late.data(), size_t(late.size()), before.st_size);
        if (got > 0) {
            QFile out;
            QString appendError;
            late.truncate(got);
            if (!WorkFolder::openForAppend(out, path, &appendError) || out.write(late) != late.size() || !out.flush())
                notice(QStringLiteral("Error: lines appended to ") + list + QStringLiteral(" during a rewrite could not "
                                                                                          "be carried over: ")
                       + (appendError.isEmpty() ? out.errorString() : appendError));
        }
    }
    return true;
}

bool BanExpiry::readList(const QString &list, QByteArray *bytes, QString *error) const
{
    const QString path = m_settings.FileLoc + list;
    bytes->clear();
    if (!QFile::exists(path))
        return true;
    QFile file;
    if (!WorkFolder::openForRead(file, path, error))
        return false;
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void BanExpiry::reload(const QString &list)
{
    if (list == NamesList)
        m_lists.loadBannedNames();
    else
        m_lists.loadBannedIPs();
}

QList<BanExpiry::Record> BanExpiry::records(const QString &list) const
{
    QList<Record> found;
    for (const SideLine &line : readSideFile().lines) {
        if (line.valid && line.record.list == list)
            found << line.record;
    }
    return found;
}

QList<int> BanExpiry::unmatched(const SideFile &side) const
{
    QHash<QString, QList<int>> byKey; // record indices per entry
    for (int i = 0; i < side.lines.size(); ++i) {
        if (side.lines[i].valid)
            byKey[keyOf(side.lines[i].record)] << i;
    }
    QHash<QString, Copies> lists;
    QSet<QString> unreadable;
    QList<int> drop;
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        const Record &first = side.lines[it.value().first()].record;
        if (!lists.contains(first.list) && !unreadable.contains(first.list)) {
            QString error;
            QByteArray bytes;
            // Only a list that held still since its load: a half-written one would drop lines.
            if (m_lists.unchangedSinceLoad(first.list) && readList(first.list, &bytes, &error))
                lists.insert(first.list, copiesIn(first.list, bytes));
            else
                unreadable.insert(first.list);
        }
        if (unreadable.contains(first.list))
            continue;
        const qsizetype copies = lists[first.list].value(first.entry).size();
        QList<int> indices = it.value();
        if (indices.size() <= copies)
            continue;
        sortByExpiry(indices, side.lines);
        drop << indices.mid(0, indices.size() - copies);
    }
    std::sort(drop.begin(), drop.end());
    return drop;
}

void BanExpiry::record(const QString &list, const QString &entry, const QDateTime &banTime, int days)
{
    if (days <= 0)
        return;
    const QString stored = entryOf(list, entry);
    if (stored.isEmpty())
        return;
    QDateTime expiry = banTime.toUTC().addDays(days);
    expiry = expiry.addMSecs(-expiry.time().msec());
    // Beyond what ISO 8601 text holds in four digits the ban is for ever in all but name.
    if (!expiry.isValid() || expiry.date().year() > 9999)
        return;
    const QString what = QStringLiteral("Could not record when the ban on ") + stored + QStringLiteral(" ends");
    SideFile side = readSideFile();
    if (!side.ok) {
        failed(what, QStringLiteral("cannot read ") + FileName);
        return;
    }
    SideLine line;
    line.valid = true;
    line.record = {expiry, list, stored};
    side.lines << line;
    QString error;
    if (!writeSideFile(side, &error)) {
        failed(what, error);
        return;
    }
    succeeded(what);
}

bool BanExpiry::readSideFileToExpire(SideFile *side)
{
    *side = readSideFile();
    if (!side->ok)
        failed(QStringLiteral("Could not read ") + FileName, QStringLiteral("no ban expires"));
    return side->ok;
}

Task<> BanExpiry::startUp(QDateTime now)
{
    // Each step below either changes no file or rewrites its files whole; between them the
    // event loop runs, and a stop seen there ends the work.
    SideFile side;
    if (!readSideFileToExpire(&side))
        co_return;
    // A small side file is dealt with in one go, as a check deals with it.
    const bool sliced = side.lines.size() >= SliceLines;
    const QString skipped = QStringLiteral("Skipped line %1 of ") + FileName + QStringLiteral(": ");
    for (const SideLine &line : std::as_const(side.lines)) {
        if (!line.valid)
            notice(skipped.arg(line.number) + line.why);
    }
    co_await NextSlice(sliced);
    if (sliced && stopped())
        co_return;
    const QList<int> gone = unmatched(side);
    co_await NextSlice(sliced);
    if (sliced && stopped())
        co_return;
    if (!gone.isEmpty()) {
        for (int i : gone) {
            const SideLine &line = side.lines[i];
            notice(skipped.arg(line.number) + line.record.entry + QStringLiteral(" is no longer on ") + line.record.list);
        }
        for (auto it = gone.crbegin(); it != gone.crend(); ++it)
            side.lines.removeAt(*it);
        QString error;
        if (!writeSideFile(side, &error))
            failed(QStringLiteral("Could not rewrite ") + FileName, error);
        co_await NextSlice(sliced);
        if (sliced && stopped())
            co_return;
    }
    // The side file as it now stands on disk, read again as the checks read it.
    if (!readSideFileToExpire(&side))
        co_return;
    succeeded(QStringLiteral("Could not read ") + FileName);
    co_await NextSlice(sliced);
    if (sliced && stopped())
        co_return;
    const QList<int> lifted = expireIn(side, now);
    // The files are written: what is left is telling. A stop cuts it short with one line, so
    // no lifted ban goes untold.
    for (qsizetype i = 0; i < lifted.size(); ++i) {
        if (i > 0 && i % SliceLines == 0) {
            co_await NextSlice(true);
            if (stopped()) {
                notice(QStringLiteral("Stopped during start-up: ") + QString::number(lifted.size() - i)
                       + QStringLiteral(" more expired bans lifted, not told one by one"));
                co_return;
            }
        }
        tellExpired(side.lines[lifted[i]].record);
    }
}

void BanExpiry::expire(const QDateTime &now)
{
    SideFile side;
    if (!readSideFileToExpire(&side))
        return;
    succeeded(QStringLiteral("Could not read ") + FileName);
    for (int i : expireIn(side, now))
        tellExpired(side.lines[i].record);
}

void BanExpiry::tellExpired(const Record &r)
{
    notice(QStringLiteral("Ban on ") + r.entry + QStringLiteral(" expired"));
    emit banExpired(r.list, r.entry);
}

QList<int> BanExpiry::expireIn(const SideFile &side, const QDateTime &now)
{
    const QDateTime utcNow = now.toUTC();
    QList<int> due;
    for (int i = 0; i < side.lines.size(); ++i) {
        if (side.lines[i].valid && side.lines[i].record.expiry <= utcNow)
            due << i;
    }
    if (due.isEmpty())
        return {};
    sortByExpiry(due, side.lines);
    QHash<QString, int> standing; // per entry, its records not yet dropped
    for (const SideLine &line : std::as_const(side.lines)) {
        if (line.valid)
            ++standing[keyOf(line.record)];
    }

    QHash<QString, Copies> lists; // per list read, its entries' lines
    QHash<QString, QByteArray> read; // and the bytes they were found in
    QSet<QString> unreadable;
    QHash<QString, QSet<int>> removed; // per list, the lines to take out
    QSet<int> dropped;
    QList<int> lifted;
    for (int i : std::as_const(due)) {
        const Record &r = side.lines[i].record;
        if (!lists.contains(r.list) && !unreadable.contains(r.list)) {
            QByteArray bytes;
            QString error;
            // A list caught being written is not judged: its lines wait for the next check.
            if (!m_lists.unchangedSinceLoad(r.list)) {
                unreadable.insert(r.list);
            } else if (readList(r.list, &bytes, &error)) {
                lists.insert(r.list, copiesIn(r.list, bytes));
                read.insert(r.list, bytes);
                succeeded(QStringLiteral("Could not read ") + r.list);
            } else {
                unreadable.insert(r.list);
                failed(QStringLiteral("Could not read ") + r.list, error);
            }
        }
        if (unreadable.contains(r.list))
            continue;
        QList<int> &copies = lists[r.list][r.entry];
        int &lines = standing[keyOf(r)]; // this entry's records still standing, this one included
        // An entry not on the list at all keeps its line: never a timed ban turned permanent
        // by a list read at a bad moment. The next start-up says it is gone.
        if (copies.isEmpty())
            continue;
        // Fewer copies than lines: the admin has already taken this one away.
        if (copies.size() >= lines) {
            removed[r.list].insert(copies.takeLast());
            lifted << i;
        }
        --lines;
        dropped.insert(i);
    }

    // The list first: should the side file then fail, its line finds no copy and goes later.
    for (auto it = removed.cbegin(); it != removed.cend(); ++it) {
        const QString &list = it.key();
        const QString what = QStringLiteral("Could not lift expired bans on ") + list;
        QString error;
        m_replaceFailed = false;
        if (liftFromList(list, read.value(list), it.value(), &error)) {
            succeeded(what);
            reload(list);
            continue;
        }
        if (m_replaceFailed)
            failed(what, error);
        // Nothing of this list changed: its lines stay for the next check.
        for (int i : std::as_const(due)) {
            if (side.lines[i].record.list == list)
                dropped.remove(i);
        }
        lifted.removeIf([&](int i) { return side.lines[i].record.list == list; });
    }

    if (!dropped.isEmpty()) {
        SideFile rest;
        for (int i = 0; i < side.lines.size(); ++i) {
            if (!dropped.contains(i))
                rest.lines << side.lines[i];
        }
        QString error;
        if (!writeSideFile(rest, &error))
            failed(QStringLiteral("Could not rewrite ") + FileName, error);
        else
            succeeded(QStringLiteral("Could not rewrite ") + FileName);
    }
    return lifted;
}

void BanExpiry::listEdited(const QString &list)
{
    if (list != NamesList && list != AddressesList)
        return;
    SideFile side = readSideFile();
    if (!side.ok)
        return;
    QList<int> gone = unmatched(side);
    gone.removeIf([&](int i) { return side.lines[i].record.list != list; });
    if (gone.isEmpty())
        return;
    for (auto it = gone.crbegin(); it != gone.crend(); ++it)
        side.lines.removeAt(*it);
    QString error;
    if (!writeSideFile(side, &error))
        failed(QStringLiteral("Could not rewrite ") + FileName, error);
}
