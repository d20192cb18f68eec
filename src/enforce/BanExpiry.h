#pragma once

#include "core/Task.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class ActivityOutput;
class ListFiles;
class ServerLog;
class Waits;
struct Settings;

// Bans with an end. The ban lists stay plain lists; when a timed ban ends is kept beside them
// in banexpiry.txt, one line per timed entry: the end in UTC (ISO 8601), the list's file name
// and the entry as the list holds it, separated by tabs.
//
// A list may hold one entry several times (banned again, or added by hand as well). The lines
// of the side file for an entry stand for that many of its copies; copies beyond them are for
// ever. When an entry has fewer copies than lines, the admin took copies away, and the lines
// that end first are the ones that went: a ban is never cut shorter than the admin left it.
class BanExpiry : public QObject
{
    Q_OBJECT
public:
    static inline const QString FileName = QStringLiteral("banexpiry.txt");
    static inline const QString NamesList = QStringLiteral("banned.txt");
    static inline const QString AddressesList = QStringLiteral("bannedIP.txt");

    struct Record
    {
        QDateTime expiry; // UTC
        QString list;
        QString entry;
    };

    // waits: a stop or the close ends the start-up's work where it is.
    BanExpiry(const Settings &settings, ListFiles &lists, ServerLog &log, ActivityOutput &output, const Waits &waits);

    // After a ban appended entry to list at banTime: with days above 0, records its end.
    void record(const QString &list, const QString &entry, const QDateTime &banTime, int days);
    // At start-up: one server-log line for each line of the side file that is skipped, lines
    // whose entry has left its list dropped, then every ban that ended while stopped lifted.
    // The work lets the event loop run between slices; a stop or the close ends it there, the
    // lists and the side file as they were or wholly rewritten. load() is the same for a
    // caller that does not wait for it.
    Task<> startUp(QDateTime now);
    void load(const QDateTime &now) { m_jobs.start(startUp(now)); }
    // Lines told between two slices of the start-up's work.
    static constexpr int SliceLines = 2000;
    // At each check: lifts every ban whose end has come.
    void expire(const QDateTime &now);
    // After the admin saved list: drops the lines for copies the list no longer holds.
    void listEdited(const QString &list);
    // The timed copies of one list's entries, as the side file holds them now.
    QList<Record> records(const QString &list) const;

    // The entry a list line stands for, as the list holds it; empty for a line the list skips.
    static QString entryOf(const QString &list, const QString &line);
    // How the ban on entry stands, given how many copies the list holds and its records, for
    // the editor: empty when it does not end.
    static QString describe(const QString &entry, int copies, const QList<Record> &records);

    static QString formatLine(const Record &record);
    // A record, or nothing with *why saying what is wrong with the line.
    static bool parseLine(const QString &line, Record *record, QString *why);
    // The bytes with line index (as the lists count lines, blank ones included) taken out
    // together with one line break, so a list the system wrote keeps its shape.
    static QByteArray removeLine(const QByteArray &bytes, int index);
    // The same for every line of indices at once.
    static QByteArray removeLines(const QByteArray &bytes, const QSet<int> &indices);

signals:
    // One ban ended and its entry has left list.
    void banExpired(const QString &list, const QString &entry);

private:
    struct SideLine
    {
        int number = 0;  // 1-based, for the log
        QString text;    // as read; written back as it was when it is not a record
        bool valid = false;
        Record record;
        QString why;     // what is wrong with it when it is not a record
    };
    struct SideFile
    {
        bool ok = true;
        QList<SideLine> lines; // blank lines left out
    };

    SideFile readSideFile() const;
    // The side file for lifting bans; false, once told that no ban expires, when it cannot be read.
    bool readSideFileToExpire(SideFile *side);
    // What expire does, on the side file as read; the lifted bans' lines are told from the
    // returned indices into side.lines (none when nothing changed).
    QList<int> expireIn(const SideFile &side, const QDateTime &now);
    void tellExpired(const Record &record);
    bool stopped() const;
    bool writeSideFile(const SideFile &side, QString *error) const;
    bool readList(const QString &list, QByteArray *bytes, QString *error) const;
    // Takes lines out of list by an atomic replace, only while the list is as ListFiles loaded
    // it, reads as judged (the bytes the lines were found in) and holds still to the replace;
    // false (tried again at the next check) otherwise, with m_replaceFailed telling a failed
    // write apart.
    bool liftFromList(const QString &list, const QByteArray &judged, const QSet<int> &lines, QString *error);
    void reload(const QString &list);
    // Per entry, the records beyond its copies in the lists, those that end first: indices
    // into side.lines.
    QList<int> unmatched(const SideFile &side) const;
    void notice(const QString &text) const;
    // A failure is told once until the same thing works again.
    void failed(const QString &what, const QString &error);
    void succeeded(const QString &what) { m_failing.remove(what); }

    const Settings &m_settings;
    ListFiles &m_lists;
    ServerLog &m_log;
    ActivityOutput &m_output;
    const Waits &m_waits;
    QSet<QString> m_failing;
    bool m_replaceFailed = false;
    TaskScope m_jobs; // the start-up when no one waits for it; last, so it ends first
};
