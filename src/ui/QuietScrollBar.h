#pragma once

#include <QRect>
#include <QScrollBar>
#include <QStyle>

// A scroll bar that repaints when the changes of its range, value or steps in a turn of the
// event loop move what it shows (its handle, or whether there is one), not at every change: a
// box that grows by a line at a time moves a long scroll bar's handle by less than a pixel.
class QuietScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit QuietScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);
    // Everything the bar's paint reads; empty where it is not to be painted from a picture.
    QByteArray lookKey() const;

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look
    {
        QRect handle;
        bool empty = true; // no range to scroll
        QStyle::State state;
        bool operator==(const Look &) const = default;
    };
    Look look() const;

    Look m_painted; // at the latest paint
    Look m_looked;  // when changes were last looked at
    bool m_paintedOnce = false;
    bool m_lookPending = false;
    SliderChange m_change = SliderValueChange;
};
