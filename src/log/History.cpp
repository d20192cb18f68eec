#include "log/History.h"

#include "core/Clock.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/WorkFolder.h"
#include "log/LogRotation.h"

#include <QFile>

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm:ss");
// The tail of the file read at start: enough for Kept lines of usual length.
constexpr qint64 TailBytes = 256 * 1024;

// A field may not break the line or shift the columns.
QString field(const QString &text)
{
    QString cleaned = text;
    for (QChar &c : cleaned) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return cleaned;
}

} // namespace

History::History(const Clock &clock, const Settings &settings, ErrorLog &errors)
    : m_clock(clock), m_settings(settings), m_errors(errors)
{
}

QString History::filePath() const { return m_settings.FileLoc + FileName; }

QString History::line(const HistoryEntry &e)
{
    return e.when.date().toString(DateFormat) + u'\t' + e.when.time().toString(TimeFormat) + u'\t' + field(e.action)
           + u'\t' + field(e.slot) + u'\t' + field(e.name) + u'\t' + field(e.address) + u'\t' + field(e.reason)
           + QStringLiteral("\r\n");
}

bool History::parse(const QString &text, HistoryEntry *entry)
{
    QString body = text;
    while (body.endsWith(u'\r') || body.endsWith(u'\n'))
        body.chop(1);
    const QStringList f = body.split(u'\t');
    if (f.size() != 7)
        return false;
    const QDate date = QDate::fromString(f.at(0), DateFormat);
    const QTime time = QTime::fromString(f.at(1), TimeFormat);
    if (!date.isValid() || !time.isValid())
        return false;
    *entry = HistoryEntry{QDateTime(date, time), f.at(2), f.at(3), f.at(4), f.at(5), f.at(6)};
    return true;
}

bool History::appendLine(const QString &text)
{
    QByteArray bytes = Latin1::toBytes(text);
    {
        // A line cut short (a crash, a full disk) would swallow the next one: end it first.
        QFile file;
        if (WorkFolder::openForRead(file, filePath()) && file.size() > 0 && file.seek(file.size() - 1)
            && file.read(1) != "\n")
            bytes.prepend("\r\n");
    }
    QFile file;
    QString error;
    if (WorkFolder::openForAppend(file, filePath(), &error)) {
        if (file.write(bytes) == bytes.size()) {
            // Rotated as the server log is, between two lines; the next line starts a new file.
            const qint64 size = file.size();
            file.close();
            if (LogRotation::due(size, m_settings.LogMaxKiB))
                LogRotation::rotate(filePath(), m_settings.LogKeep);
            return true;
        }
        error = file.errorString() + QStringLiteral(": ") + filePath();
    }
    // A history that cannot be written costs the record, not the run.
    m_errors.LogRecurring(Fault(Fault::DeviceIoError, error, QStringLiteral("History")),
                          QStringLiteral("Error writing the history (History)"));
    return false;
}

void History::keep(const HistoryEntry &entry)
{
    m_latest.append(entry);
    if (m_latest.size() > Kept)
        m_latest.remove(0, m_latest.size() - Kept);
}

void History::record(const QString &action, const QString &slot, const QString &name, const QString &address,
                     const QString &reason)
{
    // The roster's mark for what a light scan does not carry is no slot and no address.
    const auto known = [](const QString &field) { return field == QStringLiteral("----") ? QString() : field; };
    const HistoryEntry entry{m_clock.now(), action, known(slot), name, known(address), reason};
    if (action == Kick || action == ForceKick) {
        ++m_kicks;
        ++m_kicksByReason[reason];
    } else if (action == Ban) {
        ++m_bans;
    }
    keep(entry);
    if (m_settings.SaveHistory)
        appendLine(line(entry));
    emit recorded(entry);
}

void History::banExpired(const QString &name, const QString &address)
{
    QString what = name;
    if (!address.isEmpty())
        what = what.isEmpty() ? address : what + u'/' + address;
    record(BanExpired, QString(), name, address, QStringLiteral("Ban on ") + what + QStringLiteral(" expired"));
}

void History::loadLatest()
{
    m_latest.clear();
    // Newest file first; each older file's lines go before those read already.
    QList<HistoryEntry> entries;
    for (int n = 0; n <= MaxRotated && entries.size() < Kept; ++n) {
        QFile file;
        if (!WorkFolder::openForRead(file, n == 0 ? filePath() : LogRotation::numbered(filePath(), n))) {
            // A rotation just before the end leaves no current file, the rotated ones still there.
            if (n == 0)
                continue;
            break;
        }
        const qint64 size = file.size();
        const bool cut = size > TailBytes;
        if (cut)
            file.seek(size - TailBytes);
        QByteArray tail = file.readAll();
        if (cut) {
            // The first line read is most likely the end of a longer one.
            const qsizetype lf = tail.indexOf('\n');
            tail = lf < 0 ? QByteArray() : tail.mid(lf + 1);
        }
        QList<HistoryEntry> fromFile;
        for (const QByteArray &raw : tail.split('\n')) {
            HistoryEntry entry;
            if (parse(Latin1::fromBytes(raw), &entry))
                fromFile.append(entry);
        }
        entries = fromFile + entries;
    }
    for (const HistoryEntry &entry : entries)
        keep(entry);
}

QString History::countsText() const
{
    QString text = QStringLiteral("Since start: ") + QString::number(m_kicks) + QStringLiteral(" kicked");
    QStringList byReason;
    for (auto it = m_kicksByReason.cbegin(); it != m_kicksByReason.cend(); ++it)
        byReason << it.key() + u' ' + QString::number(it.value());
    if (!byReason.isEmpty())
        text += QStringLiteral(" (") + byReason.join(QStringLiteral(", ")) + u')';
    return text + QStringLiteral(", ") + QString::number(m_bans) + QStringLiteral(" banned");
}

bool History::matches(const HistoryEntry &entry, const QString &text)
{
    const QString wanted = text.trimmed();
    return wanted.isEmpty() || entry.name.contains(wanted, Qt::CaseInsensitive)
           || entry.address.contains(wanted, Qt::CaseInsensitive);
}
