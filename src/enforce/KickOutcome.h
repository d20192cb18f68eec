#pragma once

#include "enforce/Verdict.h"

#include <QString>

class BanAction;
class History;
class ServerLog;
struct PlayerRecord;
struct ServerState;
struct Settings;
struct Stats;

// A kick sent, its record waiting for the server's reply.
struct SentKick
{
    int row;
    QString slot, name, ip;
    KickReason why;
};

// What became of each verdict, recorded where the admin reads it: the statistics, the
// history, the server log, and the ban that follows a kick the server took.
class KickOutcome
{
public:
    KickOutcome(const Settings &settings, const ServerState &server, Stats &stats, BanAction &bans, History &history,
                ServerLog &log)
        : m_settings(settings), m_server(server), m_stats(stats), m_bans(bans), m_history(history), m_log(log)
    {
    }

    // A new check: the bans a full disk refused earlier are written first.
    void newCheck();
    // The server took the kick: counted under its reason, recorded, banned when the settings
    // say so and the row is still the player's.
    void accepted(const SentKick &kick);
    void refused(const SentKick &kick, const QString &why);
    // A force kick the server carried out, by the name it sent.
    void forceKicked(const QString &name);
    // An immune player the verdict spared.
    void spared(const PlayerRecord &p, KickReason why);
    // A player warned to change his name.
    void warned(const PlayerRecord &p);

private:
    const Settings &m_settings;
    const ServerState &m_server;
    Stats &m_stats;
    BanAction &m_bans;
    History &m_history;
    ServerLog &m_log;
};
