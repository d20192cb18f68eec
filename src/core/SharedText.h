#pragma once

#include <QString>

// Strings the status parser hands on from scan to scan share one buffer: comparing the buffer
// tells an unchanged text without reading it.
namespace SharedText {

// Whether a and b are one text in one place: the same characters (one buffer, or one literal,
// which has no buffer of its own) and the same length. A null string has no characters, an
// empty one has, so null and empty are told apart too.
inline bool same(const QString &a, const QString &b)
{
    return a.data_ptr().data() == b.data_ptr().data() && a.size() == b.size();
}

// a == b, told at once when both are one text in one place.
inline bool equal(const QString &a, const QString &b) { return same(a, b) || a == b; }

// field = value, skipped (no reference counting at all) when field already is that string.
// The copy is made inline: the merge hands most fields of a row another string at every scan.
inline void give(QString &field, const QString &value)
{
    if (!same(field, value)) {
        QString copy(value);
        field.swap(copy);
    }
}

} // namespace SharedText
