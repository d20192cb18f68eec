#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

// The date and time forms of the system's locale, in one place.
namespace TextFormats {

inline QString longTime(const QTime &time) { return time.toString(QStringLiteral("HH:mm:ss")); }
inline QString shortDate(const QDate &date) { return QLocale().toString(date, QLocale::ShortFormat); }
inline QString generalDateTime(const QDateTime &when)
{
    return shortDate(when.date()) + u' ' + longTime(when.time());
}

} // namespace TextFormats
