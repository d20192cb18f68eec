/*
 * Pushes values from the shared Settings into the parts that work with them: transport, check
 * cycle, announcer, log and view. Nothing here follows a change by itself, so the matching method
 * must be called after Settings is altered.
 */
#include "app/SettingsInForce.h"

#include "app/SettingsLife.h"
#include "core/MainView.h"
#include "core/Settings.h"
#include "enforce/CheckCycle.h"
#include "link/Transport.h"
#include "lists/Announcer.h"
#include "log/ServerLog.h"

SettingsInForce::SettingsInForce(Settings &settings, SettingsLife &settingsLife, CheckCycle &check,
                                 Transport &transport, Announcer &announcer, ServerLog &log, const ViewSlot &view)
    : m_settings(settings), m_settingsLife(settingsLife), m_check(check), m_transport(transport),
      m_announcer(announcer), m_log(log), m_view(view)
{
}

void SettingsInForce::showConnection()
{
    const Settings &s = m_settings;
    m_transport.setServerPort(QString::number(s.Port));
    // The port is read back from the transport, so it has to be set first for the box to show the
    // new one.
    m_view->showConnection(s.Host, m_transport.serverPort(), s.Pwd, s.Voice);
}

void SettingsInForce::connectionChanged()
{
    const Settings &s = m_settings;
    m_transport.setServerPort(QString::number(s.Port));
    m_transport.resolveHost();
    m_view->showConnection(s.Host, m_transport.serverPort(), s.Pwd, s.Voice);
}

void SettingsInForce::showBoxes()
{
    const Settings &s = m_settings;
    // chkSettings decides what a later start or close stores, so it has to follow SaveSettings
    // here, not just the box on screen.
    m_settingsLife.chkSettings = s.SaveSettings;
    m_view->showSaveSettings(m_settingsLife.chkSettings);
    m_view->setTrayActive(s.SysTray);
    m_view->showTrayOnMinimise(s.SysTray);
}

void SettingsInForce::setCheckInterval()
{
    Settings &s = m_settings;
    // The raised value is written back to Settings, so a stored 3000 becomes 5000 for the timer,
    // the log entry and later stores alike.
    if (s.CheckInt < 5000)
        s.CheckInt = 5000;
    m_check.setCheckInterval(s.CheckInt);
}

void SettingsInForce::restartAnnouncing() { m_announcer.restartAnnouncing(m_settings.intAnnouce == 1); }

void SettingsInForce::openLog(const QString &commandLine)
{
    const Settings &s = m_settings;
    m_log.bLogOpen = false;
    m_log.followSwitch();
    m_log.note(QStringLiteral("Application started successfully\r\n...check interval ") + QString::number(s.CheckInt)
               + "\r\n...announce interval " + QString::number(s.lngAnnounce) + "\r\n...command line '" + commandLine
               + u'\'');
}
