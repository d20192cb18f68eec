#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class BanExpiry;
class Clock;
class ErrorLog;
class History;
class ListFiles;
class ServerLog;
struct ServerState;
struct Settings;
struct Stats;

// Puts a kicked player's name, address or both on the ban lists.
class BanAction
{
public:
    // printLine: one line for standard error.
    BanAction(const Settings &settings, const ServerState &server, Stats &stats, ListFiles &lists, BanExpiry &banExpiry,
              History &history, ServerLog &log, ErrorLog &errors, const Clock &clock,
              std::function<void(const QString &)> printLine)
        : m_settings(settings), m_server(server), m_stats(stats), m_lists(lists), m_banExpiry(banExpiry),
          m_history(history), m_log(log), m_errors(errors), m_clock(clock), m_printLine(std::move(printLine))
    {
    }
    void Ban(int intPlayerNumber, const QString &KickReason, bool bForceBan = false);
    // Writes the entries a full disk refused earlier, in their order; what fails again waits
    // for the next call. Called at every check.
    void retryPending();
    bool hasPending() const { return !m_pending.empty(); }

    // One name (byAddress false) or one address that need not be on the server now: the
    // Players window, and a banned player back under another name. The other field only
    // names him in the history and the reason file. Lasts BanDuration days, as any other ban.
    void banEntry(bool byAddress, const QString &name, const QString &address, const QString &reason);

private:
    // One line for a file: a list entry (with its timed end recorded once it is written) or
    // a ReasonBanned.txt record.
    struct Entry
    {
        QString file;
        QString text;
        QDateTime banTime;
        int days = 0;
    };
    // Appends the entry, or keeps it for retryPending when the file cannot take it; a ban
    // entry kept is also put on the list in memory, so it goes on kicking meanwhile.
    void put(const Entry &entry);
    bool write(const Entry &entry);


    const Settings &m_settings;
    const ServerState &m_server;
    Stats &m_stats;
    ListFiles &m_lists;
    BanExpiry &m_banExpiry;
    History &m_history;
    ServerLog &m_log;
    ErrorLog &m_errors;
    const Clock &m_clock;
    std::function<void(const QString &)> m_printLine;
    std::vector<Entry> m_pending;
    QSet<QString> m_failing; // files whose failure has been told
};
