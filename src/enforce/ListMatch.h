#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <utility>
#include <vector>

// Which 8-bit characters a text holds; anything above U+00FF counts as every character.
class CharSet
{
public:
    CharSet() = default;
    explicit CharSet(QStringView text);
    bool holdsAll(const CharSet &other) const;

private:
    std::array<quint64, 4> m_bits{};
};

// Which load of a list was last followed: a new one whenever the list has changed.
class ListLoad
{
public:
    // Whether list differs from the one followed last; it is the one followed from now on.
    bool changed(const QStringList &list);
    int load() const { return m_load; }

private:
    int m_load = 0;
    QStringList m_source;
};

// A list's entries trimmed (and upper-cased for names), each with how often it occurs. The
// load number changes whenever the list has: a count kept for an unchanged text is still
// right while it has not.
class CountedList
{
public:
    explicit CountedList(bool upper) : m_upper(upper) {}
    void follow(const QStringList &list);
    int count(const QString &form) const { return m_counts.value(form, 0); }
    int load() const { return m_followed.load(); }

private:
    bool m_upper;
    ListLoad m_followed;
    QHash<QString, int> m_counts;
};

// The bad words, trimmed, with the characters each holds.
class WordList
{
public:
    void follow(const QStringList &list);
    // How often the words stand in the upper-case name, overlapping ones included.
    int occurrences(const QString &name, const CharSet &chars) const;
    int load() const { return m_followed.load(); }

private:
    ListLoad m_followed;
    std::vector<std::pair<QString, CharSet>> m_words;
};
