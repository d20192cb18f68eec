#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Engine;

// The six list files of the working directory and their in-memory lists.
// A list keeps every non-blank line of its file: a ban list grows through bans and must
// never drop an entry because of its length.
class ListFiles
{
public:
    explicit ListFiles(Engine &engine) : m_engine(engine) {}

    QStringList ServerMessages;
    QStringList HighPingMessages;
    QStringList BannedNames;
    QStringList BannedIPs;
    QStringList BadNames;
    QStringList ImmuneIPs;
    int NextServerMessage = 0;
    int NextHighPingMessage = 0;
    // Counts the loads of BannedNames, so what is said about the list can be said once per load.
    int BannedNamesLoads = 0;

    void loadServerMessages();
    void loadHighPingMessages();
    void loadBannedNames();
    void loadBannedIPs();
    void loadBadNames();
    void loadImmuneIPs();
    void loadAll();
    void appendToFile(const QString &fileName, const QString &text);
    void rewriteAllLists();

    // Replaces a whole file at once: the old content or the new, never half of either (written
    // in place only where the folder refuses the temporary file beside it).
    // Returns false (with the reason) when it could not be written; the old file then stays.
    static bool replaceFile(const QString &path, const QByteArray &content, QString *error = nullptr);
    // Creates a missing file empty, as the loads do; false (with the reason) when it cannot.
    static bool createIfMissing(const QString &path, QString *error = nullptr);

    // The lines of a list file's bytes: CR LF, and a lone LF or CR from a hand-written file.
    static QStringList splitLines(const QByteArray &bytes);

private:
    enum class StoredForm { AsRead, Trimmed, Upper };

    void load(const QString &fileName, QStringList &list, StoredForm form, const QString &routine,
              const QString &strAppMsg);
    // false once the append failed and the fault has been reported
    bool append(const QString &fileName, const QString &text);

    Engine &m_engine;
};
