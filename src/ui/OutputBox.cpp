#include "ui/OutputBox.h"

#include "ui/QuietScrollBar.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Space between the frame and the text, as a text editor leaves it.
constexpr int Margin = 4;

} // namespace

OutputBox::OutputBox(QWidget *parent) : QAbstractScrollArea(parent), m_lineStart{0}
{
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new QuietScrollBar(Qt::Horizontal));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    readFont();
    updateScrollBars();
}

void OutputBox::append(QStringView piece) { appendPiece(piece, nullptr); }
void OutputBox::append(const QString &piece) { appendPiece(piece, &piece); }

void OutputBox::appendPiece(QStringView piece, const QString *whole)
{
    if (piece.isEmpty())
        return;
    if (!m_replaying) {
        // Off the screen a piece is only kept: a check's reply is scanned for its lines once
        // the box is back, if it has not been emptied by then.
        if (!onScreen()) {
            goAway();
            m_awaySteps.append(AwayStep{false, whole ? *whole : piece.toString()});
            return;
        }
        settle();
    }
    qsizetype from = 0;
    if (m_pendingCR && piece.front() == u'\n')
        from = 1;
    m_pendingCR = false;

    const qsizetype widestSize = line(m_longest).size();
    qsizetype longest = m_longest;
    qsizetype longestSize = widestSize;
    auto endLine = [&] {
        const qsizetype index = m_lineStart.size() - 1;
        const qsizetype size = m_text.size() - m_lineStart.last();
        if (size > longestSize) {
            longest = index;
            longestSize = size;
        }
    };
    // One pass over the piece, a line's characters copied at once straight into the text: CR
    // LF, a lone CR and a lone LF each become the LF that ends a line.
    const qsizetype n = piece.size();
    const qsizetype base = m_text.size();
    m_text.resize(base + n - from);
    char16_t *const out = reinterpret_cast<char16_t *>(m_text.data());
    const char16_t *const in = piece.utf16();
    const char16_t *const end = in + n;
    char16_t *w = out + base;
    for (const char16_t *p = in + from; p < end;) {
        const char16_t *run = p;
        while (p < end && *p != u'\r' && *p != u'\n')
            ++p;
        std::copy(run, p, w);
        w += p - run;
        if (p == end)
            break;
        const qsizetype size = (w - out) - m_lineStart.last();
        if (size > longestSize) {
            longest = m_lineStart.size() - 1;
            longestSize = size;
        }
        *w++ = u'\n';
        m_lineStart.append(w - out);
        if (*p == u'\r') {
            if (p + 1 < end && p[1] == u'\n')
                ++p;
            else if (p + 1 == end)
                m_pendingCR = true;
        }
        ++p;
    }
    m_text.resize(w - out);
    endLine();

    m_longest = longest;
    // While the box is off the screen only its text is kept: it is measured and scrolled once
    // it is back (catchUp).
    if (m_replaying) {
        goAway();
        if (longestSize > widestSize)
            m_widestStale = true;
        return;
    }
    catchUp();
    // A line measured only when it is the longest yet: once a check, if at all.
    if (longestSize > widestSize)
        measureWidest();
    updateScrollBars();
    scheduleRepaint();
}

void OutputBox::clear()
{
    // The buffers keep their room: the box is emptied and filled again all day.
    m_text.resize(0);
    m_lineStart.resize(1);
    m_pendingCR = false;
    m_longest = 0;
    m_widest = 0;
    m_caret = m_anchor = 0;
    m_dragging = false;
    m_widestStale = false;
    m_awaySteps.clear();
    if (!onScreen()) {
        // Emptied, the box stands at its start.
        goAway();
        m_awayTop = 0;
        m_awayLeft = 0;
        return;
    }
    m_away = false;
    updateScrollBars();
    scheduleRepaint();
}

void OutputBox::caretToEnd()
{
    if (!m_replaying && !onScreen()) {
        goAway();
        m_awaySteps.append(AwayStep{true, {}});
        return;
    }
    if (!m_replaying)
        settle();
    m_caret = m_anchor = m_text.size();
    if (m_replaying) {
        const QPoint view = caretInView(m_awayTop, m_awayLeft);
        m_awayTop = view.y();
        m_awayLeft = view.x();
        return;
    }
    catchUp();
    ensureCaretVisible();
    scheduleRepaint();
}

bool OutputBox::onScreen() const { return isVisible() && updatesEnabled(); }

void OutputBox::goAway()
{
    if (m_away)
        return;
    m_away = true;
    m_awayTop = verticalScrollBar()->value();
    m_awayLeft = horizontalScrollBar()->value();
}

