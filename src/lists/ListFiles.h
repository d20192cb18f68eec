#pragma once

#include <QString>
#include <QStringList>

class Engine;

// The six list files of the working directory and their in-memory lists.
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

    void loadServerMessages();
    void loadHighPingMessages();
    void loadBannedNames();
    void loadBannedIPs();
    void loadBadNames();
    void loadImmuneIPs();
    void loadAll();
    void appendToFile(const QString &fileName, const QString &text);
    void rewriteAllLists();

    // Replaces a whole file at once: the old content or the new, never half of either.
    // Returns false (with the reason) when it could not be written; the old file then stays.
    static bool replaceFile(const QString &path, const QByteArray &content, QString *error = nullptr);

private:
    Engine &m_engine;
};
