#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

// Rows 1..count grouped by an equal key (a name, an address) in one pass, without comparing
// every row with every other and without an allocation per row: the buffers are kept from one
// build to the next. Each group lists its rows in row order.
class KeyGroups
{
public:
    // hashOf(i) is the hash of row i's key, equal(a, b) whether rows a and b have equal keys.
    template <typename Hash, typename Equal>
    void build(int count, Hash hashOf, Equal equal)
    {
        size_t width = 16;
        while (width < size_t(count) * 2)
            width *= 2;
        m_mask = width - 1;
        m_slots.assign(width, 0);
        m_hash.resize(size_t(count) + 1);
        m_head.assign(size_t(count) + 1, 0);
        m_next.assign(size_t(count) + 1, 0);
        m_tail.assign(size_t(count) + 1, 0);
        m_size.assign(size_t(count) + 1, 0);
        for (int i = 1; i <= count; ++i) {
            const size_t h = hashOf(i);
            m_hash[size_t(i)] = h;
            for (size_t s = h & m_mask;; s = (s + 1) & m_mask) {
                const int first = m_slots[s];
                if (first == 0) {
                    m_slots[s] = i;
                    m_head[size_t(i)] = m_tail[size_t(i)] = i;
                    m_size[size_t(i)] = 1;
                    break;
                }
                if (m_hash[size_t(first)] == h && equal(first, i)) {
                    m_head[size_t(i)] = first;
                    m_next[size_t(m_tail[size_t(first)])] = i;
                    m_tail[size_t(first)] = i;
                    ++m_size[size_t(first)];
                    break;
                }
            }
        }
    }

    // The first row of the group whose key matches(row) accepts, or 0 when there is none.
    template <typename Matches>
    int find(size_t hash, Matches matches) const
    {
        if (m_slots.empty())
            return 0;
        for (size_t s = hash & m_mask;; s = (s + 1) & m_mask) {
            const int first = m_slots[s];
            if (first == 0)
                return 0;
            if (m_hash[size_t(first)] == hash && matches(first))
                return first;
        }
    }

    // The row after this one in its group (0 after the last), and how many rows share the key.
    int next(int row) const { return m_next[size_t(row)]; }
    int size(int row) const { return m_size[size_t(m_head[size_t(row)])]; }

private:
    size_t m_mask = 0;
    std::vector<int> m_slots;
    std::vector<size_t> m_hash;
    std::vector<int> m_head, m_next, m_tail, m_size;
};
