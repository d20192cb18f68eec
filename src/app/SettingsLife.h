#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class ActivityOutput;
class History;
class ListFiles;
class ProcessEnd;
class ServerLog;
class SettingsStore;
struct Settings;

// The settings' life: read from the store with the working folder they name checked, the lists
// and the history read from that folder, and stored again in the form they are kept in.
class SettingsLife
{
public:
    // A file of this name beside the executable makes it a portable copy: a blank FileLoc is
    // then the executable's own folder (when it can be written).
    static inline const QString PortableMarker = QStringLiteral("brimvale.portable");

    // Where the working directory goes when FileLoc is blank: beside the executable in exeDir
    // for a portable copy (PortableMarker there, the folder writable), else in dataDir (the
    // per-user data directory; a default under the home directory when empty).
    struct Folders
    {
        QString exeDir;
        QString dataDir;
    };

    // processEnd: a refused working folder ends the process once the admin has read why.
    SettingsLife(Settings &settings, SettingsStore &store, ListFiles &lists, History &history, ProcessEnd &processEnd,
                 ActivityOutput &output, ServerLog &log, Folders folders);

    // False when the working folder is refused: the process ends once the admin has read why.
    bool LoadSettings(const QString &strApp);
    void StoreSettings(bool bAll);
    // The settings as they are stored: a default FileLoc blank.
    Settings storedForm() const;
    // FileLoc as the files are found under it: blank is the default directory, and it ends
    // with a separator.
    QString workingDirectory(const QString &fileLoc) const;
    // The working directory used when FileLoc is blank.
    QString defaultFileLoc() const;

    // The "Save Settings" box: whether a start and the close store every setting.
    void chkSettings_Click(bool ticked);
    bool chkSettings = false;

    // Called each time the settings have been loaded (and the working folder accepted).
    std::function<void()> settingsLoaded;

private:
    // One line in the activity box and the server log.
    void tell(const QString &line);

    Settings &m_settings;
    SettingsStore &m_store;
    ListFiles &m_lists;
    History &m_history;
    ProcessEnd &m_processEnd;
    ActivityOutput &m_output;
    ServerLog &m_log;
    Folders m_folders;
    QString m_defaultFileLoc; // what a blank FileLoc stood for at the last load
};
