#include "lists/MessageVariables.h"

#include "core/Clock.h"
#include "core/Settings.h"
#include "core/Stats.h"
#include "core/TextFormats.h"
#include "link/ConsoleText.h"
#include "lists/ListFiles.h"
#include "state/ServerState.h"

#include <QLocale>

namespace {

// Seconds from milliseconds, written with the system's decimal separator and a fraction
// only when there is one. Built by hand so no digit grouping or locale minus sign creeps in.
QString secondsText(qint64 msecs)
{
    const bool negative = msecs < 0;
    const qint64 magnitude = negative ? -msecs : msecs;
    QString text = negative ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 1000);
    qint64 fraction = magnitude % 1000;
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += QLocale().decimalPoint() + digits;
    }
    return text;
}

// Whole days since the start date, then the hours between the start time and now, rounded
// down, so days * 24 + hours is the number of whole hours the statistics have run.
QString uptimeText(const QDate &startDate, const QTime &startTime, const QDateTime &now)
{
    const qint64 days = startDate.isValid() ? startDate.daysTo(now.date()) : 0;
    const qint64 msecs = qint64(now.time().msecsSinceStartOfDay()) - (startTime.isValid() ? startTime.msecsSinceStartOfDay() : 0);
    constexpr qint64 hour = 3600000;
    const qint64 hours = msecs >= 0 ? msecs / hour : -((-msecs + hour - 1) / hour);
    return QString::number(days) + QStringLiteral("d / ") + QString::number(hours) + u'h';
}

} // namespace

QString MessageVariables::expandVariables(const QString &text, int player) const
{
    const Stats &st = m_stats;
    const Settings &s = m_settings;
    QString result = text;
    const auto &players = m_server.Players;
    if (player != -1 && player >= 1 && player < static_cast<int>(players.size())) {
        const PlayerRecord &p = players[player];
        result = replaceText(result, QStringLiteral("%name%"), ConsoleText::clean(p.Name));
        result = replaceText(result, QStringLiteral("%ip%"), p.IP);
        result = replaceText(result, QStringLiteral("%ping%"), p.Ping);
    }
    const QDateTime now = m_clock.now();
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("%pingkicks%"), QString::number(st.pingkicks)},
        {QStringLiteral("%bankicks%"), QString::number(st.bankicks)},
        {QStringLiteral("%banadds%"), QString::number(st.banadds)},
        {QStringLiteral("%map%"), st.map},
        {QStringLiteral("%players%"), QString::number(st.players)},
        {QStringLiteral("%totalplayers%"), QString::number(st.totalplayers)},
        {QStringLiteral("%checks%"), QString::number(st.checks)},
        {QStringLiteral("%startdate%"), TextFormats::shortDate(st.startdate)},
        {QStringLiteral("%starttime%"), TextFormats::longTime(st.starttime)},
        {QStringLiteral("%tkkicks%"), QString::number(st.tkkicks)},
        {QStringLiteral("%totalmaps%"), QString::number(st.totalmaps)},
        {QStringLiteral("%avgping%"), QString::number(st.avgping)},
        {QStringLiteral("%uptime%"), uptimeText(st.startdate, st.starttime, now)},
        {QStringLiteral("%serverip%"), s.Host},
        {QStringLiteral("%serverport%"), QString::number(s.Port)},
        {QStringLiteral("%pinglimit%"), QString::number(s.MaxPing)},
        {QStringLiteral("%pingtime%"), secondsText(qint64(s.CheckInt) * s.PingPasses)},
        {QStringLiteral("%numbanip%"), QString::number(m_lists.BannedIPs.size())},
        {QStringLiteral("%numbanname%"), QString::number(m_lists.BannedNames.size())},
    };
    for (const auto &[name, value] : values)
        result = replaceText(result, name, value);
    return result;
}

QString MessageVariables::replaceText(const QString &text, const QString &name, const QString &value)
{
    // An empty name would match everywhere without ever moving on.
    if (name.isEmpty())
        return text;
    QString result;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(name, 0, Qt::CaseSensitive); at >= 0;
         at = text.indexOf(name, from, Qt::CaseSensitive)) {
        result += QStringView(text).mid(from, at - from);
        result += value;
        from = at + name.size();
    }
    if (from == 0)
        return text;
    result += QStringView(text).mid(from);
    // A text made only of variables with empty values keeps its variables.
    return result.isEmpty() ? text : result;
}
