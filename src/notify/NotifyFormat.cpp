/*
 * Translates the notification settings into a format and a list of kinds, and events into the text
 * and JSON the receivers get. The functions keep no state between calls. body() is the last step
 * before a post: it takes event.text as it is, so the text must already have gone through line().
 */
#include "notify/NotifyFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdlib>

namespace NotifyFormat {

Format fromSetting(const QString &setting)
{
    const QString word = setting.trimmed().toLower();
    if (word == QStringLiteral("discord"))
        return Format::Discord;
    if (word == QStringLiteral("slack"))
        return Format::Slack;
    return Format::Json;
}

QStringList allKinds()
{
    // The order here is also the order of the list chosenKinds() returns. More is absent because
    // it only stands for events left out.
    return {NotifyEvent::Kick, NotifyEvent::Ban, NotifyEvent::BanExpired, NotifyEvent::Alias, NotifyEvent::Health,
            NotifyEvent::AnnouncementFailed};
}

QStringList defaultKinds()
{
    // A failed announcement is told only when the setting names it.
    return {NotifyEvent::Kick, NotifyEvent::Ban, NotifyEvent::BanExpired, NotifyEvent::Alias, NotifyEvent::Health};
}

QStringList chosenKinds(const QString &setting)
{
    static const QRegularExpression apart(QStringLiteral("[,\\s]+"));
    const QStringList words = setting.toLower().split(apart, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return defaultKinds();
    QStringList kinds;
    // Walking the known kinds drops duplicates and unknown words: "ban, kick ban foo" gives kick,
    // ban. A setting of unknown words alone gives an empty list, not the default, and so chooses
    // nothing.
    for (const QString &kind : allKinds()) {
        if (words.contains(kind))
            kinds << kind;
    }
    return kinds;
}

QString line(const QString &server, const QString &text)
{
    QString result = server + QStringLiteral(": ") + text;
    for (QChar &c : result) {
        // Replaced one for one, so "\r\n" becomes two blanks.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return result;
}

QString timeText(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    QString text = time.toOffsetFromUtc(offset).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The sign is written separately, so the division needs a positive number: an offset of -12600
    // s gives 210 minutes and "-03:30". UTC is written "+00:00".
    const int minutes = std::abs(offset) / 60;
    text += (offset < 0 ? u'-' : u'+') + QStringLiteral("%1:%2")
                                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

namespace {

// Slack reads these three as its own markup (<!channel>, <@U123>): a name shows them as text.
QString slackEscaped(QString text)
{
    // The ampersand goes first, or the ones added below would be escaped again: "<A&B>" becomes
    // "&lt;A&amp;B&gt;".
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    return text;
}

} // namespace

QByteArray body(Format format, const NotifyEvent &event, const Server &server)
{
    QJsonObject object;
    switch (format) {
    case Format::Discord:
        object.insert(QStringLiteral("content"), event.text);
        // Without this key Discord shows the name set for the webhook itself.
        if (!server.name.isEmpty())
            object.insert(QStringLiteral("username"), server.name);
        // A player named "@everyone" must not wake the whole channel.
        object.insert(QStringLiteral("allowed_mentions"),
                      QJsonObject{{QStringLiteral("parse"), QJsonArray()}});
        break;
    case Format::Slack:
        object.insert(QStringLiteral("text"), slackEscaped(event.text));
        break;
    case Format::Json:
        // Fields that are empty for this kind are still written, so a receiver finds the same keys
        // each time; only the count depends on the kind.
        object.insert(QStringLiteral("event"), event.kind);
        object.insert(QStringLiteral("time"), timeText(event.time));
        object.insert(QStringLiteral("text"), event.text);
        object.insert(QStringLiteral("server"), server.name);
        object.insert(QStringLiteral("serverAddress"), server.address);
        object.insert(QStringLiteral("slot"), event.slot);
        object.insert(QStringLiteral("name"), event.name);
        object.insert(QStringLiteral("address"), event.address);
        object.insert(QStringLiteral("reason"), event.reason);
        if (event.kind == NotifyEvent::More)
            object.insert(QStringLiteral("count"), event.count);
        break;
    }
    // QJsonObject keeps its keys sorted, so the order of the inserts above does not show in the
    // body.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString shownAddress(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
}

} // namespace NotifyFormat
