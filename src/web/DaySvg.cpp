/*
 * Draws one day of activity as an SVG chart. draw first finds the highest player count and ping to
 * fix the two vertical scales, then writes the frame and labels, the two step lines and finally
 * the marks for actions. Scale turns times and values into picture coordinates for all of these,
 * and both step lines share the horizontal axis while each has its own top. dayEnd supplies a
 * right edge aligned to the buckets.
 */
#include "web/DaySvg.h"

#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>

namespace {

const QString Svg = QStringLiteral("http://www.w3.org/2000/svg");
const QString PlayersColour = QStringLiteral("#1f6feb");
const QString PingColour = QStringLiteral("#d97706");
const QString KickColour = QStringLiteral("#c0392b");
const QString BanColour = QStringLiteral("#6c3483");

// One decimal and a point whatever the locale, as SVG coordinates need; a decimal comma would be
// read as a separator between two numbers.
QString number(double v) { return QString::number(v, 'f', 1); }

// A name may hold any byte; XML 1.0 has no place for the control characters, even escaped.
QString xmlText(QString text)
{
    // Line breaks are replaced too; only the tab is kept. Each character is swapped one for one,
    // so the length stays the same.
    for (QChar &c : text) {
        if (c.unicode() < 0x20 && c != u'\t')
            c = QChar(0xFFFD);
    }
    return text;
}

// Maps seconds since the epoch to x and a value to y. Over a span of 86400 s, a time 43200 s after
// from lands at 40 + 320 = 360. SVG's y grows downwards, so value 0 gives 170, the bottom of the
// frame, and value top gives 20. Both span and top must be above zero.
struct Scale
{
    qint64 from;
    qint64 span;
    double x(qint64 secs) const { return DaySvg::Left + double(secs - from) * DaySvg::Width / double(span); }
    static double y(double value, double top) { return DaySvg::Top + DaySvg::Height - value * DaySvg::Height / top; }
};

void attributes(QXmlStreamWriter &xml, std::initializer_list<std::pair<const char *, QString>> list)
{
    for (const auto &[name, value] : list)
        xml.writeAttribute(QLatin1String(name), value);
}

void text(QXmlStreamWriter &xml, double x, double y, const QString &anchor, const QString &fill, const QString &content)
{
    xml.writeStartElement(QStringLiteral("text"));
    attributes(xml, {{"x", number(x)}, {"y", number(y)}, {"text-anchor", anchor}, {"fill", fill}});
    xml.writeCharacters(xmlText(content));
    xml.writeEndElement();
}

// One polyline per run of adjacent buckets, two points a bucket (its start and its end), so
// that an hour without samples is a gap and not a slope.
template <typename Value>
void steps(QXmlStreamWriter &xml, const Scale &scale, int bucketSecs, const QList<PlayerStore::Bucket> &buckets,
           const QString &cls, const QString &colour, double top, Value value)
{
    QStringList points;
    // The end time of the last bucket in the open run; -1 means that no run is open.
    qint64 runEnd = -1;
    const auto flush = [&] {
        if (points.isEmpty())
            return;
        // Attributes may still follow an empty element; the writer closes the tag at the next
        // thing written.
        xml.writeEmptyElement(QStringLiteral("polyline"));
        attributes(xml, {{"class", cls}, {"fill", QStringLiteral("none")}, {"stroke", colour},
                         {"stroke-width", QStringLiteral("2")}, {"points", points.join(u' ')}});
        points.clear();
    };
    for (const PlayerStore::Bucket &b : buckets) {
        const std::optional<double> v = value(b);
        const qint64 start = b.start.toSecsSinceEpoch();
        // A missing value or a bucket that doesn't start exactly where the last one ended closes
        // the current line. Buckets must therefore come in time order and lie bucketSecs apart to
        // be joined.
        if (!v || start != runEnd)
            flush();
        if (!v) {
            runEnd = -1;
            continue;
        }
        const QString y = number(Scale::y(*v, top));
        // Both points share one y, which makes the step flat; the next bucket's first point has
        // the same x, which makes the riser upright. With 300 s buckets over a day each step is
        // 640 * 300 / 86400, about 2.2 units wide.
        points << number(scale.x(start)) + u',' + y << number(scale.x(start + bucketSecs)) + u',' + y;
        runEnd = start + bucketSecs;
    }
    // The last run has no following bucket to close it.
    flush();
}

} // namespace

QDateTime DaySvg::dayEnd(const QDateTime &now)
{
    const qint64 secs = now.toSecsSinceEpoch();
    // Second 1000 gives 1000 - 100 + 300 = 1200. A time already on a boundary moves on a whole
    // bucket: 1200 gives 1500.
    return QDateTime::fromSecsSinceEpoch(secs - secs % BucketSecs + BucketSecs);
}

