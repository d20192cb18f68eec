#include "enforce/BanExpiry.h"

#include "core/ActivityOutput.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/TextFormats.h"
#include "core/WorkFolder.h"
#include "lists/ListFiles.h"
#include "log/ServerLog.h"

#include <QFile>
#include <QHash>
#include <algorithm>

namespace {

// The line indices of the list's bytes that hold entry.
QList<int> copiesOf(const QString &list, const QByteArray &bytes, const QString &entry)
{
    QList<int> found;
    const QList<ListFiles::LineSpan> spans = ListFiles::lineSpans(bytes);
    for (int i = 0; i < spans.size(); ++i) {
        const QString line = Latin1::fromBytes(bytes.mid(spans[i].start, spans[i].end - spans[i].start));
        if (BanExpiry::entryOf(list, line) == entry)
            found << i;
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

QString localForm(const QDateTime &utc)
{
    const QDateTime local = utc.toLocalTime();
    return TextFormats::shortDate(local.date()) + QStringLiteral(" at ") + TextFormats::longTime(local.time());
}

} // namespace

BanExpiry::BanExpiry(const Settings &settings, ListFiles &lists, ServerLog &log, ActivityOutput &output)
    : m_settings(settings), m_lists(lists), m_log(log), m_output(output)
{
}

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

QByteArray BanExpiry::removeLine(const QByteArray &bytes, int index)
{
    const QList<ListFiles::LineSpan> spans = ListFiles::lineSpans(bytes);
    if (index < 0 || index >= spans.size())
        return bytes;
    QByteArray out = bytes;
    if (index > 0) {
        // The break before the line goes with it; the line's own break, if any, ends the one before.
        out.remove(spans[index - 1].end, spans[index].end - spans[index - 1].end);
    } else {
        const qsizetype next = spans.size() > 1 ? spans[1].start : bytes.size();
        out.remove(0, next);
    }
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
    if (m_settings.SaveLog)
        m_log.WriteServerLog(text, false);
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
    QHash<QString, QByteArray> lists;
    QSet<QString> unreadable;
    QList<int> drop;
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        const Record &first = side.lines[it.value().first()].record;
        if (!lists.contains(first.list) && !unreadable.contains(first.list)) {
            QString error;
            QByteArray bytes;
            if (readList(first.list, &bytes, &error))
                lists.insert(first.list, bytes);
            else
                unreadable.insert(first.list);
        }
        if (unreadable.contains(first.list))
            continue;
        const qsizetype copies = copiesOf(first.list, lists.value(first.list), first.entry).size();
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

void BanExpiry::load(const QDateTime &now)
{
    SideFile side;
    if (!readSideFileToExpire(&side))
        return;
    const QString skipped = QStringLiteral("Skipped line %1 of ") + FileName + QStringLiteral(": ");
    for (const SideLine &line : std::as_const(side.lines)) {
        if (!line.valid)
            notice(skipped.arg(line.number) + line.why);
    }
    const QList<int> gone = unmatched(side);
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
    }
    expire(now);
}

void BanExpiry::expire(const QDateTime &now)
{
    SideFile side;
    if (!readSideFileToExpire(&side))
        return;
    succeeded(QStringLiteral("Could not read ") + FileName);
    const QDateTime utcNow = now.toUTC();
    QList<int> due;
    for (int i = 0; i < side.lines.size(); ++i) {
        if (side.lines[i].valid && side.lines[i].record.expiry <= utcNow)
            due << i;
    }
    if (due.isEmpty())
        return;
    sortByExpiry(due, side.lines);

    QHash<QString, QByteArray> lists;
    QSet<QString> unreadable;
    QSet<int> dropped;
    QList<int> lifted;
    for (int i : std::as_const(due)) {
        const Record &r = side.lines[i].record;
        if (!lists.contains(r.list) && !unreadable.contains(r.list)) {
            QByteArray bytes;
            QString error;
            if (readList(r.list, &bytes, &error)) {
                lists.insert(r.list, bytes);
                succeeded(QStringLiteral("Could not read ") + r.list);
            } else {
                unreadable.insert(r.list);
                failed(QStringLiteral("Could not read ") + r.list, error);
            }
        }
        if (unreadable.contains(r.list))
            continue;
        int lines = 0; // this entry's records still standing, this one included
        for (int j = 0; j < side.lines.size(); ++j) {
            if (side.lines[j].valid && !dropped.contains(j) && keyOf(side.lines[j].record) == keyOf(r))
                ++lines;
        }
        const QList<int> copies = copiesOf(r.list, lists[r.list], r.entry);
        // Fewer copies than lines: the admin has already taken this one away.
        if (!copies.isEmpty() && copies.size() >= lines) {
            lists[r.list] = removeLine(lists[r.list], copies.last());
            lifted << i;
        }
        dropped.insert(i);
    }

    // The list first: should the side file then fail, its line finds no copy and goes later.
    QSet<QString> rewritten;
    for (int i : std::as_const(lifted))
        rewritten.insert(side.lines[i].record.list);
    for (const QString &list : std::as_const(rewritten)) {
        const QString what = QStringLiteral("Could not lift expired bans on ") + list;
        QString error;
        if (ListFiles::replaceFile(m_settings.FileLoc + list, lists[list], &error)) {
            succeeded(what);
            reload(list);
            continue;
        }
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
    for (int i : std::as_const(lifted)) {
        const Record &r = side.lines[i].record;
        notice(QStringLiteral("Ban on ") + r.entry + QStringLiteral(" expired"));
        emit banExpired(r.list, r.entry);
    }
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
