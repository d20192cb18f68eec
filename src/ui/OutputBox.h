#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>

// The activity box: read-only lines with scroll bars, selectable and copyable. Its text only
// ever grows at the end or goes whole, and a check appends a few hundred lines of which a
// dozen are in view, so the box keeps the lines as one string with their starts and lays out
// and paints only the lines in view: appending costs a scan for the line breaks. What changes
// is repainted once the event loop turns, and only the rows of the view that show otherwise.
class OutputBox : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit OutputBox(QWidget *parent = nullptr);

    // Appends text as it stands. CR LF, a lone CR and a lone LF each end a line, and so does a
    // CR LF whose halves come in two pieces. The view, the caret and the selection stay.
    void append(QStringView piece);
    // The same; off the screen the text is kept as it is shared, not copied.
    void append(const QString &piece);
    void clear();
    // The caret to the end of the text, no selection, and the caret brought into view.
    void caretToEnd();
    void selectAll();
    void copy() const;
    // Back on the screen after text came while it was not (minimised, hidden): measured and
    // scrolled as it would have been had it stayed.
    void catchUp();

    // The lines joined by LF; the caret and the selection are places in this text.
    const QString &toPlainText() const
    {
        settle();
        return m_text;
    }
    qsizetype lineCount() const
    {
        settle();
        return m_lineStart.size();
    }
    qsizetype caretPosition() const
    {
        settle();
        return m_caret;
    }
    QString selectedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // What a row of the view shows: a line, the part of it selected.
    struct Row
    {
        QString text;
        qsizetype from = 0; // the selected characters, from..to; none when equal
        qsizetype to = 0;
        bool breakSelected = false;
        bool spills = false; // some glyph of it inks outside its row
        bool operator==(const Row &) const = default;
    };

    // whole: the piece's own string when there is one, kept while off the screen.
    void appendPiece(QStringView piece, const QString *whole);
    QStringView line(qsizetype index) const;
    qsizetype lineOf(qsizetype position) const;
    qsizetype positionAt(QPoint point) const;
    int xOf(qsizetype position) const;
    void noteLongest(qsizetype index);
    void measureWidest();
    void readFont();
    bool spills(QStringView text) const;
    int linesShown() const; // whole lines the view has room for, at least one
    void updateScrollBars();
    void ensureCaretVisible();
    // The view's first line and left edge that bring the caret in from top and left.
    QPoint caretInView(int top, int left);
    bool onScreen() const;
    void goAway();
    // Takes in what came while the box was off the screen, in the order it came.
    void settle() const;
    void select(qsizetype anchor, qsizetype caret);
    void offerSelection() const;
    Row rowOf(qsizetype index) const;
    int rowsInView() const;
    void forgetShown();
    void scheduleRepaint();
    void repaintChanged();

    QString m_text;               // the lines, each but the last ended by LF
    QList<qsizetype> m_lineStart; // where each line begins in m_text; never empty
    bool m_pendingCR = false;     // the last piece ended with CR: an LF next completes it
    qsizetype m_longest = 0;      // the line with the most characters
    int m_widest = 0;             // its width in pixels
    int m_charWidth = 0;          // a character's width when the font has fixed pitch, else 0
    qsizetype m_caret = 0;
    qsizetype m_anchor = 0;
    bool m_dragging = false;

    // The rows as the screen shows them once the paints asked for are done; empty when unknown.
    QList<Row> m_shown;
    qsizetype m_shownTop = 0; // the line in the first row
    int m_shownLeft = 0;      // where the lines begin, scrolled sideways
    bool m_repaintPending = false;
    // Off the screen: the text is kept, the view's place is followed here, not in the scroll
    // bars, and the longest line is measured once back.
    bool m_away = false;
    int m_awayTop = 0;
    int m_awayLeft = 0;
    bool m_widestStale = false;
    // What came while off the screen, taken in once asked for or back: the pieces and the
    // caret's moves to the end (an empty text), since the box was last emptied.
    struct AwayStep
    {
        bool caret = false;
        QString text;
    };
    QList<AwayStep> m_awaySteps;
    bool m_replaying = false;
    std::array<bool, 256> m_spills{}; // the Latin-1 characters whose glyphs ink outside their row
};