QByteArray DaySvg::draw(const QDateTime &from, const QDateTime &to, int bucketSecs, const QList<PlayerStore::Bucket> &buckets,
                        const QList<PlayerStore::Action> &actions)
{
    // At least one second, since Scale::x divides by the span and from may equal to.
    const Scale scale{from.toSecsSinceEpoch(), std::max<qint64>(1, from.secsTo(to))};
    double mostPlayers = 0, mostPing = 0;
    for (const PlayerStore::Bucket &b : buckets) {
        mostPlayers = std::max(mostPlayers, b.players);
        mostPing = std::max(mostPing, b.ping.value_or(0));
    }
    // The floors keep the divisor in Scale::y above zero and stop a nearly empty server from
    // filling the frame. Two players still give a top of 4; a highest ping of 130 gives 200, and
    // exactly 100 stays 100.
    const double playersTop = std::max(4.0, std::ceil(mostPlayers));
    const double pingTop = std::max(100.0, std::ceil(mostPing / 100) * 100);

    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    // Set before the root element is written, so the declaration lands on svg and covers the
    // elements inside it.
    xml.writeDefaultNamespace(Svg);
    xml.writeStartElement(Svg, QStringLiteral("svg"));
    attributes(xml, {{"viewBox", QStringLiteral("0 0 720 200")}, {"width", QStringLiteral("720")},
                     {"height", QStringLiteral("200")}, {"font-family", QStringLiteral("sans-serif")},
                     {"font-size", QStringLiteral("11")}});
    xml.writeTextElement(QStringLiteral("title"), QStringLiteral("Players and average ping per five minutes, the last 24 hours"));

    xml.writeEmptyElement(QStringLiteral("rect"));
    attributes(xml, {{"x", number(Left)}, {"y", number(Top)}, {"width", number(Width)}, {"height", number(Height)},
                     {"fill", QStringLiteral("none")}, {"stroke", QStringLiteral("#999999")}});
    // A label every six hours, in the machine's local time.
    for (qint64 t = scale.from; t <= scale.from + scale.span; t += 6 * 3600)
        text(xml, scale.x(t), Top + Height + 14, QStringLiteral("middle"), QStringLiteral("#555555"),
             QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("HH:mm")));
    text(xml, Left - 4, Top + 4, QStringLiteral("end"), PlayersColour, QString::number(int(playersTop)));
    text(xml, Left - 4, Top + Height, QStringLiteral("end"), PlayersColour, QStringLiteral("0"));
    text(xml, Left + Width, Top - 6, QStringLiteral("end"), PingColour, QString::number(int(pingTop)) + QStringLiteral(" ms"));
    text(xml, Left, Top - 6, QStringLiteral("start"), PlayersColour, QStringLiteral("players"));
    text(xml, Left + 60, Top - 6, QStringLiteral("start"), PingColour, QStringLiteral("average ping"));
    text(xml, Left + 150, Top - 6, QStringLiteral("start"), KickColour, QStringLiteral("kick"));
    text(xml, Left + 185, Top - 6, QStringLiteral("start"), BanColour, QStringLiteral("ban"));
    if (buckets.isEmpty())
        text(xml, Left + Width / 2, Top + Height / 2, QStringLiteral("middle"), QStringLiteral("#555555"),
             QStringLiteral("No samples in these 24 hours"));

    // Every bucket has a player count, so this line breaks only where buckets are missing. The
    // ping line also breaks at a bucket that has no ping.
    steps(xml, scale, bucketSecs, buckets, QStringLiteral("players"), PlayersColour, playersTop,
          [](const PlayerStore::Bucket &b) { return std::optional<double>(b.players); });
    steps(xml, scale, bucketSecs, buckets, QStringLiteral("ping"), PingColour, pingTop,
          [](const PlayerStore::Bucket &b) { return b.ping; });

    // Written after the step lines, so the marks lie on top of them. Nothing is clipped here: an
    // action outside from..to would be drawn outside the frame.
    for (const PlayerStore::Action &a : actions) {
        const bool ban = a.action == u"ban";
        const QString x = number(scale.x(a.when.toSecsSinceEpoch()));
        xml.writeStartElement(QStringLiteral("line"));
        attributes(xml, {{"class", ban ? QStringLiteral("ban") : QStringLiteral("kick")}, {"x1", x}, {"x2", x},
                         {"y1", number(Top)}, {"y2", number(Top + Height)}, {"stroke", ban ? BanColour : KickColour},
                         {"stroke-width", QStringLiteral("1")}});
        // Gives "name (address)", or just "(address)" when the name is empty.
        QString who = a.name;
        if (!a.address.isEmpty())
            who += (who.isEmpty() ? QString() : QStringLiteral(" ")) + u'(' + a.address + u')';
        // A title inside the line is what browsers show as its tooltip. It bypasses text(), so
        // xmlText has to be applied here.
        xml.writeTextElement(QStringLiteral("title"),
                             xmlText(a.when.toString(QStringLiteral("HH:mm")) + u' ' + a.action + u' ' + who
                                     + (a.reason.isEmpty() ? QString() : QStringLiteral(": ") + a.reason)));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}
