/*
 * Checks upper-casing and blank trimming of strings whose characters stand for single 8-bit bytes,
 * through a table of inputs and expected results and a few direct comparisons.
 */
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
        // fromLatin1 turns byte 9A into U+009A, which has no capital in Unicode; the windows-1252
        // pairs apply instead, such as 9A to 8A and FF to 9F.
        QTest::addRow("windows-1252 extras") << QString::fromLatin1("\x9A\x9C\x9E\xFF")
                                             << QString::fromLatin1("\x8A\x8C\x8E\x9F");
        // Unicode would turn DF into two letters and B5 into a character beyond 8 bits; F7 is a
        // sign, not a letter.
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
};

QTEST_GUILESS_MAIN(TestLatin1)
#include "tst_latin1.moc"
