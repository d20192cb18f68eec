/*
 * Paints a plain one-line cell from the text layout that m_texts hands out, and leaves every other
 * cell to QStyledItemDelegate. Control passes two gates: the first reads the item's state and
 * features, the second the measured layout, as its width and line count are known only then. Both
 * fall back with the option as it came, before the painter is touched.
 */
#include "ui/PlayerCellDelegate.h"

#include <QApplication>
#include <QPainter>

void PlayerCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStyle::State busy =
        QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing | QStyle::State_MouseOver;
    const auto drawn =
        QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::Alternate;
    // initStyleOption can turn line feeds into line separators, so both are looked for.
    if ((opt.state & busy) || (opt.features & drawn) || opt.backgroundBrush.style() != Qt::NoBrush
        || opt.text.isEmpty() || opt.text.contains(QChar::LineSeparator) || opt.text.contains(u'\n'))
        return QStyledItemDelegate::paint(painter, option, index);
    const QWidget *widget = opt.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // The text's room, as the style leaves it in a cell without icon or check.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // A focus margin of 2 makes 3 on each side: a cell 60 pixels wide leaves 54 for the text.
    const QRect room = opt.rect.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(opt.features & QStyleOptionViewItem::WrapText ? QTextOption::WordWrap : QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    const KeptTexts::Text &kept = m_texts.get(opt.text, opt.font, room.width(), textOption);
    const qreal width = kept.naturalWidth;
    const qreal height = kept.height;
    const bool more = !kept.oneLine;
    // Two lines, or one to be shortened: the style's own way.
    if (more || width > room.width())
        return QStyledItemDelegate::paint(painter, option, index);

    // Enabled cells of a window without the focus take the Inactive colours; disabled ones stay
    // Disabled either way.
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    // Without the clip, a line taller than its row would run into the neighbouring cells.
    painter->setClipRect(opt.rect);
    painter->setPen(opt.palette.color(group, QPalette::Text));
    // Placed up and down in the room; across it the line's own alignment places the text.
    const QPoint at = QStyle::alignedRect(opt.direction, opt.displayAlignment & Qt::AlignVertical_Mask,
                                          QSize(room.width(), int(height)), room)
                          .topLeft();
    kept.layout->draw(painter, at);
    painter->restore();
}
