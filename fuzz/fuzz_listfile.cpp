// One list file's bytes through every list's load. The lists must hold exactly the non-blank
// lines in their stored forms, and every entry appended anew through appendToFile (as a ban
// appends) must read back as that one entry.

#include "FuzzEngine.h"

#include <QStringList>
#include <string>

namespace fuzz_listfile {

const QString Files[] = {QStringLiteral("servmsg.txt"),  QStringLiteral("highping.txt"),
                         QStringLiteral("banned.txt"),   QStringLiteral("bannedIP.txt"),
                         QStringLiteral("badnames.txt"), QStringLiteral("immuneIP.txt")};

// The lines of the file, cut by hand: each ends at a LF, a CR right before it belongs to the
// line end; a bare CR elsewhere is part of the entry (a player's name may carry one).
QStringList referenceLines(const uint8_t *data, size_t size)
{
    QStringList lines;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            line += static_cast<char>(data[i]);
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines << QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
        line.clear();
    }
    if (!line.empty())
        lines << QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    return lines;
}

void checkEntries(const QStringList &list, size_t inputSize)
{
    for (const QString &entry : list) {
        FUZZ_CHECK(!Latin1::trimBlanks(entry).isEmpty());
        FUZZ_CHECK(!entry.contains(u'\n'));
        FUZZ_CHECK(static_cast<size_t>(entry.size()) <= inputSize);
    }
}

int testOneInput(const uint8_t *data, size_t size)
{
    FuzzEngine &fe = FuzzEngine::instance();
    fe.reset();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const QString &file : Files)
        fe.writeWorkFile(file, bytes);
    ListFiles &lists = fe->lists();
    lists.NextServerMessage = lists.NextHighPingMessage = 7;
    lists.loadAll();
    fe.checkNoFault();

    QStringList asRead, trimmed, upper;
    for (const QString &line : referenceLines(data, size)) {
        const QString up = Latin1::upper(line);
        if (!Latin1::trimBlanks(line).isEmpty()) {
            asRead << line;
            trimmed << Latin1::trimBlanks(line);
        }
        if (!Latin1::trimBlanks(up).isEmpty())
            upper << up;
    }
    FUZZ_CHECK(lists.ServerMessages == asRead);
    FUZZ_CHECK(lists.HighPingMessages == asRead);
    FUZZ_CHECK(lists.BannedNames == asRead);
    FUZZ_CHECK(lists.ImmuneIPs == asRead);
    FUZZ_CHECK(lists.BannedIPs == trimmed);
    FUZZ_CHECK(lists.BadNames == upper);
    FUZZ_CHECK(lists.NextServerMessage == 0 && lists.NextHighPingMessage == 0);
    for (const QStringList *list : {&lists.ServerMessages, &lists.BannedIPs, &lists.BadNames})
        checkEntries(*list, size);

    // Bans are kept only in the files: every entry appended anew must come back as it was.
    // A few dozen entries show it; thousands would only slow the run down.
    if (lists.BannedNames.size() > 32 || lists.BannedIPs.size() > 32)
        return 0;
    const QStringList names = lists.BannedNames;
    const QStringList addresses = lists.BannedIPs;
    QFile::remove(fe.workFile(QStringLiteral("banned.txt")));
    QFile::remove(fe.workFile(QStringLiteral("bannedIP.txt")));
    for (const QString &name : names)
        lists.appendToFile(QStringLiteral("banned.txt"), name);
    for (const QString &address : addresses)
        lists.appendToFile(QStringLiteral("bannedIP.txt"), address);
    lists.loadBannedNames();
    lists.loadBannedIPs();
    FUZZ_CHECK(lists.BannedNames == names);
    FUZZ_CHECK(lists.BannedIPs == addresses);
    fe.checkNoFault();
    return 0;
}

} // namespace fuzz_listfile

#ifndef BRIMVALE_FUZZ_REPLAY
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEngine::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz_listfile::testOneInput(data, size);
}
#endif
