#pragma once

#include <QWidget>

// A progress bar drawn plainly: a sunken one-pixel frame, the window's colour inside it, and a
// strip in the palette's highlight filled from the leading edge, two pixels in from the frame. It holds QProgressBar's value and range: a value
// outside the range is not taken, and minimum - 1 means nothing shown. A new value repaints
// only the band between the old fill and the new one, so the tick of a counting bar paints a
// few pixels, not the whole bar in the style's look.
class ProgressStrip : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressStrip(QWidget *parent = nullptr);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int value() const { return m_value; }
    void setRange(int minimum, int maximum);
    void setValue(int value);
    // Back to nothing shown.
    void reset();
    // The fill's extent in pixels from the leading edge of the strip's room inside the frame.
    int fillWidth() const;
    // What the bar reads as: the percentage of the range reached ("35%"), empty when none.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The strip's room.
    QRect inside() const;
    // The pixels from the leading edge (left, right when right-to-left) as a rectangle.
    QRect leading(int from, int to) const;

    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = -1;
};
