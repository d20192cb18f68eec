/*
 * Draws a progress bar and repaints as little of it as a change allows. setRange, setValue and
 * reset keep m_value either within the range or just below it for nothing shown; fillWidth() turns
 * that state into pixels, and leading() turns pixels into a rectangle on the proper side for the
 * text direction. setValue and paintEvent both go through these two, so the band marked for
 * repainting matches what is drawn. A small accessibility class reads the same value, range and
 * text for screen readers.
 */
#include "ui/ProgressStrip.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

// What a screen reader is told: a progress bar, with its value and range.
class AccessibleStrip : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit AccessibleStrip(ProgressStrip *strip) : QAccessibleWidget(strip, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes the value interface lies at another address than
        // the object itself.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return strip()->text();
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return strip()->value(); }
    void setCurrentValue(const QVariant &) override {} // read-only, as a progress bar is
    QVariant maximumValue() const override { return strip()->maximum(); }
    QVariant minimumValue() const override { return strip()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    ProgressStrip *strip() const { return static_cast<ProgressStrip *>(widget()); }
};

QAccessibleInterface *accessibleStrip(const QString &className, QObject *object)
{
    // Null for other classes lets Qt go on to its other factories.
    if (className == QLatin1String("ProgressStrip") && object && object->isWidgetType())
        return new AccessibleStrip(static_cast<ProgressStrip *>(object));
    return nullptr;
}

} // namespace

ProgressStrip::ProgressStrip(QWidget *parent) : QWidget(parent)
{
    // A static, so the factory is installed once, with the first strip, however many follow.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleStrip);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Every pixel is drawn here: the window's background need not be painted beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressStrip::setRange(int minimum, int maximum)
{
    if (minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    // A maximum below the minimum is raised to it, so the range is never negative.
    m_maximum = std::max(minimum, maximum);
    // A value the new range does not hold becomes nothing shown: 80 in 0 to 100 turns into -1 when
    // the range becomes 0 to 50, while 40 stays. The sum is done in 64 bits, and INT_MIN is kept
    // as it is, because one less than INT_MIN does not fit an int.
    if (qint64(m_value) < qint64(m_minimum) - 1 || m_value > m_maximum)
        m_value = m_minimum == INT_MIN ? INT_MIN : m_minimum - 1;
    update();
}

void ProgressStrip::setValue(int value)
{
    // minimum - 1 is refused here too; reset() is the way back to nothing shown.
    if (value == m_value || value < m_minimum || value > m_maximum)
        return;
    // Measured before m_value changes, as fillWidth() reads it. In a room of 200 pixels and a
    // range of 0 to 100, going from 35 to 36 repaints only pixels 70 to 72.
    const int before = fillWidth();
    m_value = value;
    const int after = fillWidth();
    if (after != before)
        update(leading(std::min(before, after), std::max(before, after)));
    // Told even if the fill did not move by a pixel, since the value did change.
    if (isVisible()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
}

void ProgressStrip::reset()
{
    const int before = fillWidth();
    m_value = m_minimum == INT_MIN ? INT_MIN : m_minimum - 1;
    if (before > 0)
        update(leading(0, before));
}

int ProgressStrip::fillWidth() const
{
    const qint64 steps = qint64(m_maximum) - m_minimum;
    if (steps <= 0 || m_value < m_minimum)
        return 0;
    const qint64 width = std::max(inside().width(), 0);
    // Adding half the steps rounds to the nearest pixel: in 100 pixels with a range of 0 to 3,
    // value 1 gives 33 and value 2 gives 67. 64 bits keep the product from overflowing.
    return int((width * (qint64(m_value) - m_minimum) + steps / 2) / steps);
}

QString ProgressStrip::text() const
{
    if ((m_maximum == 0 && m_minimum == 0) || m_value < m_minimum)
        return {};
    const qint64 steps = qint64(m_maximum) - m_minimum;
    // Rounded down, so 2 of 3 reads 66% and 100% appears only at the maximum. A range of one value
    // other than 0 reads 100% once that value is set.
    const qint64 percent = steps == 0 ? 100 : (qint64(m_value) - m_minimum) * 100 / steps;
    return QString::number(percent) + u'%';
}

QSize ProgressStrip::sizeHint() const
{
    const int h = fontMetrics().height() + 4;
    // A font 16 pixels high gives 120 by 20; the width does not go below 100.
    return {std::max(h * 6, 100), h};
}

// Leaves a room of 2 by 2 pixels inside the edges.
QSize ProgressStrip::minimumSizeHint() const { return {8, 8}; }

namespace {
// The frame's line, and the window's colour between it and the strip, as the bar had it.
constexpr int Frame = 1;
constexpr int Padding = 2;
} // namespace

QRect ProgressStrip::inside() const
{
    constexpr int edge = Frame + Padding;
    // A very small widget makes this negative in size; fillWidth() takes such a width as 0.
    return rect().adjusted(edge, edge, -edge, -edge);
}

QRect ProgressStrip::leading(int from, int to) const
{
    const QRect in = inside();
    // right() is the last pixel inside, hence the 1. For a room from x 3 to 196, the first 50
    // pixels are 147 to 196.
    if (layoutDirection() == Qt::RightToLeft)
        return {in.right() + 1 - to, in.top(), to - from, in.height()};
    return {in.left() + from, in.top(), to - from, in.height()};
}

void ProgressStrip::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    const QRect area = event->rect();
    const QRect track = rect().adjusted(Frame, Frame, -Frame, -Frame);
    // A sunken frame: shadow above and to the left, light below and to the right.
    if (!track.contains(area)) {
        const QColor dark = pal.color(QPalette::Dark);
        const QColor light = pal.color(QPalette::Light);
        // The light lines come last and so take the corners they share with the dark ones. A
        // repaint within the track, as setValue asks for, skips the frame.
        painter.fillRect(0, 0, width(), Frame, dark);
        painter.fillRect(0, 0, Frame, height(), dark);
        painter.fillRect(0, height() - Frame, width(), Frame, light);
        painter.fillRect(width() - Frame, 0, Frame, height(), light);
    }
    const QRect filled = leading(0, fillWidth()) & area;
    // The background goes first and the fill over it; both are cut to the area asked for.
    painter.fillRect(track & area, pal.color(QPalette::Window));
    if (!filled.isEmpty())
        painter.fillRect(filled, pal.color(QPalette::Highlight));
}

void ProgressStrip::changeEvent(QEvent *event)
{
    // The fill starts from the other side.
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}
