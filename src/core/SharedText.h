#pragma once

#include <QString>

// Strings the status parser hands on from scan to scan share one buffer: comparing the buffer
// tells an unchanged text without reading it.
namespace SharedText {

// Whether a and b are the very same string: one buffer, one length, both null or neither.
inline bool same(const QString &a, const QString &b)
{
    return a.isSharedWith(b) && a.size() == b.size() && a.isNull() == b.isNull();
}

// field = value, skipped (no reference counting at all) when field already is that string.
inline void give(QString &field, const QString &value)
{
    if (!same(field, value))
        field = value;
}

} // namespace SharedText
