/*
 * Returns a laid-out text from a hash, or lays it out and stores it on a miss. The returned
 * reference holds only until the next get(), which may clear or rehash the table.
 */
#include "ui/KeptTexts.h"

#include <QTextLayout>

const KeptTexts::Text &KeptTexts::get(const QString &text, const QFont &font, qreal width, const QTextOption &option)
{
    // Font equality ignores the resolve mask, so it is compared separately.
    if (!(font == m_font) || font.resolveMask() != m_font.resolveMask()) {
        m_texts.clear();
        m_font = font;
    }
    const Key key{text, width, int(option.alignment()), int(option.wrapMode()), int(option.textDirection())};
    if (auto it = m_texts.constFind(key); it != m_texts.cend())
        return *it;
    if (m_texts.size() >= m_capacity)
        m_texts.clear();

    Text kept;
    kept.layout = std::make_shared<QTextLayout>(text, font);
    QTextLayout &layout = *kept.layout;
    layout.setCacheEnabled(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A negative width becomes 16777216, in effect unbounded.
    line.setLineWidth(width < 0 ? qreal(1 << 24) : width);
    line.setPosition(QPointF(0, 0));
    kept.naturalWidth = line.naturalTextWidth();
    kept.height = line.height();
    // A second line is valid only if text was left over.
    kept.oneLine = !layout.createLine().isValid();
    layout.endLayout();

    return *m_texts.insert(key, std::move(kept));
}
