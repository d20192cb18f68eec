/*
 * Checks how a player name is made fit for a console command, with tables of names and expected
 * results. One table covers the characters that cleaning takes out. The other covers kicks by
 * name, where the result is either the quoted command or an empty string. Both slots call
 * functions that work on their arguments alone, so no server or socket is set up, and each data
 * slot fills the rows for the slot named without "_data".
 */
#include "link/ConsoleText.h"

#include <QTest>

class TestConsoleText : public QObject
{
    Q_OBJECT
private slots:
    void clean_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleaned");
        QTest::addRow("plain name unchanged") << QStringLiteral("  Some Name ^1x") << QStringLiteral("  Some Name ^1x");
        // The two quotes and two semicolons go and the letters close up, so what would have been a
        // second command ends as part of the name.
        QTest::addRow("quote and semicolon") << QStringLiteral("Eve\";quit;\"") << QStringLiteral("Evequit");
        QTest::addRow("line ends") << QStringLiteral("a\r\nb\rc\nd") << QStringLiteral("abcd");
        QTest::addRow("nothing left") << QStringLiteral("\";\"") << QString();
    }
    void clean()
    {
        QFETCH(QString, name);
        QFETCH(QString, cleaned);
        QCOMPARE(ConsoleText::clean(name), cleaned);
    }

    // What goes on the wire for a kick by name; "" where the server would kick someone else.
    void kickByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::addRow("a name") << QStringLiteral("Bob") << QStringLiteral("kick \"Bob\"");
        QTest::addRow("blanks stay inside the quotes") << QStringLiteral(" Bob ") << QStringLiteral("kick \" Bob \"");
        QTest::addRow("digits among letters") << QStringLiteral("007Bond") << QStringLiteral("kick \"007Bond\"");
        QTest::addRow("a signed number is a name") << QStringLiteral("-1") << QStringLiteral("kick \"-1\"");
        QTest::addRow("all within a name") << QStringLiteral("all in") << QStringLiteral("kick \"all in\"");
        QTest::addRow("allbot is a name") << QStringLiteral("allbot") << QStringLiteral("kick \"allbot\"");
        // These bytes are the Latin-1 superscripts one and two. They are not the digits 0 to 9, so
        // the name is not taken for a slot.
        QTest::addRow("8-bit digits look-alike") << QString::fromLatin1("\xB9\xB2") << QString::fromLatin1("kick \"\xB9\xB2\"");
        // Cleaned, the name would be someone else's: no kick by name at all.
        QTest::addRow("quote and semicolon") << QStringLiteral("E\"v;e") << QString();
        QTest::addRow("line break") << QStringLiteral("Bob\r\n") << QString();
        QTest::addRow("empty is slot 0") << QString() << QString();
        QTest::addRow("blanks only") << QStringLiteral("   ") << QString();
        QTest::addRow("nothing left once cleaned") << QStringLiteral("\";\"") << QString();
        QTest::addRow("a slot") << QStringLiteral("0") << QString();
        QTest::addRow("a slot with blanks") << QStringLiteral(" 12 ") << QString();
        QTest::addRow("digits once cleaned") << QStringLiteral("1\"2;3") << QString();
        // Twenty digits do not fit in 64 bits, yet the name still counts as a number and not as a
        // name.
        QTest::addRow("long digits") << QStringLiteral("99999999999999999999") << QString();
        QTest::addRow("all") << QStringLiteral("all") << QString();
        QTest::addRow("ALL") << QStringLiteral("ALL") << QString();
        QTest::addRow("allbots mixed case") << QStringLiteral("AllBots") << QString();
        QTest::addRow("all with blanks") << QStringLiteral(" aLl ") << QString();
        QTest::addRow("all once cleaned") << QStringLiteral("a;l\"l") << QString();
    }
    void kickByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        QCOMPARE(ConsoleText::kickByName(name), command);
        // Ties the functions together: the command is empty exactly when the name would be misread
        // or cleaning changes it. "Bob\r\n" fails by the second test, "0" only by the first.
        QCOMPARE(ConsoleText::kickNameMisread(name) || ConsoleText::clean(name) != name, command.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConsoleText)
#include "tst_consoletext.moc"
