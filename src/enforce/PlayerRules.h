#pragma once

#include "core/SlotCache.h"

#include <optional>
#include "enforce/ListMatch.h"
#include "enforce/Verdict.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

struct PlayerRecord;
struct ServerState;
struct Settings;

// What the rules read: the roster, the lists and the settings as they stand at the check.
struct RuleInput
{
    ServerState &server; // the ping rule keeps its strikes in the rows
    const Settings &settings;
    const QStringList &bannedNames;
    const QStringList &bannedIPs;
    const QStringList &badNames;
    const QString &map; // the map now; the roster's prevmap is the one before
    QDateTime now;
};

// What one rule found: its verdicts in the order it met the players, or, when it did not judge
// at all, the note that says why.
struct Findings
{
    std::vector<Verdict> verdicts;
    QString note;
};

// The rules that look at one player at a time. Each is a function of its input and of what it
// keeps from check to check (each name and address worked out again only when it changes); none
// acts: the verdicts go to the kick routine.
class PlayerRules
{
public:
    Findings teamKillers(const RuleInput &in);
    // A banned address first: it is the surer reason.
    Findings bannedPlayers(const RuleInput &in);
    // Every ping over MaxPing is a strike, a lower one clears them; PingPasses strikes kick.
    // Skipped at a map change (everyone's ping jumps while the new map loads) when SkipMap says so.
    Findings slowPlayers(const RuleInput &in);
    Findings qportPlayers(const RuleInput &in);
    Findings ratePlayers(const RuleInput &in);
    Findings badNamePlayers(const RuleInput &in);

    // The verdict on row for why.
    static Verdict kick(const PlayerRecord &p, int row, KickReason why);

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
    NameForm &nameForm(const ServerState &server, int slot);
    // Every player whose field reads as a whole number outside min..max; a field that is no
    // number (a missing column) judges no one.
    // Numbers kept per slot while the cell is the same string, as scores, qports and rates
    // mostly are from scan to scan: empty when the cell is no number.
    using NumberCache = SlotCache<std::optional<int>>;
    static std::optional<int> number(NumberCache &numbers, int slot, const QString &text);
    static Findings outsideRange(const RuleInput &in, const QString PlayerRecord::*field, NumberCache &numbers, int min,
                                 int max, KickReason why);

    SlotCache<NameForm> m_nameForms;
    SlotCache<Counted> m_ipCounts;
    NumberCache m_scores, m_qports, m_rates;
    CountedList m_bannedIPs{false};
    CountedList m_bannedNames{true};
    WordList m_badWords;
};
