/*
 * Checks the text of the game codes list line by line, then that the window shows that same text
 * read-only and closes on Exit.
 */
#include "ui/GameCodesWindow.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

class TestGameCodesWindow : public QObject
{
    Q_OBJECT

private slots:
    void codeListLaidOutWithTabs()
    {
        const QString list = GameCodesWindow::codeList();
        QVERIFY(list.endsWith(QStringLiteral("\r\n")));
        // The last break is cut off first, or split() would add an empty 26th line.
        const QStringList lines = list.chopped(2).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 25);
        QCOMPARE(lines.at(0), QStringLiteral("\t\t\t---- Server ----"));
        QCOMPARE(lines.at(1), QStringLiteral("\t%serverip%\tThe server's IP address"));
        QCOMPARE(lines.at(4), QStringLiteral("\t%pingtime%\tTime before ping kick (Scan time x ping checks)"));
        QCOMPARE(lines.at(14), QStringLiteral("\t\t\t---- Game ----"));
        // Short codes take two tabs so that descriptions line up: with stops every 8 characters,
        // %map% ends at 13 and %serverip% at 18, and both descriptions start at 24.
        QCOMPARE(lines.at(18), QStringLiteral("\t%map%\t\tThe map currently being played"));
        QCOMPARE(lines.at(21), QStringLiteral("\t\t\t---- Player ----"));
        QCOMPARE(lines.at(22), QStringLiteral("\t%name%\t\tPlayer name (kick messages only)"));
        QCOMPARE(lines.at(23), QStringLiteral("\t%ip%\t\tPlayer IP (kick messages only)"));
        QCOMPARE(lines.at(24), QStringLiteral("\t%ping%\t\tPlayer ping last scan (kick messages only)"));
    }

    void showsTheListAndExits()
    {
        GameCodesWindow window;
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Game Codes"));
        QString shown = window.txtCodes->toPlainText();
        // The text box hands back LF for every break, so CRLF is restored before comparing.
        shown.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        QCOMPARE(shown, GameCodesWindow::codeList());
        QVERIFY(window.txtCodes->isReadOnly());
        QTest::mouseClick(window.cmdExit, Qt::LeftButton);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestGameCodesWindow)
#include "tst_gamecodeswindow.moc"
