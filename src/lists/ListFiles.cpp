#include "lists/ListFiles.h"

#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

namespace {

[[noreturn]] void fileFault(const QString &path, const QString &error, const QString &routine)
{
    // A missing directory is told apart: it is the usual cause when FileLoc points astray.
    const bool noDir = !QFileInfo(path).absoluteDir().exists();
    throw Fault(noDir ? Fault::PathNotFound : Fault::PathFileAccessError, error, routine);
}

} // namespace

int ListFiles::takeNext(int &next, int count)
{
    const int index = next >= 0 && next < count ? next : 0;
    next = index + 1 < count ? index + 1 : 0;
    return index;
}

QList<ListFiles::LineSpan> ListFiles::lineSpans(const QByteArray &bytes)
{
    QList<LineSpan> spans;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    // A bare CR stays inside its line, so a player's name carrying one and appended by a ban
    // reads back as that one entry, not two.
    for (qsizetype i = 0; i < size; ++i) {
        if (bytes.at(i) != '\n')
            continue;
        spans.append({start, i > start && bytes.at(i - 1) == '\r' ? i - 1 : i});
        start = i + 1;
    }
    if (start < size)
        spans.append({start, size});
    return spans;
}

QStringList ListFiles::splitLines(const QByteArray &bytes)
{
    QStringList lines;
    for (const LineSpan &span : lineSpans(bytes))
        lines << Latin1::fromBytes(bytes.mid(span.start, span.end - span.start));
    return lines;
}

void ListFiles::load(const QString &fileName, QStringList &list, StoredForm form, const QString &routine,
                     const QString &strAppMsg)
{
    try {
        list.clear();
        const QString path = m_settings.FileLoc + fileName;
        QFile file;
        QString error;
        if (!QFileInfo::exists(path)) {
            if (!WorkFolder::openForAppend(file, path, &error))
                fileFault(path, error, routine);
            file.close();
        }
        // Taken before the read: a write that lands during it shows as a change at the next look.
        m_loaded[fileName] = stampOf(fileName);
        if (!WorkFolder::openForRead(file, path, &error))
            fileFault(path, error, routine);
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Fault(Fault::DeviceIoError, file.errorString(), routine);
        file.close();
        for (QString line : splitLines(bytes)) {
            if (form == StoredForm::Upper)
                line = Latin1::upper(line);
            const QString trimmed = Latin1::trimBlanks(line);
            if (trimmed.isEmpty())
                continue;
            list << (form == StoredForm::Trimmed ? trimmed : line);
        }
    } catch (...) {
        m_errors.LogError(Fault::current(routine), true, strAppMsg);
    }
}

void ListFiles::loadServerMessages()
{
    load(QStringLiteral("servmsg.txt"), ServerMessages, StoredForm::AsRead, QStringLiteral("loadServerMessages"),
         QStringLiteral("Error loading server messages"));
    NextServerMessage = 0;
}

void ListFiles::loadHighPingMessages()
{
    load(QStringLiteral("highping.txt"), HighPingMessages, StoredForm::AsRead, QStringLiteral("loadHighPingMessages"),
         QStringLiteral("Error loading high ping messages"));
    NextHighPingMessage = 0;
}

void ListFiles::loadBannedNames()
{
    load(QStringLiteral("banned.txt"), BannedNames, StoredForm::AsRead, QStringLiteral("loadBannedNames"),
         QStringLiteral("Error loading banned names"));
    ++BannedNamesLoads;
}

void ListFiles::loadBannedIPs()
{
    load(QStringLiteral("bannedIP.txt"), BannedIPs, StoredForm::Trimmed, QStringLiteral("loadBannedIPs"),
         QStringLiteral("Error loading banned IPs"));
}

void ListFiles::loadBadNames()
{
    load(QStringLiteral("badnames.txt"), BadNames, StoredForm::Upper, QStringLiteral("loadBadNames"),
         QStringLiteral("Error loading bad names"));
}

void ListFiles::loadImmuneIPs()
{
    load(QStringLiteral("immuneIP.txt"), ImmuneIPs, StoredForm::AsRead, QStringLiteral("loadImmuneIPs"),
         QStringLiteral("Error loading Immune IPs"));
}

void ListFiles::loadAll()
{
    loadServerMessages();
    loadHighPingMessages();
    loadBannedNames();
    loadBannedIPs();
    loadBadNames();
    loadImmuneIPs();
}

