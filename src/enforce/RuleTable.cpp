/*
 * Turns the rules' findings into kicks: a rule judges one input, its note if any is shown and
 * logged, and its verdicts go one by one to the kick routine, whose results are added up for the
 * server log. A full run begins a new check and respects the settings' switches, while a single
 * run joins the check under way and ignores them.
 */
#include "enforce/RuleTable.h"

#include "core/ActivityOutput.h"
#include "core/Clock.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "enforce/KickAction.h"
#include "lists/ListFiles.h"
#include "log/ServerLog.h"
#include "state/ServerState.h"

#include <algorithm>
#include <iterator>

namespace {

// The switch is a pointer to member, read from the settings at each full run, so a changed setting
// counts from the next one. Every Rule needs a row, because run finds its log label here.
struct Entry
{
    RuleTable::Rule rule;
    bool Settings::*on;
    QString label; // the count's line in the server log
};

// In the order they run. No rule runs for KickTeleFrag (telefrags cannot be told from a status
// reply) or Warn (no warning is defined for it): both settings are kept as stored.
const Entry Table[] = {
    {RuleTable::Rule::TeamKills, &Settings::KickTK, QStringLiteral("kickTKPlayers: ")},
    {RuleTable::Rule::Banned, &Settings::KickBanned, QStringLiteral("kickBannedPlayers: ")},
    {RuleTable::Rule::HighPing, &Settings::KickPing, QStringLiteral("kickSlowPlayers: ")},
    {RuleTable::Rule::QPort, &Settings::QPort, QStringLiteral("kickQPortPlayers: ")},
    {RuleTable::Rule::Rate, &Settings::Rate, QStringLiteral("kickRatePlayers: ")},
    {RuleTable::Rule::BadWords, &Settings::NameCheck, QStringLiteral("kickBadNamePlayers: ")},
    {RuleTable::Rule::Impersonators, &Settings::KickImpersonators, QStringLiteral("kickImpersonators: ")},
};

} // namespace

RuleInput RuleTable::input() const
{
    // Filled by position: the two ban lists have the same type, so swapping them would still
    // compile. All but the time are references, so the input must not outlive what it reads.
    return RuleInput{m_server,          m_settings,     m_lists.BannedNames, m_lists.BannedIPs,
                     m_lists.BadNames, m_stats.map, m_clock.now()};
}

void RuleTable::newCheck() { m_kicks.newCheck(); }

bool RuleTable::kickWaitsForSlot() const { return m_kicks.kickWaitsForSlot(); }

void RuleTable::forceKicksSent(const QStringList &commands) { m_kicks.forceKicksSent(commands); }

void RuleTable::kicksSettled() { m_kicks.kicksSettled(); }

void RuleTable::runAll()
{
    newCheck();
    // They only queue, so they all judge at one moment: the time is read once.
    const RuleInput in = input();
    for (const Entry &entry : Table)
        if (m_settings.*entry.on)
            run(entry.rule, in);
}

void RuleTable::run(Rule rule) { run(rule, input()); }

void RuleTable::run(Rule rule, const RuleInput &in)
{
    const Settings &s = m_settings;
    Findings found;
    switch (rule) {
    case Rule::TeamKills:
        found = m_players.teamKillers(in);
        break;
    case Rule::Banned:
        found = m_players.bannedPlayers(in);
        break;
    case Rule::HighPing:
        found = m_players.slowPlayers(in);
        break;
    case Rule::QPort:
        found = m_players.qportPlayers(in);
        break;
    case Rule::Rate:
        found = m_players.ratePlayers(in);
        break;
    case Rule::BadWords:
        found = m_players.badNamePlayers(in);
        break;
    case Rule::Impersonators:
        found = m_impersonators.impersonators(in);
        break;
    }
    // A rule that did not judge has a note and no verdicts, so it still reaches the count below,
    // with 0 players.
    if (!found.note.isEmpty()) {
        m_output.append(found.note + QStringLiteral("\r\n"));
        m_log.detail(found.note);
    }
    int kicked = 0;
    // In the order found, as a paired verdict lapses when either player was kicked earlier in the
    // check.
    for (const Verdict &verdict : found.verdicts)
        kicked += m_kicks.carryOut(verdict);
    if (s.SaveLog && !s.LogBrief) {
        const auto entry = std::find_if(std::begin(Table), std::end(Table), [&](const Entry &e) { return e.rule == rule; });
        m_log.WriteServerLog(entry->label + QString::number(kicked) + QStringLiteral(" players kicked."), false);
    }
}
