/*
 * Converts list text between file bytes and editor strings.
 */
#include "ui/ListText.h"

#include "core/Latin1.h"

namespace ListText {

QString toEditor(const QByteArray &bytes)
{
    QString text = Latin1::fromBytes(bytes);
    // Pairs go first; otherwise each CR LF would become two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QByteArray toFile(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return Latin1::toBytes(lines);
}

} // namespace ListText
