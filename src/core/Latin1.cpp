/*
 * Trims and upper-cases text unit by unit, returning the argument with its data shared when
 * nothing would change.
 */
#include "core/Latin1.h"

namespace Latin1 {

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

static char16_t upperChar(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return c - 0x20;
    // 0xF7 is the division sign, which has no upper case.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    // These pairs are not 0x20 apart: 0xFF to 0x9F is 0x60.
    switch (c) {
    case 0x9A: return 0x8A; // š
    case 0x9C: return 0x8C; // œ
    case 0x9E: return 0x8E; // ž
    case 0xFF: return 0x9F; // ÿ
    default: return c;
    }
}

QString upper(const QString &text)
{
    // Most names are upper case where it matters already: share the text, copy nothing.
    qsizetype first = 0;
    while (first < text.size() && upperChar(text.at(first).unicode()) == text.at(first).unicode())
        ++first;
    if (first == text.size())
        return text;
    QString result = text;
    // data() detaches from text, so the caller's string stays intact; units before first are
    // already upper case.
    QChar *out = result.data();
    for (qsizetype i = first; i < result.size(); ++i)
        out[i] = QChar(upperChar(out[i].unicode()));
    return result;
}

} // namespace Latin1
