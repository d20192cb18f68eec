#pragma once

#include "notify/NotifyEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

// What an event looks like to the receivers: its one line, the body posted to the webhook and
// the form of its time. Functions on values, so the bodies can be checked byte for byte.
namespace NotifyFormat {

enum class Format { Json, Discord, Slack };

// NotifyFormat: "discord" or "slack" in any case; anything else is json.
Format fromSetting(const QString &setting);

// Every kind NotifyEvents may name, and those a blank setting stands for.
QStringList allKinds();
QStringList defaultKinds();
// The kinds the setting names: words apart by commas or blanks, in any case; unknown words are
// left out; a setting of blanks alone is the default.
QStringList chosenKinds(const QString &setting);

// "SERVER: TEXT" on one line: a line break or other control character in a player's name
// becomes a blank, so no name can make a line of its own that looks like another event.
QString line(const QString &server, const QString &text);

// ISO 8601 with the offset from UTC: 2026-12-18T12:00:00+01:00.
QString timeText(const QDateTime &time);

// Where the event happened, for the bodies: the server's name (Voice, trimmed, may be empty)
// and its address (host:port).
struct Server
{
    QString name;
    QString address;
};

// The body posted for the event, UTF-8 JSON:
//   json     every field of the event (see the README)
//   discord  {"allowed_mentions":{"parse":[]},"content":TEXT,"username":NAME}
//   slack    {"text":TEXT} with &, < and > escaped as Slack asks
QByteArray body(Format format, const NotifyEvent &event, const Server &server);

// The address as it may be shown or logged: scheme and host only. The rest of a webhook's
// address (its path, its query, a user and password) is its secret.
QString shownAddress(const QUrl &url);

} // namespace NotifyFormat
