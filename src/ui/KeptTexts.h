#pragma once

#include <QFont>
#include <QHash>
#include <QTextLayout>
#include <QString>
#include <QTextOption>

#include <memory>

// Texts laid out once and drawn again from their shaped glyphs: a grid shows the same names,
// scores and pings check after check, and shaping them again each paint is most of what
// painting them costs. Bounded; emptied when the font changes.
class KeptTexts
{
public:
    struct Text
    {
        std::shared_ptr<QTextLayout> layout; // shaped, its line at 0,0
        qreal naturalWidth = 0; // as QTextLine gives them
        qreal height = 0;
        bool oneLine = true; // the text fits one line of the width asked
    };

    explicit KeptTexts(int capacity = 4096) : m_capacity(capacity) {}

    // The text as one line no wider than width (or unbounded when negative), laid out as
    // QTextLayout lays it with this option.
    const Text &get(const QString &text, const QFont &font, qreal width, const QTextOption &option);

private:
    struct Key
    {
        QString text;
        qreal width;
        int alignment;
        int wrap;
        int direction;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.text, key.width, key.alignment, key.wrap, key.direction); }

    int m_capacity;
    QFont m_font;
    QHash<Key, Text> m_texts;
};
