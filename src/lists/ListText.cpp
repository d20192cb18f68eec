/*
 * Both directions are ordered whole-text replacements, where each step relies on the ones before
 * it.
 */
#include "lists/ListText.h"

#include "core/Latin1.h"

namespace {

constexpr char16_t BareCr = 0x240D; // SYMBOL FOR CARRIAGE RETURN

} // namespace

namespace ListText {

QString toEditor(const QByteArray &bytes)
{
    QString text = Latin1::fromBytes(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Pairs are already gone, so "a\r\r\nb" keeps one CR to mark.
    text.replace(u'\r', QChar(BareCr));
    return text;
}

QByteArray toFile(const QString &text)
{
    QString lines = text;
    lines.replace(QChar::ParagraphSeparator, u'\n');
    lines.replace(QChar::LineSeparator, u'\n');
    // Runs after both separators became line feeds, so they gain a CR too.
    lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    lines.replace(QChar(BareCr), u'\r');
    return Latin1::toBytes(lines);
}

} // namespace ListText