ListFiles::Stamp ListFiles::stampOf(const QString &fileName) const
{
    // Of the name itself, as the files are opened without following links.
    struct stat st = {};
    if (::lstat(QFile::encodeName(m_settings.FileLoc + fileName).constData(), &st) != 0)
        return {};
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

namespace {

struct ListFile
{
    const char *name;
    void (ListFiles::*load)();
};

// In the order of loadAll.
constexpr ListFile listFiles[] = {
    {"servmsg.txt", &ListFiles::loadServerMessages}, {"highping.txt", &ListFiles::loadHighPingMessages},
    {"banned.txt", &ListFiles::loadBannedNames},     {"bannedIP.txt", &ListFiles::loadBannedIPs},
    {"badnames.txt", &ListFiles::loadBadNames},      {"immuneIP.txt", &ListFiles::loadImmuneIPs},
};

} // namespace

bool ListFiles::unchangedSinceLoad(const QString &fileName) const
{
    const auto loaded = m_loaded.constFind(fileName);
    return loaded != m_loaded.cend() && *loaded == stampOf(fileName);
}

void ListFiles::lookForChanges()
{
    m_seen.clear();
    for (const ListFile &list : listFiles)
        m_seen.insert(QLatin1String(list.name), stampOf(QLatin1String(list.name)));
}

QStringList ListFiles::reloadChangedLists()
{
    QStringList reloaded;
    for (const ListFile &list : listFiles) {
        const QString name = QLatin1String(list.name);
        // Found missing or as last loaded by the first look, a file cannot have held still with a
        // change across the wait, whatever it is now: only a changed one is looked at again.
        const Stamp seen = m_seen.value(name);
        if (!seen.exists() || m_loaded.value(name) == seen) {
            m_changed.remove(name);
            continue;
        }
        const Stamp now = stampOf(name);
        if (!now.exists() || seen != now || m_loaded.value(name) == now) {
            m_changed.remove(name);
            continue;
        }
        // A writer that stalls half-way holds still across one wait as well: the change is read
        // only once a second check finds it as the first did, a whole check interval later.
        if (m_changed.value(name) != now) {
            m_changed.insert(name, now);
            continue;
        }
        m_changed.remove(name);
        (this->*list.load)();
        reloaded << name;
    }
    m_seen.clear();
    return reloaded;
}

bool ListFiles::append(const QString &fileName, const QString &text)
{
    const QString routine = QStringLiteral("appendToFile");
    try {
        // Append mode creates a missing file; nothing follows the entry, so the next append
        // starts its own line.
        const QString path = m_settings.FileLoc + fileName;
        QFile file;
        QString openError;
        if (!WorkFolder::openForAppend(file, path, &openError))
            fileFault(path, openError, routine);
        const qint64 before = file.size();
        const QByteArray bytes = Latin1::toBytes(QStringLiteral("\r\n") + text);
        if (file.write(bytes) != bytes.size()) {
            // On a full disk part of the entry may have landed, and half a name read back
            // bans someone else: cut the file back to what it was.
            const QString error = file.errorString();
            file.resize(before);
            throw Fault(Fault::DeviceIoError, error, routine);
        }
        file.close();
        return true;
    } catch (...) {
        m_errors.LogError(Fault::current(routine), true,
                                 QStringLiteral("Error appending ") + text + QStringLiteral(" to ") + fileName);
        return false;
    }
}

bool ListFiles::tryAppend(const QString &fileName, const QString &text, QString *error)
{
    const QString path = m_settings.FileLoc + fileName;
    QFile file;
    if (!WorkFolder::openForAppend(file, path, error))
        return false;
    const qint64 before = file.size();
    const QByteArray bytes = Latin1::toBytes(QStringLiteral("\r\n") + text);
    // Flushed here: a buffered write on a full disk would fail only at the close, unseen.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        file.resize(before);
        return false;
    }
    file.close();
    return true;
}

void ListFiles::appendToFile(const QString &fileName, const QString &text)
{
    append(fileName, text);
}

void ListFiles::rewriteAllLists()
{
    const std::pair<QString, const QStringList *> lists[] = {
        {QStringLiteral("servmsg.txt"), &ServerMessages}, {QStringLiteral("banned.txt"), &BannedNames},
        {QStringLiteral("badnames.txt"), &BadNames},      {QStringLiteral("bannedIP.txt"), &BannedIPs},
        {QStringLiteral("immuneIP.txt"), &ImmuneIPs},
    };
    for (const auto &[fileName, list] : lists) {
        for (const QString &entry : *list) {
            // The process ends after a failed append; do not pile up one fault per entry.
            if (!append(fileName, entry))
                return;
        }
    }
}

bool ListFiles::replaceFile(const QString &path, const QByteArray &content, QString *error)
{
    // The save would replace a link's target rather than the link: refuse it.
    if (!WorkFolder::mayReplace(path, error))
        return false;
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    // A folder the user may not create files in can still hold list files he owns: they are
    // then written in place, as the appends write them.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(content) != content.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!existed)
        file.setPermissions(QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool ListFiles::createIfMissing(const QString &path, QString *error)
{
    if (QFileInfo::exists(path))
        return true;
    QFile file;
    return WorkFolder::openForAppend(file, path, error);
}
