// Placeholder until the lists land.
#include "lists/ListFiles.h"

void ListFiles::loadServerMessages() {}
void ListFiles::loadHighPingMessages() {}
void ListFiles::loadBannedNames() {}
void ListFiles::loadBannedIPs() {}
void ListFiles::loadBadNames() {}
void ListFiles::loadImmuneIPs() {}
void ListFiles::loadAll()
{
    loadServerMessages();
    loadHighPingMessages();
    loadBannedNames();
    loadBannedIPs();
    loadBadNames();
    loadImmuneIPs();
}
void ListFiles::appendToFile(const QString &, const QString &) {}
void ListFiles::rewriteAllLists() {}
bool ListFiles::replaceFile(const QString &, const QByteArray &, QString *) { return false; }
