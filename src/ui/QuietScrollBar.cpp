#include "ui/QuietScrollBar.h"

#include "ui/LookCache.h"

#include <QStyleOptionSlider>

QuietScrollBar::QuietScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent)
{
    // The bar of a box filled and cut back at every check takes the same few looks again and
    // again: each is painted from its picture.
    new LookCache(this, [this] { return lookKey(); });
}

QByteArray QuietScrollBar::lookKey() const
{
    // A style whose bars fade in and out paints them otherwise from one moment to the next.
    if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this))
        return {};
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const qint64 values[] = {handle.x(), handle.y(), handle.width(), handle.height(), qint64(option.state),
                             qint64(option.activeSubControls), option.orientation,
                             (option.sliderValue == option.minimum) | (option.sliderValue == option.maximum) << 1
                                 | (option.minimum == option.maximum) << 2 | option.upsideDown << 3};
    QByteArray key = LookCache::commonKey(this);
    key.append(reinterpret_cast<const char *>(values), sizeof values);
    return key;
}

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