void OutputBox::settle() const
{
    if (m_awaySteps.isEmpty() || m_replaying)
        return;
    // The steps as they would have been taken off the screen: the text and the view's place,
    // nothing measured or painted.
    auto *self = const_cast<OutputBox *>(this);
    const QList<AwayStep> steps = std::exchange(self->m_awaySteps, {});
    self->m_replaying = true;
    for (const AwayStep &step : steps) {
        if (step.caret)
            self->caretToEnd();
        else
            self->append(step.text);
    }
    self->m_replaying = false;
}

void OutputBox::catchUp()
{
    if (!m_away || !onScreen())
        return;
    settle();
    m_away = false;
    if (m_widestStale) {
        m_widestStale = false;
        measureWidest();
    }
    updateScrollBars();
    verticalScrollBar()->setValue(m_awayTop);
    horizontalScrollBar()->setValue(m_awayLeft);
    forgetShown();
    scheduleRepaint();
}

void OutputBox::selectAll() { select(0, m_text.size()); }

void OutputBox::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

QString OutputBox::selectedText() const
{
    settle();
    const auto [from, to] = std::minmax(m_anchor, m_caret);
    return m_text.sliced(from, to - from);
}

void OutputBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QFontMetrics fm(font());
    const int height = fm.lineSpacing();
    const qsizetype top = verticalScrollBar()->value();
    // The lines whose rows the paint covers, and a neighbour whose glyphs reach into them.
    const QRect dirty = event->rect();
    const qsizetype end = std::min(lineCount() - 1, top + (viewport()->height() - Margin) / height);
    qsizetype first = top + std::max(0, dirty.top() - Margin) / height;
    qsizetype last = std::min(end, top + std::max(0, dirty.bottom() - Margin) / height);
    if (first > top && first - 1 <= end && spills(line(first - 1)))
        --first;
    if (last + 1 <= end && spills(line(last + 1)))
        ++last;
    const int x0 = Margin - horizontalScrollBar()->value();
    const auto [from, to] = std::minmax(m_anchor, m_caret);
    const QPalette &colours = palette();

    for (qsizetype i = first; i <= last; ++i) {
        const int y = Margin + int(i - top) * height;
        const int baseline = y + fm.ascent();
        const QString text = line(i).toString();
        const qsizetype start = m_lineStart[i];
        const qsizetype end = start + text.size();
        painter.setPen(colours.color(QPalette::Text));
        if (to <= start || from > end || from == to) {
            painter.drawText(x0, baseline, text);
            continue;
        }
        // The selected part on the highlight; a selected line break as a space's width of it.
        const int a = int(std::max(from, start) - start);
        const int b = int(std::min(to, end) - start);
        const int xa = x0 + fm.horizontalAdvance(text, a);
        const int xb = x0 + fm.horizontalAdvance(text, b);
        const int breakWidth = to > end ? fm.horizontalAdvance(u' ') : 0;
        painter.fillRect(xa, y, xb + breakWidth - xa, height, colours.brush(QPalette::Highlight));
        painter.drawText(x0, baseline, text.first(a));
        painter.drawText(xb, baseline, text.sliced(b));
        painter.setPen(colours.color(QPalette::HighlightedText));
        painter.drawText(xa, baseline, text.sliced(a, b - a));
    }
}

void OutputBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    forgetShown();
}

void OutputBox::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        readFont();
        measureWidest();
        updateScrollBars();
        forgetShown();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
        forgetShown();
        break;
    default:
        break;
    }
}

void OutputBox::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    forgetShown();
    catchUp();
}

void OutputBox::scrollContentsBy(int, int) { scheduleRepaint(); }

void OutputBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype at = positionAt(event->position().toPoint());
    select(event->modifiers() & Qt::ShiftModifier ? m_anchor : at, at);
    m_dragging = true;
}

void OutputBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QAbstractScrollArea::mouseMoveEvent(event);
    // Dragging past an edge scrolls that way, a step per move.
    const QPoint at = event->position().toPoint();
    if (at.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (at.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (at.x() < 0)
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (at.x() > viewport()->width())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    select(m_anchor, positionAt(at));
}

void OutputBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_dragging = false;
    offerSelection();
}

void OutputBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    // A word here is a run without blanks, so an address with its port goes whole.
    const qsizetype at = positionAt(event->position().toPoint());
    const qsizetype index = lineOf(at);
    const QStringView text = line(index);
    const qsizetype start = m_lineStart[index];
    qsizetype from = at - start;
    qsizetype to = from;
    while (from > 0 && !text[from - 1].isSpace())
        --from;
    while (to < text.size() && !text[to].isSpace())
        ++to;
    select(start + from, start + to);
    offerSelection();
}

