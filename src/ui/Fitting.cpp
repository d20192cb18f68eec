#include "ui/Fitting.h"

#include "core/SharedText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <algorithm>

namespace {

int buttonCaptionWidth(const QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(button))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(button))
        element = QStyle::SE_RadioButtonContents;
    // What the style keeps for itself (bevel, indicator and its spacing) does not grow with the
    // button, so it is the button's width less the room it leaves for the text.
    const QRect room = button->style()->subElementRect(element, &option, button);
    const int text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    return button->width() - room.width() + text;
}

// Sets a top-level window's outer size once its frame is known.
class OuterSizer : public QObject
{
public:
    static constexpr const char *Name = "brimvale-outer-sizer";

    OuterSizer(QWidget *window, QSize outer) : QObject(window), m_window(window), m_outer(outer)
    {
        setObjectName(QString::fromLatin1(Name));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window
            && (event->type() == QEvent::Show || event->type() == QEvent::Move
                || event->type() == QEvent::WindowStateChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        const QSize frame = m_window->frameGeometry().size() - m_window->size();
        if (frame.isNull())
            return; // not framed yet, or never: the inner size already is the outer size
        // A maximised or minimised window keeps the size the window system gives it.
        if (m_window->windowState() == Qt::WindowNoState)
            m_window->resize(m_outer - frame);
        m_window->removeEventFilter(this);
        deleteLater();
    }

    QWidget *m_window;
    QSize m_outer;
};

} // namespace

namespace Fitting {

int captionWidth(const QWidget *widget)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text().isEmpty() ? widget->width() : buttonCaptionWidth(button);
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text().isEmpty() || label->wordWrap() ? widget->width() : label->sizeHint().width();
    return widget->width();
}

void widenToCaption(QWidget *widget)
{
    const int needs = captionWidth(widget);
    if (needs > widget->width())
        widget->resize(needs, widget->height());
}

void resizeOuter(QWidget *window, QSize outer)
{
    // A later size replaces one still waiting for the frame.
    for (QObject *earlier : window->findChildren<QObject *>(QString::fromLatin1(OuterSizer::Name),
                                                           Qt::FindDirectChildrenOnly))
        delete earlier;
    const QSize frame = window->frameGeometry().size() - window->size();
    window->resize(outer - frame);
    if (frame.isNull())
        new OuterSizer(window, outer);
}

} // namespace Fitting

namespace {

// More distinct texts than a column of a full server shows at once: past this the measures are
// started afresh, so names seen over a long run do not pile up.
constexpr qsizetype CellWidthsKept = 4096;

} // namespace

ColumnFit::ColumnFit(QTableView *view, int fillColumn, CellText cellText)
    : QObject(view), m_view(view), m_viewport(view->viewport()), m_fillColumn(fillColumn),
      m_cellText(std::move(cellText))
{
    m_viewport->installEventFilter(this);
    m_view->installEventFilter(this);
}

int ColumnFit::contentWidth(int column)
{
    // The header's measure of its caption, kept while the caption and the font are the same.
    const QString caption = m_view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (m_headerWidths.size() <= column)
        m_headerWidths.resize(column + 1);
    Measured &header = m_headerWidths[column];
    if (header.text != caption || header.width < 0)
        header = {caption, m_view->horizontalHeader()->sectionSizeHint(column)};
    return std::max(header.width, cellsWidth(column));
}

// The table's own measure of a column's cells, as sizeHintForColumn and resizeColumnToContents
// take it (the widest cell of the rows shown, one more pixel for the grid line), each text
// measured once.
int ColumnFit::cellsWidth(int column)
{
    const QAbstractItemModel *model = m_view->model();
    const QHeaderView *rows = m_view->verticalHeader();
    const int count = model ? model->rowCount(m_view->rootIndex()) : 0;
    const int precision = rows->resizeContentsPrecision();
    // The view would measure only some of the rows: leave the choice of which to it.
    if (precision > 0 && count > precision)
        return static_cast<const QAbstractItemView *>(m_view)->sizeHintForColumn(column);
    m_view->ensurePolished();
    if (m_cellWidths.size() <= column) {
        m_cellWidths.resize(column + 1);
        m_lastFit.resize(column + 1);
    }
    QHash<QString, int> &known = m_cellWidths[column];
    if (known.size() > CellWidthsKept)
        known.clear();
    std::vector<Measured> &last = m_lastFit[column];
    last.resize(size_t(count));
    const bool anyHidden = rows->hiddenSectionCount() > 0;
    QString modelText;
    int hint = 0;
    for (int row = 0; row < count; ++row) {
        if (anyHidden && rows->isSectionHidden(row))
            continue;
        const QString *text = &modelText;
        if (m_cellText)
            text = &m_cellText(row, column);
        else
            modelText = model->index(row, column, m_view->rootIndex()).data(Qt::DisplayRole).toString();
        Measured &cell = last[size_t(row)];
        if (!SharedText::same(cell.text, *text)) {
            auto width = known.constFind(*text);
            if (width == known.constEnd())
                width = known.insert(*text, m_view->sizeHintForIndex(model->index(row, column, m_view->rootIndex())).width());
            cell = {*text, *width};
        }
        hint = std::max(hint, cell.width);
    }
    return m_view->showGrid() ? hint + 1 : hint;
}

void ColumnFit::fit(const QList<int> &minimumWidths) { fit(minimumWidths, {}); }

void ColumnFit::fit(const QList<int> &minimumWidths, const QList<bool> &changedColumns)
{
    const int columns = m_view->model() ? m_view->model()->columnCount() : 0;
    const bool all = m_stale || changedColumns.isEmpty() || m_contentWidths.size() != columns;
    m_stale = false;
    m_contentWidths.resize(columns);
    for (int c = 0; c < columns; ++c) {
        if (all || (c < changedColumns.size() && changedColumns.at(c)))
            m_contentWidths[c] = contentWidth(c);
        if (c != m_fillColumn)
            m_view->setColumnWidth(c, std::max(m_contentWidths.at(c), c < minimumWidths.size() ? minimumWidths.at(c) : 0));
    }
    m_fillContent = m_fillColumn < columns ? m_contentWidths.at(m_fillColumn) : 0;
    fitFillColumn();
}

void ColumnFit::fitFillColumn()
{
    const int columns = m_view->model() ? m_view->model()->columnCount() : 0;
    if (m_fillColumn >= columns)
        return;
    int others = 0;
    for (int c = 0; c < columns; ++c)
        if (c != m_fillColumn && !m_view->isColumnHidden(c))
            others += m_view->columnWidth(c);
    m_view->setColumnWidth(m_fillColumn, std::max(m_fillContent, m_view->viewport()->width() - others));
}

bool ColumnFit::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport is kept from the start: while the view is being destroyed, it still sends
    // events here and the view must not be asked anything.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        fitFillColumn();
    else if (watched == m_view
             && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
                 || event->type() == QEvent::Polish)) {
        m_cellWidths.clear();
        m_lastFit.clear();
        m_headerWidths.clear();
        m_contentWidths.clear();
        m_stale = true;
    }
    return false;
}
