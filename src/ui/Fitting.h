#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QTableView;
class QWidget;

// Making fixed-position controls read well whatever the font: captions that show whole, grid
// columns that hold their cells, and a window sized frame included.
namespace Fitting {

// The width a label, button, check box or option button needs to show its caption whole, given
// what its style draws around the text (bevel, indicator); its current width for other widgets.
int captionWidth(const QWidget *widget);

// Widens a captioned control whose width falls short of its caption; never narrows it.
void widenToCaption(QWidget *widget);

// Gives a top-level window the outer size `outer` (frame included, device-independent pixels).
// The frame is known only once the window system has framed the window, so the size is set
// again then; without a frame, outer and inner size are the same.
void resizeOuter(QWidget *window, QSize outer);

} // namespace Fitting

// Keeps a table's columns as wide as their header and cells, at least the widths given, with
// one column taking the width the others leave (and more when its cells need it).
class ColumnFit : public QObject
{
    Q_OBJECT
public:
    // A cell's text by model row and column, read straight from where the model keeps it.
    using CellText = std::function<const QString &(int row, int column)>;

    // cellText: how to read a cell without a QVariant; the model's display text when not given.
    ColumnFit(QTableView *view, int fillColumn, CellText cellText = {});

    // Fits every column to the rows now in the view; minimumWidths in pixels, by column.
    void fit(const QList<int> &minimumWidths);
    // The same, measuring again only the columns marked changed (by column); the others keep
    // the content width of the last fit. Everything is measured while the fit is stale.
    void fit(const QList<int> &minimumWidths, const QList<bool> &changedColumns);
    // Whether the font or style changed since the last fit, so the widths are to be taken again.
    bool stale() const { return m_stale; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int contentWidth(int column);
    int cellsWidth(int column);
    void fitFillColumn();

    QTableView *m_view;
    QObject *m_viewport;
    int m_fillColumn;
    int m_fillContent = 0;
    // A cell's width by column and text: the same text in the same column measures the same
    // until the view's font or style changes, and most cells stay from one refresh to the next.
    QList<QHash<QString, int>> m_cellWidths;
    // Each row's text and width at the last fit, by column: a cell still holding the very same
    // string is not looked up again.
    struct Measured
    {
        QString text;
        int width = -1;
    };
    QList<std::vector<Measured>> m_lastFit;
    QList<Measured> m_headerWidths; // each column's caption and its width
    QList<int> m_contentWidths;     // each column's width at the last fit, before the minimum
    CellText m_cellText;
    bool m_stale = true;
};
