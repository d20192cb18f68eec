#pragma once

#include "core/SlotCache.h"
#include "enforce/ListMatch.h"

#include <QString>

class ActivityOutput;
class KickAction;
class ListFiles;
class ServerLog;
struct PlayerRecord;
struct ServerState;
struct Settings;
struct Stats;

// The rules that look at one player at a time.
class PlayerRules
{
public:
    PlayerRules(const Settings &settings, ServerState &server, const Stats &stats, const ListFiles &lists,
                KickAction &kicks, ActivityOutput &output, ServerLog &log)
        : m_settings(settings), m_server(server), m_stats(stats), m_lists(lists), m_kicks(kicks), m_output(output),
          m_log(log)
    {
    }

    void kickTkPlayers();
    void kickBannedPlayers();
    void kickSlowPlayers();
    void kickQPortPlayers();
    void kickRatePlayers();
    void kickBadNamePlayers();
    // The rules of a new check begin (see KickAction::newCheck).
    void newCheck();
    // Some kick waits for the slot only a full status gives.
    bool kickWaitsForSlot() const;
    // The force kick's commands of this check, about to go out (see KickAction).
    void forceKicksSent(const QStringList &commands);
    // The drain carrying the rules' kicks has ended (see KickAction::kicksSettled).
    void kicksSettled();

private:
    // How often a slot's text stands in a list, and the load of the list it was counted in.
    struct Counted
    {
        int load = -1;
        int count = 0;
    };
    // A name as the banned-name and bad-word rules compare it: trimmed, upper case.
    struct NameForm
    {
        QString upper;
        CharSet chars;
        Counted banned, badWords;
    };
    NameForm &nameForm(int slot);
    // Kicks the player unless a rule already kicked him in this check; true when a kick went out.
    bool kick(int slot, const QString &reason);
    void report(const QString &label, int kicked);
    // Kicks every player whose field reads as a whole number outside min..max; a field that is
    // no number (a missing column) kicks no one.
    void kickOutsideRange(const QString PlayerRecord::*field, int min, int max, const QString &reason,
                          const QString &label);

    const Settings &m_settings;
    ServerState &m_server;
    const Stats &m_stats;
    const ListFiles &m_lists;
    KickAction &m_kicks;
    ActivityOutput &m_output;
    ServerLog &m_log;
    // Kept from check to check, each name and address worked out again only when it changes.
    SlotCache<NameForm> m_nameForms;
    SlotCache<Counted> m_ipCounts;
    CountedList m_bannedIPs{false};
    CountedList m_bannedNames{true};
    WordList m_badWords;
};
