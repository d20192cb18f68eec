#include "ui/QuietScrollBar.h"

#include <QStyleOptionSlider>

QuietScrollBar::QuietScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

QuietScrollBar::Look QuietScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    look.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.empty = minimum() == maximum();
    look.state = option.state;
    return look;
}

void QuietScrollBar::sliderChange(SliderChange change)
{
    // A style whose bars show themselves for a moment at each change is left to do so.
    if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this))
        return QScrollBar::sliderChange(change);
    // The changes of one turn of the event loop are looked at once, after it: a box emptied
    // and filled again at once ends with its handle where it was.
    m_change = change;
    if (m_lookPending)
        return;
    m_lookPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_lookPending = false;
            // Painted otherwise since (into a picture of it, say), or otherwise than last
            // looked at: the screen may show something else.
            const Look now = look();
            if (!m_paintedOnce || now != m_painted || now != m_looked) {
                m_looked = now;
                QScrollBar::sliderChange(m_change);
            }
        },
        Qt::QueuedConnection);
}

void QuietScrollBar::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    m_painted = look();
    m_paintedOnce = true;
}
