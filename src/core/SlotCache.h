#pragma once

#include "core/SharedText.h"

#include <QString>

#include <cstddef>
#include <vector>

// A value worked out from a slot's text (a player's name in the forms a rule compares), kept
// from one check to the next. The status parser hands an unchanged cell the string it held
// before, so most slots find their text shared with the one the value was made from and the
// work is not done again. Holding that string keeps its buffer alive: a shared buffer is the
// same text.
template <typename Value>
class SlotCache
{
public:
    // Room for slots 0..last, so that no get() up to there moves the values others refer to.
    void cover(int last)
    {
        if (last >= 0 && size_t(last) >= m_entries.size())
            m_entries.resize(size_t(last) + 1);
    }

    template <typename Make>
    Value &get(int slot, const QString &text, Make make)
    {
        if (size_t(slot) >= m_entries.size())
            m_entries.resize(size_t(slot) + 1);
        Entry &e = m_entries[size_t(slot)];
        if (!e.made || !SharedText::same(e.text, text)) {
            e.value = make(text);
            e.text = text;
            e.made = true;
        }
        return e.value;
    }

private:
    struct Entry
    {
        QString text;
        Value value{};
        bool made = false;
    };
    std::vector<Entry> m_entries;
};
