/*
 * Turns list files into editor text and writes edited text back as a whole-file replacement. After
 * a save the matching in-memory list is loaded again from disk, so the lists in use follow the
 * file rather than the editor. File errors are thrown as faults and caught in the same method,
 * where they are logged.
 */
#include "lists/ListEditing.h"

#include "core/Dialogs.h"
#include "core/ErrorLog.h"
#include "core/Fault.h"
#include "core/Settings.h"
#include "core/WorkFolder.h"
#include "lists/ListFiles.h"
#include "lists/ListText.h"

#include <QFile>

namespace {

const QString ServerMessagesFile = QStringLiteral("servmsg.txt");

} // namespace

std::optional<QString> ListEditing::read(const QString &fileName, const QString &routine, const QString &strAppMsg)
{
    try {
        const QString path = m_settings.FileLoc + fileName;
        // A list file removed while Brimvale runs is made anew, as at start-up.
        QString error;
        if (!ListFiles::createIfMissing(path, &error))
            throw Fault(Fault::PathFileAccessError, error, routine);
        QFile file;
        if (!WorkFolder::openForRead(file, path, &error))
            throw Fault(Fault::PathFileAccessError, error, routine);
        const QByteArray bytes = file.readAll();
        // readAll returns whatever it got, even after an error. Without this check a partly read
        // list would reach the editor, and saving it would drop the rest.
        if (file.error() != QFileDevice::NoError)
            throw Fault(Fault::DeviceIoError, file.errorString(), routine);
        return ListText::toEditor(bytes);
    } catch (...) {
        m_errors.LogError(Fault::current(routine), true, strAppMsg);
        return std::nullopt;
    }
}

std::optional<QString> ListEditing::loadList(const QString &fileName)
{
    return read(fileName, QStringLiteral("Edit_File"), QStringLiteral("Error editing ") + fileName);
}

bool ListEditing::saveList(const QString &fileName, const QString &text)
{
    // Declared outside the try so that the handler can show the reason in its message.
    QString error;
    try {
        // Replaced as a whole, so a failed write leaves the old list rather than half of it.
        if (!ListFiles::replaceFile(m_settings.FileLoc + fileName, ListText::toFile(text), &error))
            throw Fault(Fault::PathFileAccessError, error, QStringLiteral("cmdSave_Click"));
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("cmdSave_Click")), false,
                          QStringLiteral("Error saving changes to ") + fileName);
        m_dialogs.message(fileName + QStringLiteral(" was not saved (") + error
                          + QStringLiteral("); the list stays as it was."));
        return false;
    }

    // Each load also records the file's new stamp, so the next look for changes does not take this
    // save for an outside edit.
    if (fileName == "banned.txt")
        m_lists.loadBannedNames();
    else if (fileName == "badnames.txt")
        m_lists.loadBadNames();
    else if (fileName == "bannedIP.txt")
        m_lists.loadBannedIPs();
    else if (fileName == "immuneIP.txt")
        m_lists.loadImmuneIPs();
    else
        m_dialogs.message(
            QStringLiteral("File has been saved, but Brimvale will not show changes until restarted."));
    // Told after the reload, so the listener finds the new list in force; calling an empty
    // std::function would throw.
    if (m_listEdited)
        m_listEdited(fileName);
    return true;
}

// A failed read gives an empty string, which the caller cannot tell from an empty file.
QString ListEditing::loadServerMessages()
{
    return read(ServerMessagesFile, QStringLiteral("Load_Srv_Msg"),
                QStringLiteral("Error loading announcements (Load_Srv_Msg)"))
        .value_or(QString());
}

void ListEditing::saveServerMessages(const QString &text)
{
    try {
        QString error;
        if (!ListFiles::replaceFile(m_settings.FileLoc + ServerMessagesFile, ListText::toFile(text), &error))
            throw Fault(Fault::PathFileAccessError, error, QStringLiteral("Save_Srv_Msg"));
    } catch (...) {
        m_errors.LogError(Fault::current(QStringLiteral("Save_Srv_Msg")), true,
                          QStringLiteral("Error saving server announcements (Save_Srv_Msg)"));
    }
    // Loads from disk whether or not the write succeeded, so the list matches the file. It also
    // sets the next message back to the first.
    m_lists.loadServerMessages();
}
