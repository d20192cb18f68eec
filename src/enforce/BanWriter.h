#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class BanExpiry;
class ErrorLog;
class ListFiles;

// Puts ban entries into the list files, with their timed end, and keeps those a file could not
// take (a full disk) to write them later in their order, on the lists in memory meanwhile.
class BanWriter
{
public:
    static inline const QString NamesFile = QStringLiteral("banned.txt");
    static inline const QString AddressesFile = QStringLiteral("bannedIP.txt");
    static inline const QString ReasonsFile = QStringLiteral("ReasonBanned.txt");

    // One line for a file: a list entry (with its timed end recorded once it is written) or
    // a ReasonBanned.txt record.
    struct Entry
    {
        QString file;
        QString text;
        QDateTime banTime;
        int days = 0;
    };

    // printLine: one line for standard error.
    BanWriter(ListFiles &lists, BanExpiry &banExpiry, ErrorLog &errors, std::function<void(const QString &)> printLine)
        : m_lists(lists), m_banExpiry(banExpiry), m_errors(errors), m_printLine(std::move(printLine))
    {
    }

    // Appends the entry, or keeps it for retryPending when the file cannot take it; a ban
    // entry kept is also put on the list in memory, so it goes on kicking meanwhile.
    void put(const Entry &entry);
    // Writes the entries a full disk refused earlier, in their order; what fails again waits
    // for the next call.
    void retryPending();
    bool hasPending() const { return !m_pending.empty(); }
    // Appends the entry as it stands, nothing kept when the file refuses it (the list's own
    // error report says so); a list entry is read back and its timed end recorded.
    void appendNow(const Entry &entry);

private:
    bool write(const Entry &entry);

    ListFiles &m_lists;
    BanExpiry &m_banExpiry;
    ErrorLog &m_errors;
    std::function<void(const QString &)> m_printLine;
    std::vector<Entry> m_pending;
    QSet<QString> m_failing; // files whose failure has been told
};
