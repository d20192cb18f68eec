#pragma once

#include "core/Task.h"

#include <QDateTime>
#include <QString>

#include <functional>

class ActivityOutput;
class CommandQueue;
class ServerLog;
class StatusParser;
struct RosterChange;
class Waits;
struct ServerState;
struct Settings;
struct Stats;

// Asks for the player list, merges it into the roster and keeps the roster's figures; whoever
// shows the roster is told each time it may have changed.
class StatusRequest
{
public:
    // waits: only to know whether a stop is on its way.
    StatusRequest(const Settings &settings, CommandQueue &queue, const Waits &waits, StatusParser &parser,
                const ServerState &server, Stats &stats, ActivityOutput &output, ServerLog &log)
        : m_settings(settings), m_queue(queue), m_waits(waits), m_parser(parser),
          m_server(server), m_stats(stats), m_output(output), m_log(log)
    {
    }

    // The pings of the roster's players, those of 999 (no answer) apart.
    struct PingFigures
    {
        int lowest = 999;
        int highest = 0;
        int average = 0; // rounded half to even; 0 without a ping
        int unanswered = 0; // players at 999
    };

    // Asks for the player list with cmd ("status" or "getStatus") and reads the reply: true when
    // it was merged into the roster. A light status with namesakes asks for the full one too.
    Task<bool> request(QString cmd);
    // The same, started for a button: no one waits for it. True when it has already ended with
    // the roster read (as it has at once when the waits end at once).
    bool sendStatus(const QString &cmd);
    // The roster may have changed (a scan merged, kicks marked): its figures are made again
    // (Stats::avgping among them) and rosterRefreshed is told. change: what the merge just
    // taken did to the roster, when that is all that changed since the last refresh.
    void refreshRoster(bool scanMerged = false, const RosterChange *change = nullptr);
    // While rosterRefreshed is told: what the merge did, if the refresh follows one and nothing
    // else changed the rows' scanned cells since the refresh before; null when not known.
    const RosterChange *refreshChange() const { return m_change; }
    const ServerState &roster() const { return m_server; }
    const PingFigures &pings() const { return m_pings; }
    // The running statistics, as the scans and the checks have left them.
    const Stats &stats() const { return m_stats; }
    // The statistics back to nothing, counted from now.
    void ResetStats(const QDateTime &now);

    // Called after each full scan merged into the roster, before the roster is refreshed.
    std::function<void()> fullScanMerged;
    // Called after each refresh of the roster; scanMerged when a scan has just been merged.
    std::function<void(bool scanMerged)> rosterRefreshed;

private:
    const Settings &m_settings;
    CommandQueue &m_queue;
    const Waits &m_waits;
    StatusParser &m_parser;
    const ServerState &m_server;
    Stats &m_stats;
    ActivityOutput &m_output;
    ServerLog &m_log;

    PingFigures m_pings;
    const RosterChange *m_change = nullptr;
    TaskScope m_jobs; // the requests the buttons started; last, so they end first
};
