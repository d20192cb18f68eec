#include "web/DaySvg.h"

#include <QTest>
#include <QXmlStreamReader>

namespace {

struct Element
{
    QString name;
    QXmlStreamAttributes attributes;
    QString text; // the characters directly inside it
};

// The picture as an XML reader sees it; fails the test when it is not well-formed.
QList<Element> read(const QByteArray &svg, bool *wellFormed)
{
    QList<Element> elements;
    QList<qsizetype> open;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.namespaceUri() != u"http://www.w3.org/2000/svg")
                break;
            elements.append({xml.name().toString(), xml.attributes(), {}});
            open.append(elements.size() - 1);
        } else if (xml.isCharacters() && !open.isEmpty()) {
            elements[open.last()].text += xml.text();
        } else if (xml.isEndElement()) {
            open.removeLast();
        }
    }
    *wellFormed = !xml.hasError() && open.isEmpty() && !elements.isEmpty();
    return elements;
}

QStringList withClass(const QList<Element> &elements, const QString &name, const QString &cls, const char *attribute)
{
    QStringList found;
    for (const Element &e : elements) {
        if (e.name == name && e.attributes.value(QStringLiteral("class")) == cls)
            found << e.attributes.value(QLatin1String(attribute)).toString();
    }
    return found;
}

const QDateTime From = QDateTime::fromSecsSinceEpoch(1797552000); // a five-minute boundary
const QDateTime To = From.addSecs(DaySvg::DaySecs);

PlayerStore::Bucket bucket(int minutes, double players, std::optional<double> ping)
{
    return PlayerStore::Bucket{From.addSecs(minutes * 60), players, ping};
}

} // namespace

class TestDaySvg : public QObject
{
    Q_OBJECT
private slots:
    // Known samples give known steps: x from the time across the 640 units, y from the value
    // under a top of at least 4 players and 100 ms; a run of buckets is one line, a gap breaks it.
    void pointsOfKnownSamples()
    {
        const QList<PlayerStore::Bucket> buckets{bucket(0, 2, 50), bucket(5, 8, 150), bucket(60, 6, std::nullopt),
                                                 bucket(12 * 60, 4, 200)};
        bool ok = false;
        const QList<Element> svg = read(DaySvg::draw(From, To, DaySvg::BucketSecs, buckets, {}), &ok);
        QVERIFY(ok);
        // Players: top 8; 2 -> 132.5, 8 -> 20, 6 -> 57.5, 4 -> 95. Five minutes are 2.22 units.
        QCOMPARE(withClass(svg, "polyline", "players", "points"),
                 (QStringList{"40.0,132.5 42.2,132.5 42.2,20.0 44.4,20.0", "66.7,57.5 68.9,57.5",
                              "360.0,95.0 362.2,95.0"}));
        // Ping: top 200; the bucket without a real ping is a gap.
        QCOMPARE(withClass(svg, "polyline", "ping", "points"),
                 (QStringList{"40.0,132.5 42.2,132.5 42.2,57.5 44.4,57.5", "360.0,20.0 362.2,20.0"}));
        QStringList texts;
        for (const Element &e : svg)
            if (e.name == u"text")
                texts << e.text;
        QVERIFY2(texts.contains("8") && texts.contains("200 ms"), qPrintable(texts.join(u'|')));
        QVERIFY(!texts.contains("No samples in these 24 hours"));
    }

    void smallValuesKeepTheLeastScale()
    {
        bool ok = false;
        const QList<Element> svg = read(DaySvg::draw(From, To, DaySvg::BucketSecs, {bucket(0, 1, 10)}, {}), &ok);
        QVERIFY(ok);
        QCOMPARE(withClass(svg, "polyline", "players", "points"), QStringList{"40.0,132.5 42.2,132.5"});
        QCOMPARE(withClass(svg, "polyline", "ping", "points"), QStringList{"40.0,155.0 42.2,155.0"});
    }

    void noSamplesSaysSo()
    {
        bool ok = false;
        const QList<Element> svg = read(DaySvg::draw(From, To, DaySvg::BucketSecs, {}, {}), &ok);
        QVERIFY(ok);
        QVERIFY(withClass(svg, "polyline", "players", "points").isEmpty());
        bool said = false;
        for (const Element &e : svg)
            said = said || e.text == u"No samples in these 24 hours";
        QVERIFY(said);
    }

    // Kicks and bans are marks at their time; a name of any bytes is text in the mark's title,
    // escaped, the picture well-formed, nothing of it taken as markup.
    void marksWithHostileNames()
    {
        const QString markup = QStringLiteral("</title><script>alert(1)</script>");
        const QString odd = QString::fromLatin1("q\"uote'&amp;\\\xE9\xFF\x01\r\n]]>");
        const QList<PlayerStore::Action> actions{
            {From.addSecs(6 * 3600), QStringLiteral("kick"), markup, QStringLiteral("10.0.0.3"), QStringLiteral("Banned Name")},
            {From.addSecs(18 * 3600), QStringLiteral("ban"), odd, QString(), QStringLiteral("<b>")},
        };
        const QByteArray bytes = DaySvg::draw(From, To, DaySvg::BucketSecs, {bucket(0, 1, 10)}, actions);
        QVERIFY(!bytes.contains("<script"));
        QVERIFY(!bytes.contains("<b>"));
        bool ok = false;
        const QList<Element> svg = read(bytes, &ok);
        QVERIFY2(ok, bytes.constData());
        QCOMPARE(withClass(svg, "line", "kick", "x1"), QStringList{"200.0"});
        QCOMPARE(withClass(svg, "line", "ban", "x1"), QStringList{"520.0"});
        QStringList titles;
        for (const Element &e : svg)
            if (e.name == u"title")
                titles << e.text;
        QCOMPARE(titles.size(), 3); // the picture's own and one a mark
        const QString time6 = From.addSecs(6 * 3600).toString(QStringLiteral("HH:mm"));
        const QString time18 = From.addSecs(18 * 3600).toString(QStringLiteral("HH:mm"));
        QCOMPARE(titles.at(1), time6 + " kick " + markup + " (10.0.0.3): Banned Name");
        // Control characters have no place in XML: they are shown as U+FFFD; the rest exactly.
        QCOMPARE(titles.at(2), time18 + " ban " + QString::fromLatin1("q\"uote'&amp;\\\xE9\xFF") + QChar(0xFFFD)
                                   + QChar(0xFFFD) + QChar(0xFFFD) + "]]>: <b>");
    }

    void dayEndsOnTheBoundaryAfterNow()
    {
        QCOMPARE(DaySvg::dayEnd(From), From.addSecs(300));
        QCOMPARE(DaySvg::dayEnd(From.addSecs(1)), From.addSecs(300));
        QCOMPARE(DaySvg::dayEnd(From.addSecs(299)), From.addSecs(300));
    }
};

QTEST_GUILESS_MAIN(TestDaySvg)
#include "tst_daysvg.moc"
