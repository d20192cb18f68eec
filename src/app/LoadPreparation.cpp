/*
 * Brings the window, link and settings to their starting state in one pass without waiting. The
 * saved window placement is restored first, the port is bound midway, and the log is opened last,
 * once the settings it reports are in force. A failed bind leaves by a Fault, so none of the later
 * steps happen.
 */
#include "app/LoadPreparation.h"

#include "app/SettingsInForce.h"
#include "core/Fault.h"
#include "core/MainView.h"
#include "core/Settings.h"
#include "core/Twips.h"
#include "link/CommandQueue.h"
#include "link/ServerHealth.h"
#include "link/Transport.h"
#include "log/History.h"
#include "state/ServerState.h"

LoadPreparation::LoadPreparation(Settings &settings, const ViewSlot &view, CommandQueue &queue, Transport &transport,
                                 const ServerHealth &health, const History &history, ServerState &server,
                                 SettingsInForce &inForce)
    : m_settings(settings), m_view(view), m_queue(queue), m_transport(transport), m_health(health),
      m_history(history), m_server(server), m_inForce(inForce)
{
}

void LoadPreparation::showActionCounts()
{
    m_view->setActionCounts(QStringLiteral("Since start: ") + QString::number(m_history.kicks())
                            + QStringLiteral(" kicked, ") + QString::number(m_history.bans()) + QStringLiteral(" banned"));
}

void LoadPreparation::prepare(const QString &commandLine)
{
    Settings &s = m_settings;
    MainView &view = *m_view;
    view.restoreWindow(Twips::storedWindow(s, view.dotsPerInch()));
    m_queue.forgetWaitingReply();
    m_inForce.showConnection();
    view.setServerHealth(m_health.shortText(), m_health.trouble());
    showActionCounts();
    m_server.prevmap.clear();
    // Taken back from the view, so Settings holds the state the window really has after the
    // restore.
    s.WinState = view.windowState();
    if (!m_transport.bind(s.LocalPort))
        throw Fault(Fault::PathFileAccessError,
                    QStringLiteral("Address in use: local port %1 could not be bound").arg(s.LocalPort),
                    QStringLiteral("Form_Load"));
    m_queue.clear();
    m_inForce.showBoxes();
    m_inForce.setCheckInterval();
    m_transport.forgetReply();
    m_inForce.restartAnnouncing();
    // After setCheckInterval(), which may raise CheckInt: a stored 2000 is logged as 5000.
    m_inForce.openLog(commandLine);
}
