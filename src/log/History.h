#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class Clock;
class ErrorLog;
struct Settings;

// One action Brimvale took on the server, as history.txt keeps it.
struct HistoryEntry
{
    QDateTime when;
    QString action;
    QString slot;
    QString name;
    QString address;
    QString reason;
};

// history.txt in the working directory: one tab-separated line per kick, ban, warning, spared
// immune player and announcement, appended as it happens, and the counts since start.
// The file is opened for each line and closed again, so it can be renamed away at any time.
class History : public QObject
{
    Q_OBJECT
public:
    static inline const QString FileName = QStringLiteral("history.txt");
    // The action column.
    static inline const QString Kick = QStringLiteral("kick");
    static inline const QString Ban = QStringLiteral("ban");
    static inline const QString Warning = QStringLiteral("warning");
    static inline const QString Immune = QStringLiteral("immune");
    static inline const QString Announcement = QStringLiteral("announcement");
    // One word, as every action is, so that a line splits the same on blanks as on tabs.
    static inline const QString BanExpired = QStringLiteral("ban-expired");
    static inline const QString ForceKick = QStringLiteral("force-kick"); // a banned name kicked by name, unseen
    static inline const QString KickRefused = QStringLiteral("kick-refused"); // sent, but unanswered or refused
    // How many entries the window can show.
    static constexpr int Kept = 1000;
    // The most rotated files read back at start.
    static constexpr int MaxRotated = 100;

    History(const Clock &clock, const Settings &settings, ErrorLog &errors);

    // Counted always; written to the file while SaveHistory is on. A slot or address the
    // roster marks unknown ("----", a player seen only by a light scan) is written empty.
    void record(const QString &action, const QString &slot, const QString &name, const QString &address,
                const QString &reason);
    // "Ban on NAME expired", "Ban on ADDRESS expired" or "Ban on NAME/ADDRESS expired".
    void banExpired(const QString &name, const QString &address);

    QString filePath() const;
    // Appends one finished line (CR LF included) to history.txt. The one place the file is
    // written; false when it could not be, after a record in ErrLog.txt.
    bool appendLine(const QString &line);

    // The line as written: fields joined by tabs, tabs and line breaks inside them blanked.
    static QString line(const HistoryEntry &entry);
    // A line of the file back into its fields; false for anything else.
    static bool parse(const QString &line, HistoryEntry *entry);

    // Fills the latest entries from the end of history.txt, as the previous runs left it, and
    // from the rotated files before it (history.1.txt, history.2.txt...) while fewer than Kept.
    void loadLatest();
    // Oldest first, at most Kept.
    const QList<HistoryEntry> &latest() const { return m_latest; }

    // Since start: kicks by reason, and bans.
    const QMap<QString, int> &kicksByReason() const { return m_kicksByReason; }
    int kicks() const { return m_kicks; }
    int bans() const { return m_bans; }
    // "Since start: 3 kicked (high ping 2, banned name 1), 1 banned"
    QString countsText() const;
    // Whether the entry's name or address holds the text, in any case; an empty text matches all.
    static bool matches(const HistoryEntry &entry, const QString &text);

signals:
    void recorded(const HistoryEntry &entry);

private:
    void keep(const HistoryEntry &entry);

    const Clock &m_clock;
    const Settings &m_settings;
    ErrorLog &m_errors;
    QList<HistoryEntry> m_latest;
    QMap<QString, int> m_kicksByReason;
    int m_kicks = 0;
    int m_bans = 0;
};
