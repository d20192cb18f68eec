#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QValueAxis>

// Whether the texts of a window show whole: every visible label, button, check box, option
// button and group box title, found by walking the window, so controls added later are covered.
namespace TextFit {

// A button's caption as shown: "&" marks the access key, "&&" is one "&".
inline QString shownCaption(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

inline QString describe(const QWidget *w, const QString &text, int needs, int has, const char *what = "wide")
{
    return QStringLiteral("%1 \"%2\" needs %3 px %4, has %5")
        .arg(QString::fromLatin1(w->metaObject()->className()), text)
        .arg(needs)
        .arg(QString::fromLatin1(what))
        .arg(has);
}

inline int widestLine(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

inline void checkLabel(const QLabel *label, QStringList &problems)
{
    const QString text = label->text();
    if (text.isEmpty())
        return;
    const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    const QFontMetrics fm = label->fontMetrics();
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (label->wordWrap()) {
        // Wrapped text must not be cut below, and no single word may be wider than the label.
        for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (fm.horizontalAdvance(word) > area.width())
                problems << describe(label, word, fm.horizontalAdvance(word), area.width());
        const int needs = label->heightForWidth(label->width());
        if (needs > label->height())
            problems << describe(label, text, needs, label->height(), "high");
        return;
    }
    int needs = 0;
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        needs = qCeil(doc.idealWidth());
    } else {
        needs = widestLine(fm, text);
    }
    if (needs > area.width())
        problems << describe(label, text, needs, area.width());
    const int lines = rich ? 1 : static_cast<int>(text.count(u'\n')) + 1;
    if (fm.height() * lines > area.height())
        problems << describe(label, text, fm.height() * lines, area.height(), "high");
}

inline void checkButton(const QAbstractButton *button, QStringList &problems)
{
    const QString text = shownCaption(button->text());
    if (text.isEmpty())
        return;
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
    // The room the style leaves beside the indicator, or inside the button's bevel.
    const QRect area = button->style()->subElementRect(element, &option, button);
    int padding = 0;
    if (element == QStyle::SE_PushButtonContents)
        padding = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button) / 2;
    const QFontMetrics fm = button->fontMetrics();
    const int needs = widestLine(fm, text) + padding;
    if (needs > area.width())
        problems << describe(button, text, needs, area.width());
    if (fm.height() > area.height())
        problems << describe(button, text, fm.height(), area.height(), "high");
}

inline void checkGroupBox(const QGroupBox *box, QStringList &problems)
{
    const QString text = shownCaption(box->title());
    if (text.isEmpty())
        return;
    const int needs = box->fontMetrics().horizontalAdvance(text);
    if (needs > box->width())
        problems << describe(box, text, needs, box->width());
}

// A chart's texts are drawn, not widgets: the axis labels must fit side by side along their
// axis, the axis titles along the plot, the legend in the chart's width.
inline void checkChart(const QChartView *view, QStringList &problems)
{
    const QChart *chart = view->chart();
    if (!chart)
        return;
    const QRectF plot = chart->plotArea();
    if (plot.width() < 100 || plot.height() < 60) {
        problems << QStringLiteral("chart plot area only %1 x %2").arg(plot.width()).arg(plot.height());
        return;
    }
    for (const QAbstractAxis *axis : chart->axes()) {
        const QFontMetrics labels(axis->labelsFont());
        const bool vertical = axis->orientation() == Qt::Vertical;
        const qreal along = vertical ? plot.height() : plot.width();
        if (const auto *time = qobject_cast<const QDateTimeAxis *>(axis)) {
            const int widest = labels.horizontalAdvance(time->min().toString(time->format())) + labels.averageCharWidth();
            if (widest * time->tickCount() > along)
                problems << QStringLiteral("chart time labels need %1 px, have %2").arg(widest * time->tickCount()).arg(along);
        } else if (const auto *value = qobject_cast<const QValueAxis *>(axis)) {
            if (labels.height() * value->tickCount() > along)
                problems << QStringLiteral("chart value labels need %1 px, have %2")
                                .arg(labels.height() * value->tickCount())
                                .arg(along);
        }
        const QFontMetrics title(axis->titleFont());
        const int needs = title.horizontalAdvance(axis->titleText());
        if (needs > along)
            problems << QStringLiteral("chart axis title \"%1\" needs %2 px, has %3").arg(axis->titleText()).arg(needs).arg(along);
    }
    int legend = 0;
    const QFontMetrics fm(chart->legend()->font());
    for (const QLegendMarker *marker : chart->legend()->markers())
        legend += fm.horizontalAdvance(marker->label()) + 2 * fm.height();
    if (legend > chart->size().width())
        problems << QStringLiteral("chart legend needs %1 px, has %2").arg(legend).arg(chart->size().width());
}

// Every text of the window that would show cut, one line each; empty when all fit.
inline QStringList problems(const QWidget *window)
{
    QStringList found;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto *label = qobject_cast<const QLabel *>(w))
            checkLabel(label, found);
        else if (auto *button = qobject_cast<const QAbstractButton *>(w))
            checkButton(button, found);
        else if (auto *box = qobject_cast<const QGroupBox *>(w))
            checkGroupBox(box, found);
        else if (auto *chart = qobject_cast<const QChartView *>(w))
            checkChart(chart, found);
    }
    return found;
}

// Every visible control that lies, wholly or in part, outside its parent and so outside the
// window's client area (a control of a main window's central widget is also clear of the menu
// and status bars), one line each; empty when every control shows whole. What scrolls inside a
// scroll area's viewport is left alone: it is meant to be larger than the view.
inline QStringList outsideTheWindow(const QWidget *window)
{
    QStringList found;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(window))
            continue;
        const QWidget *parent = w->parentWidget();
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(parent ? parent->parentWidget() : nullptr))
            if (area->viewport() == parent)
                continue;
        if (!parent->rect().contains(w->geometry())) {
            const QRect g = w->geometry();
            QString name = w->objectName();
            if (auto *button = qobject_cast<const QAbstractButton *>(w))
                name = shownCaption(button->text());
            else if (auto *label = qobject_cast<const QLabel *>(w))
                name = label->text();
            found << QStringLiteral("%1 \"%2\" at %3,%4 %5x%6 leaves its %7 of %8x%9")
                         .arg(QString::fromLatin1(w->metaObject()->className()), name)
                         .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                         .arg(QString::fromLatin1(parent->metaObject()->className()))
                         .arg(parent->width()).arg(parent->height());
        }
    }
    return found;
}

} // namespace TextFit
