#include "app/SettingsLife.h"

#include "app/ProcessEnd.h"
#include "core/ActivityOutput.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/StartupCheck.h"
#include "lists/ListFiles.h"
#include "log/History.h"
#include "log/ServerLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

SettingsLife::SettingsLife(Settings &settings, SettingsStore &store, ListFiles &lists, History &history,
                           ProcessEnd &processEnd, ActivityOutput &output, ServerLog &log, Folders folders)
    : m_settings(settings), m_store(store), m_lists(lists), m_history(history), m_processEnd(processEnd),
      m_output(output), m_log(log), m_folders(std::move(folders))
{
}

QString SettingsLife::defaultFileLoc() const
{
    // Beside the executable only for a portable copy: a folder that holds the marker file
    // beside the program and can be written. Anything else (an installed program, a build
    // folder several instances may run from) keeps its files in the per-user data directory,
    // so that instances with their own XDG_DATA_HOME share no file.
    const QFileInfo exe(m_folders.exeDir);
    const bool portable = !m_folders.exeDir.isEmpty() && exe.fileName() != u"bin"
        && QFileInfo(QDir(m_folders.exeDir).filePath(PortableMarker)).isFile();
    if (portable && exe.isDir() && exe.isWritable())
        return QDir(m_folders.exeDir).absolutePath() + u'/';
    QString data = m_folders.dataDir;
    if (data.isEmpty())
        data = QDir::homePath() + "/.local/share/brimvale";
    // Made private: it will hold player addresses and the server log.
    if (!QFileInfo::exists(data) && QDir().mkpath(data))
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir(data).absolutePath() + u'/';
}

bool SettingsLife::LoadSettings(const QString &strApp)
{
    Settings &s = m_settings;
    s = m_store.read(strApp);
    const bool blank = s.FileLoc.trimmed().isEmpty();
    s.FileLoc = workingDirectory(s.FileLoc);
    m_defaultFileLoc = blank ? s.FileLoc : QString();
    // The same checks as --check: a refusal ends the start once its message is read, a problem
    // is said and the start goes on.
    for (const StartupCheck::Finding &finding : StartupCheck::startChecks(m_store, strApp, s, s.FileLoc)) {
        if (finding.kind == StartupCheck::Finding::Refusal) {
            m_processEnd.refuse(finding.text);
            return false;
        }
        if (finding.kind == StartupCheck::Finding::Problem) {
            std::fprintf(stderr, "Brimvale: %s\n", finding.text.toLocal8Bit().constData());
            std::fflush(stderr);
        }
    }
    s.LogKeep = std::clamp(s.LogKeep, 1, Settings::LogKeepMax);
    m_lists.loadAll();
    m_history.loadLatest();
    if (settingsLoaded)
        settingsLoaded();
    return true;
}

Settings SettingsLife::storedForm() const
{
    // A blank FileLoc stays blank: the folder it stands for depends on where and how the
    // program runs (XDG_DATA_HOME, a service instance), so the resolved path is not frozen.
    Settings stored = m_settings;
    if (!m_defaultFileLoc.isEmpty() && m_settings.FileLoc == m_defaultFileLoc)
        stored.FileLoc.clear();
    return stored;
}

void SettingsLife::tell(const QString &line)
{
    m_output.append(line + QStringLiteral("\r\n"));
    if (m_log.bLogOpen)
        m_log.WriteServerLog(line, true);
}

void SettingsLife::StoreSettings(bool bAll)
{
    const bool edited = m_store.changedOnDisk();
    const QStringList written = m_store.write(storedForm(), bAll);
    // The admin's hand edit wins: only what was changed here since went in, if anything.
    if (edited)
        tell(written.isEmpty()
                 ? QStringLiteral("Settings file changed on disk since Brimvale read it: left as edited.")
                 : QStringLiteral("Settings file changed on disk since Brimvale read it: kept as edited but for ")
                       + written.join(QStringLiteral(", ")) + QStringLiteral(", changed here."));
}

QString SettingsLife::workingDirectory(const QString &fileLoc) const
{
    if (fileLoc.trimmed().isEmpty())
        return defaultFileLoc();
    // Every file's path is FileLoc and the name, so the separator must be there.
    return fileLoc.endsWith(u'/') ? fileLoc : fileLoc + u'/';
}

void SettingsLife::chkSettings_Click(bool ticked)
{
    chkSettings = ticked;
    m_settings.SaveSettings = ticked;
}
