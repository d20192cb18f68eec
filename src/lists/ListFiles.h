#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class ErrorLog;
struct Settings;

// The six list files of the working directory and their in-memory lists.
// A list keeps every non-blank line of its file: a ban list grows through bans and must
// never drop an entry because of its length.
class ListFiles
{
public:
    // The files are in settings.FileLoc.
    ListFiles(const Settings &settings, ErrorLog &errors) : m_settings(settings), m_errors(errors) {}

    QStringList ServerMessages;
    QStringList HighPingMessages;
    QStringList BannedNames;
    QStringList BannedIPs;
    QStringList BadNames;
    QStringList ImmuneIPs;
    int NextServerMessage = 0;
    int NextHighPingMessage = 0;
    // The index a message list of count (> 0) entries says next, with next moved on to the one
    // after it, round to the first. A next outside the list (it shrank without a load) starts over.
    static int takeNext(int &next, int count);
    // Counts the loads of BannedNames, so what is said about the list can be said once per load.
    int BannedNamesLoads = 0;

    void loadServerMessages();
    void loadHighPingMessages();
    void loadBannedNames();
    void loadBannedIPs();
    void loadBadNames();
    void loadImmuneIPs();
    void loadAll();

    // Hand edits while running, in two looks around a wait: lookForChanges() notes how the six
    // files are now; reloadChangedLists() then reloads each one that differs from what was last
    // loaded, has not changed since the first look, and was found just so by the check before,
    // so a file still being written (or stalled half-way for less than a check interval) is
    // left for a later check. A file that went missing keeps its list. Returns the reloaded files.
    void lookForChanges();
    QStringList reloadChangedLists();
    // The file on disk is the one last loaded into its list (nothing has written it since).
    bool unchangedSinceLoad(const QString &fileName) const;
    void appendToFile(const QString &fileName, const QString &text);
    // The same append, a failure (a full disk) being the caller's to handle: false with the
    // reason, the file as it was.
    bool tryAppend(const QString &fileName, const QString &text, QString *error);
    void rewriteAllLists();

    // Replaces a whole file at once: the old content or the new, never half of either (written
    // in place only where the folder refuses the temporary file beside it).
    // Returns false (with the reason) when it could not be written; the old file then stays.
    static bool replaceFile(const QString &path, const QByteArray &content, QString *error = nullptr);
    // Creates a missing file empty, as the loads do; false (with the reason) when it cannot.
    static bool createIfMissing(const QString &path, QString *error = nullptr);

    // Where each line of a list file's bytes starts, and where its break starts. A line ends at
    // LF, a CR before it belonging to the break; a bare CR stays inside its line.
    struct LineSpan
    {
        qsizetype start;
        qsizetype end;
    };
    static QList<LineSpan> lineSpans(const QByteArray &bytes);
    // The lines of a list file's bytes, as lineSpans cuts them.
    static QStringList splitLines(const QByteArray &bytes);

private:
    enum class StoredForm { AsRead, Trimmed, Upper };

    // What a file looked like on disk; any difference means it was written or replaced.
    struct Stamp
    {
        qint64 device = -1, inode = -1, size = -1, modified = -1, changed = -1;
        bool exists() const { return inode >= 0; }
        bool operator==(const Stamp &) const = default;
    };
    Stamp stampOf(const QString &fileName) const;
    QHash<QString, Stamp> m_loaded;
    QHash<QString, Stamp> m_seen;
    QHash<QString, Stamp> m_changed; // a change found at the last check, not yet read

    void load(const QString &fileName, QStringList &list, StoredForm form, const QString &routine,
              const QString &strAppMsg);
    // false once the append failed and the fault has been reported
    bool append(const QString &fileName, const QString &text);

    const Settings &m_settings;
    ErrorLog &m_errors;
};