void OutputBox::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
        offerSelection();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        // The arrows and the page keys scroll.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void OutputBox::contextMenuEvent(QContextMenuEvent *event)
{
    // Shown without a loop of its own; gone once it closes.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copying = menu->addAction(QStringLiteral("&Copy"), this, &OutputBox::copy);
    copying->setEnabled(m_anchor != m_caret);
    menu->addAction(QStringLiteral("Select &All"), this, [this] {
        selectAll();
        offerSelection();
    });
    menu->popup(event->globalPos());
}

QStringView OutputBox::line(qsizetype index) const
{
    const qsizetype start = m_lineStart[index];
    const qsizetype end = index + 1 < m_lineStart.size() ? m_lineStart[index + 1] - 1 : m_text.size();
    return QStringView(m_text).sliced(start, end - start);
}

qsizetype OutputBox::lineOf(qsizetype position) const
{
    return std::upper_bound(m_lineStart.cbegin(), m_lineStart.cend(), position) - m_lineStart.cbegin() - 1;
}

qsizetype OutputBox::positionAt(QPoint point) const
{
    const QFontMetrics fm(font());
    const qsizetype row = verticalScrollBar()->value() + (point.y() - Margin) / fm.lineSpacing();
    const qsizetype index = std::clamp<qsizetype>(point.y() < Margin ? row - 1 : row, 0, lineCount() - 1);
    const QStringView text = line(index);
    // The place nearest the point: past a character once the point is beyond its middle.
    const int x = point.x() - Margin + horizontalScrollBar()->value();
    int left = 0;
    qsizetype column = 0;
    for (; column < text.size(); ++column) {
        const int width = fm.horizontalAdvance(text[column]);
        if (x < left + width / 2)
            break;
        left += width;
    }
    return m_lineStart[index] + column;
}

int OutputBox::xOf(qsizetype position) const
{
    const qsizetype index = lineOf(position);
    const QFontMetrics fm(font());
    return fm.horizontalAdvance(line(index).toString(), int(position - m_lineStart[index]));
}

void OutputBox::measureWidest()
{
    // In a fixed-pitch font a line is as wide as its characters: laying it out to measure it
    // would cost more than appending the reply.
    const QStringView longest = line(m_longest);
    if (m_charWidth > 0)
        m_widest = int(std::min<qsizetype>(longest.size() * m_charWidth, INT_MAX / 2));
    else
        m_widest = QFontMetrics(font()).horizontalAdvance(longest.toString());
}

void OutputBox::readFont()
{
    const QFontMetrics fm(font());
    m_charWidth = QFontInfo(font()).fixedPitch() ? fm.horizontalAdvance(u'M') : 0;
    // The characters whose glyphs ink outside their row (from the baseline, ascent up and the
    // rest of the line spacing down): accented capitals, in most faces.
    // A character the face lacks is drawn in another, found by laying it out.
    m_spills.fill(false);
    for (char16_t c = 1; c < 256; ++c) {
        if (c == u'\n' || c == u'\r')
            continue;
        const QRect ink = fm.inFont(QChar(c)) ? fm.boundingRect(QChar(c)) : fm.boundingRect(QString(QChar(c)));
        m_spills[c] = ink.top() < -fm.ascent() || ink.bottom() > fm.lineSpacing() - 1 - fm.ascent();
    }
}

bool OutputBox::spills(QStringView text) const
{
    return std::any_of(text.begin(), text.end(), [this](QChar c) { return c.unicode() > 0xFF || m_spills[c.unicode()]; });
}

int OutputBox::linesShown() const
{
    return std::max(1, (viewport()->height() - 2 * Margin) / QFontMetrics(font()).lineSpacing());
}

void OutputBox::updateScrollBars()
{
    const QFontMetrics fm(font());
    const int shown = linesShown();
    QScrollBar *vertical = verticalScrollBar();
    vertical->setRange(0, int(std::max<qsizetype>(0, lineCount() - shown)));
    vertical->setPageStep(shown);
    vertical->setSingleStep(1);
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, m_widest + 2 * Margin - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(fm.averageCharWidth());
}

void OutputBox::ensureCaretVisible()
{
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    const QPoint view = caretInView(vertical->value(), horizontal->value());
    vertical->setValue(view.y());
    horizontal->setValue(view.x());
}

