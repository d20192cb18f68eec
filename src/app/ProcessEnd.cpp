/*
 * Shows the message and ends the process with 1 from the box's callback; refuse() marks the waits
 * as closing just before that.
 */
#include "app/ProcessEnd.h"

#include "core/Dialogs.h"
#include "core/Waits.h"

ProcessEnd::ProcessEnd(Dialogs &dialogs, Waits &waits, std::function<void(int)> end)
    : m_dialogs(dialogs), m_waits(waits), m_end(std::move(end))
{
}

void ProcessEnd::fatal(const QString &message)
{
    m_dialogs.message(message, [this] { m_end(1); });
}

void ProcessEnd::refuse(const QString &message)
{
    m_dialogs.message(message, [this] {
        m_waits.setClosing();
        m_end(1);
    });
}
