/*
 * Appends ban entries to their files and keeps the lists in memory in step. Both put and
 * retryPending go through write, which appends, reads the list back and then has the ban's end
 * recorded. What write could not append waits in m_pending, in the order of the bans. appendNow
 * goes past that queue and keeps nothing.
 */
#include "enforce/BanWriter.h"

#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "enforce/BanExpiry.h"
#include "lists/ListFiles.h"

bool BanWriter::write(const Entry &entry)
{
    QString error;
    if (!m_lists.tryAppend(entry.file, entry.text, &error)) {
        if (!m_failing.contains(entry.file)) {
            // Told once until the file takes an entry again; enforcement goes on meanwhile.
            m_failing.insert(entry.file);
            const QString what = QStringLiteral("Error appending ") + entry.text + QStringLiteral(" to ") + entry.file;
            m_errors.LogError(Fault(Fault::DeviceIoError, error, QStringLiteral("Ban")), false, what);
            m_printLine(what + QStringLiteral(": ") + error + QStringLiteral("; kept, and tried again at every check."));
        }
        return false;
    }
    m_failing.remove(entry.file);
    if (entry.file == NamesFile)
        m_lists.loadBannedNames();
    else if (entry.file == AddressesFile)
        m_lists.loadBannedIPs();
    // Only after the append: a record stands for a copy in the list, so a refused entry must not
    // leave one behind.
    if (entry.file != ReasonsFile)
        m_banExpiry.record(entry.file, entry.text, entry.banTime, entry.days);
    return true;
}

void BanWriter::put(const Entry &entry)
{
    // Behind an entry already waiting for the same file, so the file keeps the order of the bans.
    bool waiting = false;
    for (const Entry &e : m_pending)
        waiting |= e.file == entry.file;
    // With an entry waiting, write is not even tried: a success here would put the newer ban ahead
    // of the older.
    if (!waiting && write(entry))
        return;
    m_pending.push_back(entry);
    if (entry.file == NamesFile)
        m_lists.BannedNames << entry.text;
    else if (entry.file == AddressesFile)
        m_lists.BannedIPs << Latin1::trimBlanks(entry.text);
}

void BanWriter::retryPending()
{
    std::vector<Entry> rest;
    QSet<QString> stuck;
    // With A and B waiting for banned.txt and C for bannedIP.txt, a refused A keeps B back untried
    // while C is still written; A and B remain, in that order.
    for (const Entry &entry : m_pending) {
        if (stuck.contains(entry.file) || !write(entry)) {
            stuck.insert(entry.file);
            rest.push_back(entry);
        }
    }
    m_pending = std::move(rest);
    // A reload meanwhile read the files without the entries still waiting: they stay on the lists.
    for (const Entry &entry : m_pending) {
        // Without a reload the entry from put is still there, and adding it again would double it.
        if (entry.file == NamesFile && !m_lists.BannedNames.contains(entry.text))
            m_lists.BannedNames << entry.text;
        else if (entry.file == AddressesFile && !m_lists.BannedIPs.contains(Latin1::trimBlanks(entry.text)))
            m_lists.BannedIPs << Latin1::trimBlanks(entry.text);
    }
}

void BanWriter::appendNow(const Entry &entry)
{
    m_lists.appendToFile(entry.file, entry.text);
    if (entry.file == NamesFile)
        m_lists.loadBannedNames();
    else if (entry.file == AddressesFile)
        m_lists.loadBannedIPs();
    else
        return;
    m_banExpiry.record(entry.file, entry.text, entry.banTime, entry.days);
}
