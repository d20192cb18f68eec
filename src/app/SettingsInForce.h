#pragma once

#include <QString>

class Announcer;
class CheckCycle;
class ServerLog;
class SettingsLife;
class Transport;
class ViewSlot;
struct Settings;

// The settings just read put to work, the same at the load and at a hangup's reload: the check
// interval, the server's port and the connection boxes, the "Save Settings" and tray boxes, the
// announcements and the server log.
class SettingsInForce
{
public:
    SettingsInForce(Settings &settings, SettingsLife &settingsLife, CheckCycle &check, Transport &transport,
                    Announcer &announcer, ServerLog &log, const ViewSlot &view);

    // The port the sends go to, and the four connection boxes.
    void showConnection();
    // The same after the address may have changed: it is looked up again before it is shown.
    void connectionChanged();
    // "Save Settings" and "Minimize to Tray" ticked as the settings say, the tray as well.
    void showBoxes();
    // The check interval, never below five seconds.
    void setCheckInterval();
    void restartAnnouncing();
    // The server log opened anew as SaveLog says, its first entry naming the intervals and the
    // command line.
    void openLog(const QString &commandLine);

private:
    Settings &m_settings;
    SettingsLife &m_settingsLife;
    CheckCycle &m_check;
    Transport &m_transport;
    Announcer &m_announcer;
    ServerLog &m_log;
    const ViewSlot &m_view;
};
