#include "link/Framing.h"

#include <QTest>

// The pure wire helpers, where a socket would only get in the way.
class TestFraming : public QObject
{
    Q_OBJECT
private slots:
    void echoUnderlineMatchesTheLine_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("Cmd");
        QTest::addColumn<int>("underline");
        QTest::addRow("6 characters at a 10-character time") << QStringLiteral("1:00:00 PM") << QStringLiteral("status") << 17;
        QTest::addRow("6 characters at 8") << QStringLiteral("13:00:00") << QStringLiteral("status") << 15;
        QTest::addRow("empty command") << QStringLiteral("13:00:00") << QString() << 9;
    }
    void echoUnderlineMatchesTheLine()
    {
        QFETCH(QString, time);
        QFETCH(QString, Cmd);
        QFETCH(int, underline);
        QCOMPARE(Framing::echo(time, Cmd), time + u'>' + Cmd + "\r\n" + QString(underline, u'=') + "\r\n");
    }

    void responseTimeRounding_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QString>("caption");
        // Binary fractions, so the half is exact.
        QTest::addRow("half to even, down") << 0.0625 << QStringLiteral("62 ms");
        QTest::addRow("half to even, up") << 0.1875 << QStringLiteral("188 ms");
        QTest::addRow("none") << 0.0 << QStringLiteral("0 ms");
        QTest::addRow("just past 16 bits") << 32.768 << QStringLiteral(">32767 ms");
    }
    void responseTimeRounding()
    {
        QFETCH(double, elapsed);
        QFETCH(QString, caption);
        QCOMPARE(Framing::responseTime(1000.0, 1000.0 + elapsed), caption);
    }
};

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
