#include "enforce/ListUpkeep.h"

#include "core/ActivityOutput.h"
#include "core/Clock.h"
#include "core/Settings.h"
#include "enforce/BanExpiry.h"
#include "lists/ListFiles.h"
#include "log/ServerLog.h"

void ListUpkeep::beforeCheck()
{
    m_banExpiry.expire(m_clock.now());
    // Hand edits of the list files: the status request's wait is the interval across which a
    // changed file must hold still, and it is read once the next check finds it so as well.
    m_lists.lookForChanges();
}

void ListUpkeep::reloadEdited()
{
    for (const QString &file : m_lists.reloadChangedLists()) {
        const QString line = file + QStringLiteral(" changed on disk: list reloaded.");
        m_output.append(line + QStringLiteral("\r\n"));
        m_log.note(line);
    }
}
