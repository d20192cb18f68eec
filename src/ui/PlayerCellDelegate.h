#pragma once

#include <QStyledItemDelegate>

#include "ui/KeptTexts.h"

// Paints a grid cell of plain text as the style's item view paints it, laying the text out
// once: the style lays it out two or three times a cell (to place it, to see whether it must
// be shortened, to draw it), and keeps the layouts of texts it has drawn. A cell the style would draw otherwise (selected, with the focus,
// a brush or an icon of its own, a text too wide for it) is left to the style.
class PlayerCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable KeptTexts m_texts;
};
