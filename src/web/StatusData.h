#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

class Clock;
class History;
class ServerHealth;
class StatusFile;
struct ServerState;
struct Settings;
struct Stats;

// What the status page shows, as JSON, read from the roster, the health, the history and the
// status file as they stand: nothing here waits or asks the server.
class StatusData
{
public:
    static constexpr int DefaultHistory = 50;

    StatusData(const Settings &settings, const Clock &clock, const ServerState &server, const Stats &stats,
               const ServerHealth &health, const History &history, const StatusFile &statusFile);

    // The server, the players and the counts (status.json).
    QJsonObject status() const;
    // The newest limit entries of the history, newest first (history.json).
    QJsonObject history(int limit) const;

    // ISO 8601 with the offset from UTC ("2026-12-18T12:00:00+01:00"); null when never.
    static QJsonValue time(const QDateTime &when);

private:
    const Settings &m_settings;
    const Clock &m_clock;
    const ServerState &m_server;
    const Stats &m_stats;
    const ServerHealth &m_health;
    const History &m_history;
    const StatusFile &m_statusFile;
};
