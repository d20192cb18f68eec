#include "core/Latin1.h"

#include <QTest>

class TestLatin1 : public QObject
{
    Q_OBJECT
private slots:
    void upper_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("ascii") << QStringLiteral("badWord 1") << QStringLiteral("BADWORD 1");
        QTest::addRow("accented") << QString::fromLatin1("\xE9t\xE9") << QString::fromLatin1("\xC9T\xC9");
        QTest::addRow("windows-1252 extras") << QString::fromLatin1("\x9A\x9C\x9E\xFF")
                                             << QString::fromLatin1("\x8A\x8C\x8E\x9F");
        QTest::addRow("no upper form") << QString::fromLatin1("\xDF\xB5\xF7") << QString::fromLatin1("\xDF\xB5\xF7");
    }
    void upper()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Latin1::upper(text), expected);
    }

    void trimBlanksKeepsTabs()
    {
        QCOMPARE(Latin1::trimBlanks(QStringLiteral("  a b  ")), QStringLiteral("a b"));
        QCOMPARE(Latin1::trimBlanks(QStringLiteral("\ta\t")), QStringLiteral("\ta\t"));
        QCOMPARE(Latin1::trimBlanks(QStringLiteral("   ")), QString());
    }

    void toInt32_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<int>("value");
        QTest::addRow("plain") << QStringLiteral("750") << true << 750;
        QTest::addRow("negative") << QStringLiteral("-12") << true << -12;
        QTest::addRow("blanks") << QStringLiteral("  42 ") << true << 42;
        QTest::addRow("lowest") << QStringLiteral("-2147483648") << true << -2147483647 - 1;
        QTest::addRow("too large") << QStringLiteral("2147483648") << false << 0;
        QTest::addRow("huge") << QStringLiteral("99999999999999999999") << false << 0;
        QTest::addRow("zombie") << QStringLiteral("ZMBI") << false << 0;
        QTest::addRow("unknown") << QStringLiteral("----") << false << 0;
        QTest::addRow("empty") << QString() << false << 0;
        QTest::addRow("sign only") << QStringLiteral("-") << false << 0;
    }
    void toInt32()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QFETCH(int, value);
        int got = 0;
        QCOMPARE(Latin1::toInt32(text, &got), numeric);
        if (numeric)
            QCOMPARE(got, value);
    }
};

QTEST_GUILESS_MAIN(TestLatin1)
#include "tst_latin1.moc"
