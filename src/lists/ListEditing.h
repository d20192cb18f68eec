#pragma once

#include <QString>
#include <functional>
#include <optional>

class Dialogs;
class ErrorLog;
class ListFiles;
struct Settings;

// A list file of the working directory read into an editor and saved back from it: the dialogs
// show the text and ask, this reads and writes the file and puts the saved list in force.
class ListEditing
{
public:
    // listEdited is told of every list saved by hand (the timed bans forget what left it).
    ListEditing(const Settings &settings, ListFiles &lists, ErrorLog &errors, Dialogs &dialogs,
                std::function<void(const QString &)> listEdited)
        : m_settings(settings), m_lists(lists), m_errors(errors), m_dialogs(dialogs),
          m_listEdited(std::move(listEdited))
    {
    }

    // The text of FileLoc + fileName as an editor shows it, made anew when it was removed.
    // Nothing when it could not be read: the fault has been reported and the process is ending.
    std::optional<QString> loadList(const QString &fileName);
    // Writes the editor's text (its document's own text) over the whole file and puts the list in
    // force; false when it could not be written: the administrator is told, the old list stays.
    bool saveList(const QString &fileName, const QString &text);

    // servmsg.txt, for the announcements' own window; a fault on either ends the process.
    QString loadServerMessages();
    void saveServerMessages(const QString &text);

private:
    std::optional<QString> read(const QString &fileName, const QString &routine, const QString &strAppMsg);

    const Settings &m_settings;
    ListFiles &m_lists;
    ErrorLog &m_errors;
    Dialogs &m_dialogs;
    std::function<void(const QString &)> m_listEdited;
};
