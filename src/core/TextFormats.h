#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

// The date and time forms of the system's locale, in one place.
namespace TextFormats {

// HH:mm:ss, as QTime::toString writes it ("" for an invalid time), built by hand: the grid
// writes one for every row at every check, and the format string is parsed at every call.
inline QString longTime(const QTime &time)
{
    if (!time.isValid())
        return {};
    const int parts[3] = {time.hour(), time.minute(), time.second()};
    QString text(8, u':');
    QChar *out = text.data();
    for (int i = 0; i < 3; ++i) {
        out[3 * i] = QChar(char16_t(u'0' + parts[i] / 10));
        out[3 * i + 1] = QChar(char16_t(u'0' + parts[i] % 10));
    }
    return text;
}
inline QString shortDate(const QDate &date) { return QLocale().toString(date, QLocale::ShortFormat); }
inline QString generalDateTime(const QDateTime &when)
{
    return shortDate(when.date()) + u' ' + longTime(when.time());
}

} // namespace TextFormats
