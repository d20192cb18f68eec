/*
 * Fits text into a quoted console command by dropping quotes, semicolons and line breaks, and
 * gives no kick command for a name that cleaning would alter or that would be misread.
 */
#include "link/ConsoleText.h"

#include "core/Latin1.h"

namespace ConsoleText {

QString clean(const QString &text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        if (c != u'"' && c != u';' && c != u'\r' && c != u'\n')
            cleaned += c;
    }
    return cleaned;
}

bool kickNameMisread(const QString &name)
{
    const QString arg = Latin1::trimBlanks(clean(name));
    // Stays true for a name with nothing left after cleaning and trimming, so that counts as
    // misread too.
    bool digitsOnly = true;
    for (const QChar c : arg) {
        if (c < u'0' || c > u'9') {
            digitsOnly = false;
            break;
        }
    }
    return digitsOnly || arg.compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0
           || arg.compare(QStringLiteral("allbots"), Qt::CaseInsensitive) == 0;
}

QString kickByName(const QString &name)
{
    if (kickNameMisread(name) || clean(name) != name)
        return {};
    return QStringLiteral("kick \"") + name + u'"';
}

} // namespace ConsoleText
