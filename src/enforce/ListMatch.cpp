/*
 * Matches names against lists that may be reloaded at any time. CountedList and WordList each
 * rebuild their prepared form in follow(), and only when ListLoad sees different content, so
 * follow() must run before a lookup.
 */
#include "enforce/ListMatch.h"

#include "core/Latin1.h"

CharSet::CharSet(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0xFF) {
            m_bits.fill(~quint64(0));
            return;
        }
        // One bit per Latin-1 character: 'A' (65) is bit 1 of element 1. A character beyond that
        // range sets every bit, so a name holding one is never ruled out wrongly.
        m_bits[u >> 6] |= quint64(1) << (u & 63);
    }
}

bool CharSet::holdsAll(const CharSet &other) const
{
    for (size_t i = 0; i < m_bits.size(); ++i)
        if ((other.m_bits[i] & ~m_bits[i]) != 0)
            return false;
    return true;
}

bool ListLoad::changed(const QStringList &list)
{
    // The load count makes the first call a change even for an empty list, which equals the
    // initial m_source.
    if (m_load > 0 && list == m_source)
        return false;
    ++m_load;
    m_source = list;
    return true;
}

void CountedList::follow(const QStringList &list)
{
    if (!m_followed.changed(list))
        return;
    m_counts.clear();
    for (const QString &entry : list) {
        const QString trimmed = Latin1::trimBlanks(entry);
        ++m_counts[m_upper ? Latin1::upper(trimmed) : trimmed];
    }
}

void WordList::follow(const QStringList &list)
{
    if (!m_followed.changed(list))
        return;
    m_words.clear();
    for (const QString &entry : list) {
        // Blank lines never load; an empty word would match at every position.
        const QString word = Latin1::trimBlanks(entry);
        if (!word.isEmpty())
            m_words.emplace_back(word, CharSet(word));
    }
}

int WordList::occurrences(const QString &name, const CharSet &chars) const
{
    int found = 0;
    for (const auto &[word, wordChars] : m_words) {
        // A word with a character the name lacks cannot be in it: most are ruled out at once.
        if (!chars.holdsAll(wordChars))
            continue;
        // Stepping by one counts overlapping hits: "aa" is found twice in "aaa".
        for (qsizetype at = name.indexOf(word); at >= 0; at = name.indexOf(word, at + 1))
            ++found;
    }
    return found;
}
