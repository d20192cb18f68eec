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
    if (m_paintedOnce && look() == m_painted && !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this))
        return;
    QScrollBar::sliderChange(change);
}

void QuietScrollBar::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    m_painted = look();
    m_paintedOnce = true;
}
