/*
 * Checks how text becomes whole or fractional numbers and how fractions are rounded. Tables feed
 * the parsing and half-even rounding tests, one row per run, while the locale and range tests
 * compare directly. The parsers report success as a bool and hand back the number through a
 * pointer, so the tests look at both.
 */
#include "core/Numbers.h"

#include <QLocale>
#include <QTest>
#include <cmath>
#include <limits>

class TestNumbers : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test function, even a failed one, so the German default set below cannot
    // leak into later tests.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void toInt32_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<int>("value");
        QTest::addRow("plain") << QStringLiteral("750") << true << 750;
        QTest::addRow("negative") << QStringLiteral("-12") << true << -12;
        QTest::addRow("blanks") << QStringLiteral("  42 ") << true << 42;
        // 2147483648 does not fit an int, so the lowest value is built as -2147483647 - 1 to stay
        // an int throughout.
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
        QCOMPARE(Numbers::toInt32(text, &got), numeric);
        if (numeric)
            QCOMPARE(got, value);
    }

    void wholeNumberInRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addRow("lowest") << QStringLiteral("-32768") << true;
        QTest::addRow("highest") << QStringLiteral(" 32767") << true;
        QTest::addRow("one above") << QStringLiteral("32768") << false;
        QTest::addRow("one below") << QStringLiteral("-32769") << false;
        QTest::addRow("fraction") << QStringLiteral("12.5") << false;
    }
    void wholeNumberInRange()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        // A marker that the call must leave alone when it refuses the text.
        int value = 7;
        QCOMPARE(Numbers::wholeNumber(text, Numbers::Int16Min, Numbers::Int16Max, &value), taken);
        if (!taken)
            QCOMPARE(value, 7);
    }

    // The user's decimal separator, both ways.
    void numbersInTheUsersForm()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        double value = 0;
        QVERIFY(Numbers::numeric(QStringLiteral(" 1,5 "), &value));
        QCOMPARE(value, 1.5);
        // Floating-point parsers commonly read inf as infinity; here it is no number.
        QVERIFY(!Numbers::numeric(QStringLiteral("inf"), &value));
        QVERIFY(!Numbers::numeric(QString(), &value));
        // The decimal comma is used, but no thousands separator as in 1.234,5.
        QCOMPARE(Numbers::shortest(1234.5), QStringLiteral("1234,5"));
    }

    // Every rounding in the system: a half goes to the even neighbour, also below zero.
    void roundHalfEven_data()
    {
        QTest::addColumn<qint64>("num");
        QTest::addColumn<qint64>("den");
        QTest::addColumn<qint64>("rounded");
        QTest::addRow("0.5") << qint64(1) << qint64(2) << qint64(0);
        QTest::addRow("1.5") << qint64(3) << qint64(2) << qint64(2);
        QTest::addRow("2.5") << qint64(5) << qint64(2) << qint64(2);
        QTest::addRow("2.75") << qint64(11) << qint64(4) << qint64(3);
        QTest::addRow("3.25") << qint64(13) << qint64(4) << qint64(3);
        QTest::addRow("-1.5") << qint64(-3) << qint64(2) << qint64(-2);
        // The even neighbour is -2; rounding halves away from zero would give -3.
        QTest::addRow("-2.5") << qint64(-5) << qint64(2) << qint64(-2);
        QTest::addRow("-2.75") << qint64(-11) << qint64(4) << qint64(-3);
        QTest::addRow("whole") << qint64(12) << qint64(4) << qint64(3);
    }
    void roundHalfEven()
    {
        QFETCH(qint64, num);
        QFETCH(qint64, den);
        QFETCH(qint64, rounded);
        QCOMPARE(Numbers::roundHalfEven(num, den), rounded);
        // The denominators are 2 and 4, so the quotients are exact doubles and a half stays a true
        // half; both overloads must agree.
        QCOMPARE(Numbers::roundHalfEven(double(num) / double(den)), double(rounded));
    }

    void roundedWholeKeepsToItsRange()
    {
        int value = 0;
        QVERIFY(Numbers::roundedWhole(32767.4, Numbers::Int16Min, Numbers::Int16Max, &value));
        QCOMPARE(value, 32767);
        // Rounding comes before the range check: 32767.5 lies between 32767 and 32768, goes to the
        // even 32768 and is out, while -32768.5 goes to the even -32768 and is in.
        QVERIFY(!Numbers::roundedWhole(32767.5, Numbers::Int16Min, Numbers::Int16Max, &value));
        QVERIFY(Numbers::roundedWhole(-32768.5, Numbers::Int16Min, Numbers::Int16Max, &value));
        QCOMPARE(value, -32768);
        // NaN compares false with both bounds, so a test for being below or above the range would
        // not catch it.
        QVERIFY(!Numbers::roundedWhole(std::numeric_limits<double>::quiet_NaN(), Numbers::Int16Min,
                                       Numbers::Int16Max, &value));
    }
};

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
