#pragma once

#include <QString>

class CommandQueue;
class History;
class ServerHealth;
class SettingsInForce;
class Transport;
class ViewSlot;
struct ServerState;
struct Settings;

// What the window's load does before anything waits: the window restored, the connection, the
// server's health and the action counts shown, the socket bound, the queue emptied, the
// settings in force and the log opened.
class LoadPreparation
{
public:
    LoadPreparation(Settings &settings, const ViewSlot &view, CommandQueue &queue, Transport &transport,
                    const ServerHealth &health, const History &history, ServerState &server,
                    SettingsInForce &inForce);

    // Throws a Fault when the local port cannot be bound.
    void prepare(const QString &commandLine);
    // The kicks and bans since start, in the main window: at the load and after each one
    // recorded.
    void showActionCounts();

private:
    Settings &m_settings;
    const ViewSlot &m_view;
    CommandQueue &m_queue;
    Transport &m_transport;
    const ServerHealth &m_health;
    const History &m_history;
    ServerState &m_server;
    SettingsInForce &m_inForce;
};
