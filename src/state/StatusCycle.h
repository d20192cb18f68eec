#pragma once

#include "core/Task.h"

#include <QString>
#include <QTime>

#include <functional>
#include <vector>

class ActivityOutput;
class Clock;
class CommandQueue;
class ViewSlot;
class ServerLog;
class StatusParser;
class Waits;
struct ServerState;
struct Settings;
struct Stats;

// Asks for the player list and shows the roster and the statistics.
class StatusCycle
{
public:
    // waits: only to know whether a stop is on its way.
    StatusCycle(const Settings &settings, CommandQueue &queue, const Waits &waits, StatusParser &parser,
                const ServerState &server, Stats &stats, ActivityOutput &output, ServerLog &log, const ViewSlot &view,
                const Clock &clock)
        : m_settings(settings), m_queue(queue), m_waits(waits), m_parser(parser),
          m_server(server), m_stats(stats), m_output(output), m_log(log), m_view(view), m_clock(clock)
    {
    }

    // Asks for the player list with cmd ("status" or "getStatus") and reads the reply: true when
    // it was merged into the roster. A light status with namesakes asks for the full one too.
    Task<bool> request(QString cmd);
    // The same, started for a button: no one waits for it. True when it has already ended with
    // the roster read (as it has at once when the waits end at once).
    bool sendStatus(const QString &cmd);
    void updatePlayerGrid();
    void ResetStats();

    // Called after each full scan merged into the roster, before the grid shows it.
    std::function<void()> fullScanMerged;

private:
    const Settings &m_settings;
    CommandQueue &m_queue;
    const Waits &m_waits;
    StatusParser &m_parser;
    const ServerState &m_server;
    Stats &m_stats;
    ActivityOutput &m_output;
    ServerLog &m_log;
    const ViewSlot &m_view;
    const Clock &m_clock;

    // The Warn column's text for a number of ping strikes ("2/3").
    const QString &warnText(int strikes);
    struct Joined
    {
        bool made = false;
        QTime time;
        QString text;
    };
    std::vector<Joined> m_joined; // the Joined column by slot
    QString m_warnPasses;
    std::vector<QString> m_warn; // by number of strikes
    QString m_warnOther;
    TaskScope m_jobs; // the requests the buttons started; last, so they end first
};
