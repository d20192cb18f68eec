#include "ui/OutputBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

// The activity box as a user reads it: its lines, where the view stands after a reply and after
// a notice, what a drag, a double click or Ctrl+A select and what Ctrl+C copies, what is painted.
class TestOutputBox : public QObject
{
    Q_OBJECT

    std::unique_ptr<OutputBox> box;

    static QString lines(int from, int count)
    {
        QString text;
        for (int i = from; i < from + count; ++i)
            text += QStringLiteral("line %1\r\n").arg(i);
        return text;
    }
    QPoint lineMiddle(int row, int x) const
    {
        const int height = QFontMetrics(box->font()).lineSpacing();
        return {x, row * height + height / 2};
    }
    // Painted pixels as the eye tells them apart, whatever font draws the text: a pixel is of a
    // colour when it is nearer to it than half the way from the other colour it is painted on.
    static int distance(QRgb a, QRgb b)
    {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b))});
    }
    static bool near(QRgb pixel, QRgb colour, QRgb ground)
    {
        return 2 * distance(pixel, colour) < distance(ground, colour);
    }
    QImage shot() const { return box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // What the screen shows of the box, and the box painted afresh from what it holds.
    QImage onScreen() const
    {
        return box->screen()->grabWindow(box->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage afresh() const { return box->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QRgb colour(QPalette::ColorRole role) const { return box->palette().color(role).rgb(); }
    // Where pixels other than the ground are, and where those near the colour are.
    static QRect inkOn(const QImage &image, QRgb ground, QRgb colour, QRect *nearColour = nullptr)
    {
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (pixel == ground)
                    continue;
                ink |= QRect(x, y, 1, 1);
                if (nearColour && near(pixel, colour, ground))
                    *nearColour |= QRect(x, y, 1, 1);
            }
        return ink;
    }
    // The pixels of exactly the colour: a fill, not text.
    static QRect fill(const QImage &image, QRgb colour)
    {
        QRect found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour)
                    found |= QRect(x, y, 1, 1);
        return found;
    }
    // The rows of the view that line (from 0) is drawn in, with room for the box's margin.
    QRect band(int row) const
    {
        const int height = QFontMetrics(box->font()).lineSpacing();
        return {0, row * height, box->viewport()->width(), 2 * height};
    }

private slots:
    void init()
    {
        box = std::make_unique<OutputBox>();
        QFont courier(QStringLiteral("Courier"));
        courier.setStyleHint(QFont::TypeWriter);
        box->setFont(courier);
        box->resize(300, 120);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    }
    void cleanup() { box.reset(); }

    // Text that comes while the box is off the screen (its window minimised or hidden in the
    // tray) shows once it is back as it would have had the box stayed: the lines, where the
    // view stands, what is painted. A step is appended, except "caret" (to the end) and
    // "clear".
    void catchingUp_data()
    {
        QTest::addColumn<bool>("hidden"); // else its updates are off, as when minimised
        QTest::addColumn<QStringList>("steps");
        QString reply;
        for (int i = 0; i < 30; ++i)
            reply += QStringLiteral("%1  12  48 Player%1  0 10.0.0.%1:12203 1234 25000\n").arg(i);
        const QStringList check{QStringLiteral("status\r\n"), reply, QStringLiteral("caret"),
                                QStringLiteral("Checked 30 players\r\n")};
        QTest::newRow("checks, hidden") << true << check + check;
        QTest::newRow("checks, minimised") << false << check + check;
        QTest::newRow("emptied and filled") << false
                                            << QStringList{QStringLiteral("clear"), QStringLiteral("status\r\n")} + check;
        QTest::newRow("emptied, short") << true << QStringList{QStringLiteral("clear"), QStringLiteral("a\r\nb"),
                                                               QStringLiteral("caret")};
        QTest::newRow("a wide last line")
            << false << QStringList{reply, QString(120, u'w'), QStringLiteral("caret"), QStringLiteral(" and more")};
        QTest::newRow("a CR LF in two pieces") << true << QStringList{QStringLiteral("one\r"), QStringLiteral("\ntwo\r\n"),
                                                                      QStringLiteral("caret")};
    }
    void catchingUp()
    {
        QFETCH(bool, hidden);
        QFETCH(QStringList, steps);
        OutputBox twin;
        twin.setFont(box->font());
        twin.resize(box->size());
        twin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&twin));
        const auto step = [](OutputBox &b, const QString &s) {
            if (s == QStringLiteral("caret"))
                b.caretToEnd();
            else if (s == QStringLiteral("clear"))
                b.clear();
            else
                b.append(s);
        };
        // Where both stand before: scrolled down a little.
        for (OutputBox *b : {box.get(), &twin}) {
            step(*b, lines(0, 40));
            b->verticalScrollBar()->setValue(5);
        }
        if (hidden)
            box->hide();
        else
            box->setUpdatesEnabled(false);
        for (const QString &s : steps) {
            step(*box, s);
            step(twin, s);
        }
        if (hidden) {
            // Asked for while away, the text is all there.
            QCOMPARE(box->toPlainText(), twin.toPlainText());
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        } else {
            box->setUpdatesEnabled(true);
            box->catchUp();
        }
        QCOMPARE(box->toPlainText(), twin.toPlainText());
        QCOMPARE(box->lineCount(), twin.lineCount());
        for (auto bar : {&QAbstractScrollArea::verticalScrollBar, &QAbstractScrollArea::horizontalScrollBar}) {
            QCOMPARE((box.get()->*bar)()->maximum(), (twin.*bar)()->maximum());
            QCOMPARE((box.get()->*bar)()->value(), (twin.*bar)()->value());
        }
        QTRY_COMPARE(box->viewport()->grab().toImage(), twin.viewport()->grab().toImage());
    }

    void lineBreaks_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("lineCount");
        QTest::newRow("CR LF") << QStringList{"a\r\nb\r\n"} << "a\nb\n" << 3;
        QTest::newRow("CR LF in two pieces") << QStringList{"a\r", "\nb"} << "a\nb" << 2;
        QTest::newRow("lone CR and LF") << QStringList{"a\rb\nc"} << "a\nb\nc" << 3;
        QTest::newRow("CR before CR LF") << QStringList{"a\r\r\nb"} << "a\n\nb" << 3;
        QTest::newRow("CR then CR LF") << QStringList{"a\r", "\r\n"} << "a\n\n" << 3;
        QTest::newRow("LF first") << QStringList{"\n", "x"} << "\nx" << 2;
        QTest::newRow("a line in pieces") << QStringList{"ab", "", "cd\r\n", "e"} << "abcd\ne" << 2;
    }
    void lineBreaks()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, shown);
        QFETCH(int, lineCount);
        for (const QString &piece : pieces)
            box->append(piece);
        QCOMPARE(box->toPlainText(), shown);
        QCOMPARE(box->lineCount(), lineCount);
        box->selectAll();
        QCOMPARE(box->selectedText(), shown);
    }

    // A reply brings its last line into view; a notice after it leaves the view and the caret.
    void viewAfterAReplyAndANotice()
    {
        QScrollBar *vertical = box->verticalScrollBar();
        box->append(lines(0, 50));
        QCOMPARE(vertical->value(), 0);
        box->caretToEnd();
        QVERIFY(vertical->maximum() > 0);
        QCOMPARE(vertical->value(), vertical->maximum());
        QCOMPARE(box->caretPosition(), box->toPlainText().size());
        const int shown = vertical->value();
        const qsizetype caret = box->caretPosition();
        box->append(lines(50, 20));
        QCOMPARE(vertical->value(), shown);
        QVERIFY(vertical->maximum() >= shown + 20);
        QCOMPARE(box->caretPosition(), caret);
        box->clear();
        QCOMPARE(box->toPlainText(), QString());
        QCOMPARE(box->lineCount(), 1);
        QCOMPARE(vertical->maximum(), 0);
        QCOMPARE(box->caretPosition(), 0);
    }

    // A line wider than the box can be scrolled to; the caret at the end of the text is in view.
    void wideLines()
    {
        QScrollBar *horizontal = box->horizontalScrollBar();
        box->append(lines(0, 3));
        QCOMPARE(horizontal->maximum(), 0);
        box->append(QString(200, u'w') + QStringLiteral("\r\nshort\r\n"));
        QVERIFY(horizontal->maximum() > 0);
        horizontal->setValue(horizontal->maximum());
        box->caretToEnd(); // on the empty last line, at the left edge
        QCOMPARE(horizontal->value(), 0);
        box->append(QString(200, u'v'));
        box->caretToEnd(); // at the end of a wide last line
        QCOMPARE(horizontal->value(), horizontal->maximum());
        box->clear();
        QCOMPARE(horizontal->maximum(), 0);
    }

    void keysScroll()
    {
        QScrollBar *vertical = box->verticalScrollBar();
        box->append(lines(0, 50));
        QTest::keyClick(box.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(vertical->value(), vertical->maximum());
        QTest::keyClick(box.get(), Qt::Key_PageUp);
        QCOMPARE(vertical->value(), vertical->maximum() - vertical->pageStep());
        QTest::keyClick(box.get(), Qt::Key_Up);
        QCOMPARE(vertical->value(), vertical->maximum() - vertical->pageStep() - 1);
        QTest::keyClick(box.get(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(vertical->value(), 0);
    }

    void selectingAndCopying()
    {
        box->append(QStringLiteral("first line\r\n3 player 127.0.0.1:12203 end\r\nthird\r\n"));
        QWidget *view = box->viewport();
        QTest::mousePress(view, Qt::LeftButton, {}, lineMiddle(0, 0));
        QTest::mouseMove(view, lineMiddle(1, view->width() - 1));
        QTest::mouseRelease(view, Qt::LeftButton, {}, lineMiddle(1, view->width() - 1));
        QCOMPARE(box->selectedText(), QStringLiteral("first line\n3 player 127.0.0.1:12203 end"));
        QTest::keyClick(box.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line\n3 player 127.0.0.1:12203 end"));

        // A double click takes the run without blanks under it: the address with its port.
        const int advance = QFontMetrics(box->font()).horizontalAdvance(QStringLiteral("3 player 127.0."));
        QTest::mouseDClick(view, Qt::LeftButton, {}, lineMiddle(1, advance));
        QCOMPARE(box->selectedText(), QStringLiteral("127.0.0.1:12203"));

        QTest::keyClick(box.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box->selectedText(), box->toPlainText());
        box->caretToEnd();
        QCOMPARE(box->selectedText(), QString());
    }

    // What is painted: the text in its colour on its line, the selection on the highlight over
    // the selected part only.
    void painting()
    {
        const QRgb base = colour(QPalette::Base);
        const QRgb text = colour(QPalette::Text);
        const QRgb highlight = colour(QPalette::Highlight);
        const QRgb highlightedText = colour(QPalette::HighlightedText);
        QVERIFY(inkOn(shot(), base, text).isEmpty());

        box->append(QStringLiteral("some text\r\n"));
        QRect inText;
        const QRect ink = inkOn(shot(), base, text, &inText);
        QVERIFY(!ink.isEmpty());
        QVERIFY2(band(0).contains(ink), qPrintable(QStringLiteral("ink at %1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
        QVERIFY(!inText.isEmpty());
        QVERIFY(fill(shot(), highlight).isEmpty());

        box->append(QStringLiteral("more"));
        const QRect twoLines = inkOn(shot(), base, text);
        QVERIFY(twoLines.bottom() > ink.bottom());
        QVERIFY(band(0).united(band(1)).contains(twoLines));

        // The second line selected: the highlight lies on it and the first keeps its colours.
        const int height = QFontMetrics(box->font()).lineSpacing();
        QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, lineMiddle(1, 2));
        QCOMPARE(box->selectedText(), QStringLiteral("more"));
        QImage image = shot();
        const QRect lit = fill(image, highlight);
        QVERIFY(!lit.isEmpty());
        QVERIFY(lit.top() >= ink.bottom() - height / 2);
        QVERIFY(band(1).contains(lit));
        QCOMPARE(inkOn(image.copy(0, 0, image.width(), lit.top()), base, text), ink);
        QRect inHighlightedText;
        QVERIFY(!inkOn(image.copy(lit), highlight, highlightedText, &inHighlightedText).isEmpty());
        QVERIFY(!inHighlightedText.isEmpty());

        box->selectAll();
        QCOMPARE(box->selectedText(), box->toPlainText());
        image = shot();
        const QRect all = fill(image, highlight);
        QVERIFY(all.contains(lit));
        QVERIFY(all.top() <= ink.top());
        inHighlightedText = {};
        inkOn(image.copy(all), highlight, highlightedText, &inHighlightedText);
        QVERIFY(inHighlightedText.top() < lit.top() - all.top());
    }

    // The lines look as QPainter::drawText draws them, also a line the box drew before in
    // another font and a line with characters of a fallback face.
    void linesDrawnAsThePainterDrawsThem()
    {
        const QStringList shown = {QStringLiteral("plain"), QString::fromLatin1("\xc5ngstr\xf6m \xc9CLAIR |gjpqy_"),
                                   QStringLiteral("plain"), QString::fromLatin1("caf\xe9 \xa4\xbe\xd7")};
        const auto expected = [&] {
            QImage image(box->viewport()->size(), QImage::Format_RGB32);
            image.fill(colour(QPalette::Base));
            QPainter painter(&image);
            painter.setFont(box->viewport()->font());
            painter.setPen(colour(QPalette::Text));
            const QFontMetrics fm(box->viewport()->font());
            for (int i = 0; i < shown.size(); ++i)
                painter.drawText(4, 4 + i * fm.lineSpacing() + fm.ascent(), shown[i]);
            return image;
        };
        box->append(shown.join(QStringLiteral("\r\n")));
        QTRY_COMPARE(shot(), expected());
        QFont bigger = box->font();
        bigger.setPointSize(bigger.pointSize() + 5);
        box->setFont(bigger);
        QTRY_COMPARE(shot(), expected());
    }

    // The box repaints only the rows that show otherwise, once for whatever one turn of the event
    // loop changed, and moves the rows it scrolls on the screen as they are: after each change the
    // screen shows what the box, painted whole, shows. Accented capitals ink above their row.
    void theScreenFollows()
    {
        QScrollBar *vertical = box->verticalScrollBar();
        QScrollBar *horizontal = box->horizontalScrollBar();
        const QString reaching = QStringLiteral("\xc5ngstr\xf6m \xc9CLAIR \xdc |gjpqy_\r\n");
        const std::vector<std::pair<const char *, std::function<void()>>> steps = {
            {"a line", [&] { box->append(QStringLiteral("plain\r\n")); }},
            {"a line reaching into the row above", [&] { box->append(reaching); }},
            {"the line beneath it selected", [&] { QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, lineMiddle(0, 2)); }},
            {"a reply, its last line brought into view", [&] {
                 box->append(lines(0, 30));
                 box->caretToEnd();
             }},
            {"a burst of replies in one turn", [&] {
                 for (int i = 0; i < 5; ++i) {
                     box->append(lines(30 + i * 2, 2));
                     box->caretToEnd();
                 }
             }},
            {"a notice below the view", [&] { box->append(QStringLiteral("a notice\r\n")); }},
            {"scrolled up a few lines", [&] { vertical->setValue(vertical->value() - 3); }},
            {"scrolled down one", [&] { vertical->setValue(vertical->value() + 1); }},
            {"scrolled to the top, by more than the view", [&] { vertical->setValue(0); }},
            {"the reaching line scrolled to the top row", [&] { vertical->setValue(1); }},
            {"and back down", [&] { vertical->setValue(0); }},
            {"everything selected", [&] { box->selectAll(); }},
            {"the caret to the end", [&] { box->caretToEnd(); }},
            {"emptied and filled with other lines as long", [&] {
                 box->clear();
                 box->append(lines(100, 40));
                 box->caretToEnd();
             }},
            {"a line wider than the box, scrolled to its end", [&] {
                 box->append(QString(200, u'w'));
                 box->caretToEnd();
             }},
            {"emptied", [&] { box->clear(); }},
        };
        for (const auto &[what, change] : steps) {
            change();
            QTRY_VERIFY2(onScreen() == afresh(), what);
            if (what == std::string_view("a burst of replies in one turn"))
                QCOMPARE(vertical->value(), vertical->maximum());
            if (what == std::string_view("a line wider than the box, scrolled to its end"))
                QVERIFY(horizontal->value() > 0);
        }
    }
};

QTEST_MAIN(TestOutputBox)
#include "tst_outputbox.moc"
