/*
 * Builds the JSON objects for the status page from the objects it was given, to which it keeps
 * references only, so they must outlive it. status() walks the roster and gathers the counters,
 * while history() walks the stored entries backwards. Both pass their dates through time(), so a
 * reader meets a single format. Each call builds a fresh object and changes none of its sources.
 */
#include "web/StatusData.h"

#include "core/Clock.h"
#include "core/Latin1.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "link/ServerHealth.h"
#include "log/History.h"
#include "state/ServerState.h"
#include "state/StatusFile.h"

#include <QJsonArray>
#include <algorithm>

StatusData::StatusData(const Settings &settings, const Clock &clock, const ServerState &server, const Stats &stats,
                       const ServerHealth &health, const History &history, const StatusFile &statusFile)
    : m_settings(settings), m_clock(clock), m_server(server), m_stats(stats), m_health(health), m_history(history),
      m_statusFile(statusFile)
{
}

QJsonValue StatusData::time(const QDateTime &when)
{
    if (!when.isValid())
        return QJsonValue::Null;
    // Qt's ISODate text for a plain local time has no offset, so the value is first converted to a
    // fixed offset equal to its own. The instant stays the same.
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonObject StatusData::status() const
{
    QJsonArray players;
    // The roster is read from index 1 to count, so the clamp keeps a negative or too large
    // PlayerCount from reading outside those slots.
    const int count = std::clamp(m_server.PlayerCount, 0, ServerState::MaxPlayers);
    for (int i = 1; i <= count; ++i) {
        const PlayerRecord &p = m_server.Players[i];
        players.append(QJsonObject{
            {QStringLiteral("slot"), Latin1::trimBlanks(p.ClientNum)},
            {QStringLiteral("name"), p.Name},
            {QStringLiteral("ping"), Latin1::trimBlanks(p.Ping)},
            {QStringLiteral("score"), Latin1::trimBlanks(p.Score)},
            {QStringLiteral("address"), p.IP},
            {QStringLiteral("joined"), time(p.JoinTime)},
            {QStringLiteral("status"), p.Status},
            {QStringLiteral("warnings"), p.PingStrikes},
        });
    }
    QJsonObject kicksByReason;
    for (auto it = m_history.kicksByReason().cbegin(); it != m_history.kicksByReason().cend(); ++it)
        kicksByReason.insert(it.key(), it.value());

    // playerCount comes from the stats, whereas the players array follows the roster's own count.
    // playersAtMost takes the larger of the recorded peak and the present count, so it can't show
    // less than playerCount.
    return QJsonObject{
        {QStringLiteral("version"), QStringLiteral(BRIMVALE_VERSION)},
        {QStringLiteral("now"), time(m_clock.now())},
        {QStringLiteral("server"), m_settings.Host + u':' + QString::number(m_settings.Port)},
        {QStringLiteral("health"), ServerHealth::stateName(m_health.state())},
        {QStringLiteral("healthSince"), time(m_health.since())},
        {QStringLiteral("lastCheck"), time(m_statusFile.lastCheck())},
        {QStringLiteral("lastGoodScan"), time(m_statusFile.lastGoodScan())},
        {QStringLiteral("map"), m_stats.map},
        {QStringLiteral("playerCount"), m_stats.players},
        {QStringLiteral("playersAtMost"), std::max(m_statusFile.mostPlayers(), m_stats.players)},
        {QStringLiteral("kicksSinceStart"), m_stats.pingkicks + m_stats.bankicks + m_stats.tkkicks},
        {QStringLiteral("bansSinceStart"), m_stats.banadds},
        {QStringLiteral("pingPasses"), m_settings.PingPasses},
        {QStringLiteral("players"), players},
        {QStringLiteral("counts"),
         QJsonObject{{QStringLiteral("kicks"), m_history.kicks()},
                     {QStringLiteral("bans"), m_history.bans()},
                     {QStringLiteral("kicksByReason"), kicksByReason},
                     {QStringLiteral("text"), m_history.countsText()}}},
    };
}

QJsonObject StatusData::history(int limit) const
{
    const QList<HistoryEntry> &latest = m_history.latest();
    QJsonArray entries;
    // A negative limit counts as 0, and one above the size as the size. With 3 entries and a limit
    // of 2 the loop visits indexes 2 and 1; with n at 0 it doesn't run, even on an empty list,
    // because the index type is signed.
    const qsizetype n = std::min<qsizetype>(std::max(limit, 0), latest.size());
    for (qsizetype i = latest.size() - 1; i >= latest.size() - n; --i) {
        const HistoryEntry &e = latest.at(i);
        entries.append(QJsonObject{
            {QStringLiteral("when"), time(e.when)},
            {QStringLiteral("action"), e.action},
            {QStringLiteral("slot"), e.slot},
            {QStringLiteral("name"), e.name},
            {QStringLiteral("address"), e.address},
            {QStringLiteral("reason"), e.reason},
        });
    }
    return QJsonObject{{QStringLiteral("entries"), entries}};
}