QPoint OutputBox::caretInView(int top, int left)
{
    // As the scroll bars would take it: the least scroll that brings the caret in, within
    // their ranges.
    const int shown = linesShown();
    const qsizetype row = lineOf(m_caret);
    if (row < top)
        top = int(row);
    else if (row >= top + shown)
        top = int(row - shown + 1);
    top = std::clamp(top, 0, int(std::max<qsizetype>(0, lineCount() - shown)));
    const int x = xOf(m_caret);
    const int width = std::max(0, viewport()->width() - 2 * Margin);
    if (x < left) {
        left = x;
    } else if (x > left + width) {
        if (m_widestStale) {
            m_widestStale = false;
            measureWidest();
        }
        left = x - width;
    }
    left = std::clamp(left, 0, std::max(0, m_widest + 2 * Margin - viewport()->width()));
    return {left, top};
}

void OutputBox::select(qsizetype anchor, qsizetype caret)
{
    m_anchor = anchor;
    m_caret = caret;
    scheduleRepaint();
}

void OutputBox::offerSelection() const
{
    // Where the desktop has a selection buffer, what is selected can be pasted with the middle
    // button, as from any other text.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && m_anchor != m_caret)
        clipboard->setText(selectedText(), QClipboard::Selection);
}

OutputBox::Row OutputBox::rowOf(qsizetype index) const
{
    Row row;
    if (index >= lineCount())
        return row;
    const QStringView text = line(index);
    row.text = text.toString();
    row.spills = spills(text);
    const qsizetype start = m_lineStart[index];
    const qsizetype end = start + text.size();
    const auto [from, to] = std::minmax(m_anchor, m_caret);
    if (to <= start || from > end || from == to)
        return row;
    row.from = std::max(from, start) - start;
    row.to = std::min(to, end) - start;
    row.breakSelected = to > end;
    return row;
}

int OutputBox::rowsInView() const
{
    // A row cut by the bottom edge counts.
    const int height = QFontMetrics(font()).lineSpacing();
    return std::max(0, (viewport()->height() - Margin + height - 1) / height);
}

void OutputBox::forgetShown()
{
    m_shown.clear();
}

void OutputBox::scheduleRepaint()
{
    // Whatever a turn of the event loop appends, selects or scrolls is compared with the screen
    // once, after it.
    if (m_repaintPending)
        return;
    m_repaintPending = true;
    QMetaObject::invokeMethod(this, &OutputBox::repaintChanged, Qt::QueuedConnection);
}

void OutputBox::repaintChanged()
{
    m_repaintPending = false;
    QWidget *view = viewport();
    // A hidden box paints nothing now, and all of it once it shows.
    if (!view->isVisible() || !view->updatesEnabled()) {
        forgetShown();
        return;
    }
    const int height = QFontMetrics(font()).lineSpacing();
    const int rows = rowsInView();
    const qsizetype top = verticalScrollBar()->value();
    const int left = Margin - horizontalScrollBar()->value();
    QList<Row> now(rows);
    for (int r = 0; r < rows; ++r)
        now[r] = rowOf(top + r);
    if (m_shown.size() != rows || left != m_shownLeft) {
        m_shown = std::move(now);
        m_shownTop = top;
        m_shownLeft = left;
        view->update();
        return;
    }
    const auto spilling = [](const QList<Row> &rows) {
        return std::any_of(rows.cbegin(), rows.cend(), [](const Row &row) { return row.spills; });
    };
    // Scrolled up or down by less than the view: the rows still in view move on the screen as
    // they are, and only the ones that come in are painted. Glyphs that reach into the next row
    // or the margin would not move with their own.
    const qsizetype shift = top - m_shownTop;
    std::vector<bool> known(rows, true);
    if (shift != 0) {
        if (std::abs(shift) < rows && !spilling(m_shown) && !spilling(now)) {
            view->scroll(0, int(-shift * height), QRect(0, Margin, view->width(), view->height() - Margin));
            if (shift > 0) {
                std::rotate(m_shown.begin(), m_shown.begin() + shift, m_shown.end());
                std::fill(known.end() - shift, known.end(), false);
            } else {
                std::rotate(m_shown.begin(), m_shown.end() + shift, m_shown.end());
                std::fill(known.begin(), known.begin() - shift, false);
            }
        } else {
            known.assign(rows, false);
        }
        m_shownTop = top;
    }
    QRegion changed;
    for (int r = 0; r < rows; ++r) {
        if (known[r] && now[r] == m_shown[r])
            continue;
        // A row whose glyphs reach out takes its neighbours' rows (or the margin) with it.
        const int reach = m_shown[r].spills || now[r].spills ? height : 0;
        changed += QRect(0, Margin + r * height - reach, view->width(), height + 2 * reach);
    }
    m_shown = std::move(now);
    if (!changed.isEmpty())
        view->update(changed);
}
