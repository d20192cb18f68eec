#include "app/FirstRun.h"

#include "app/SettingsLife.h"
#include "core/Dialogs.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "lists/ListFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

// One folder under two names (a link, "//", another letter case where the file system ignores
// case) is the same device and inode.
bool sameFolder(const QString &a, const QString &b)
{
    struct stat sa;
    struct stat sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return QDir::cleanPath(a) == QDir::cleanPath(b);
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

FirstRun::FirstRun(Settings &settings, const SettingsStore &store, SettingsLife &settingsLife, ListFiles &lists,
                   Dialogs &dialogs)
    : m_settings(settings), m_store(store), m_settingsLife(settingsLife), m_lists(lists), m_dialogs(dialogs)
{
}

void FirstRun::offerTakeOver() { m_jobs.start(takeOver()); }

Task<bool> FirstRun::takeOver()
{
    const SettingsStore &store = m_store;
    int runBefore = 0;
    if (!SettingsStore::parseInt(
            store.readText(QString::fromLatin1(SettingsStore::CurrentApp), QStringLiteral("RunBefore"), QStringLiteral("0")),
            &runBefore))
        runBefore = 0;
    if (runBefore != 0)
        co_return true;
    const QString oldFileLoc =
        store.readText(QString::fromLatin1(SettingsStore::PreviousApp), QStringLiteral("FileLoc"), QString());
    if (oldFileLoc.isEmpty())
        co_return true;
    const bool yes =
        co_await asked(m_dialogs, QStringLiteral("Would you like to copy your settings for the previous version of Brimvale?"));
    if (!yes)
        co_return true;
    // Without its folder there are no lists to take over; the settings still come, and
    // RunBefore is stored, so the question is not asked again at every start.
    const QString oldDir = m_settingsLife.workingDirectory(oldFileLoc);
    const bool oldListsThere = QFileInfo(oldDir).isDir();
    if (oldListsThere) {
        if (!m_settingsLife.LoadSettings(QString::fromLatin1(SettingsStore::PreviousApp)))
            co_return false;
    } else {
        m_settings = store.read(QString::fromLatin1(SettingsStore::PreviousApp));
        m_dialogs.message(QStringLiteral("The lists of the previous version were not copied: its directory (")
                          + oldFileLoc + QStringLiteral(") was not found."));
    }
    m_settings.FileLoc = m_settingsLife.defaultFileLoc();
    m_settingsLife.StoreSettings(true);
    if (oldListsThere && !sameFolder(oldDir, m_settings.FileLoc))
        m_lists.rewriteAllLists();
    co_return true;
}
