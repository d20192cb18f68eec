/*
 * Feeds texts with %name% placeholders to expandVariables and compares the results with exact
 * strings. The data functions supply the rows, and the test beside each one builds a new
 * TestEngine per row, so no row sees another's counters, lists or clock. What the rows do share is
 * Qt's default locale, which two tests change and cleanup() resets. The tests also pin the order
 * in which variables are replaced, since a value put in early can itself hold a variable. The last
 * test calls the static replaceText directly and needs no engine.
 */
#include "TestEngine.h"

#include <QLocale>
#include <QTest>

namespace {

// A server mid-game: every counter differs, so a swapped value shows.
void fillGame(TestEngine &t)
{
    Stats &st = t->stats();
    st.pingkicks = 3;
    st.bankicks = 4;
    st.banadds = 5;
    st.map = QStringLiteral("obj/obj_team2");
    st.players = 6;
    st.totalplayers = 70;
    st.checks = 812;
    st.tkkicks = 8;
    st.totalmaps = 9;
    st.avgping = 110;
    st.startdate = QDate(2026, 12, 16);
    st.starttime = QTime(9, 15, 30);
    // Two days, 2 hours, 44 minutes and 30 seconds after the start set above, which the uptime row
    // expects as "2d / 2h".
    t.clock.set(QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0)));
    Settings &s = t->settings();
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = 12203;
    s.MaxPing = 750;
    // In milliseconds: 20000 times the 3 passes below gives the 60 seconds expected for
    // %pingtime%.
    s.CheckInt = 20000;
    s.PingPasses = 3;
    t->lists().BannedIPs = QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("2.2.2.2")};
    t->lists().BannedNames = QStringList{QStringLiteral("Lamer")};
    PlayerRecord &p1 = t->server().Players[1];
    // A name that is itself a variable shows whether names go in before the map does.
    p1.Name = QStringLiteral("%map%");
    p1.IP = QStringLiteral("10.0.0.7");
    p1.Ping = QStringLiteral("999");
    PlayerRecord &p2 = t->server().Players[2];
    // The quote, the semicolon, the CR and the LF must all be gone from an expanded text, which
    // leaves JoeX.
    p2.Name = QStringLiteral("Jo\"e;\r\nX");
    p2.IP = QStringLiteral("10.0.0.8");
    // Ping is text, so a state such as CNCT has to come through unchanged where a number would
    // stand.
    p2.Ping = QStringLiteral("CNCT");
    t->server().PlayerCount = 2;
}

} // namespace

class TestMessageVariables : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each data row too. The default locale belongs to the whole process,
    // so without the reset a de_DE row would pass its comma and date form on to the tests after
    // it.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void expand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("player");
        QTest::addColumn<QString>("expected");
        // Player -1 stands for no player: the three player variables stay as typed, while %map% is
        // still replaced.
        QTest::addRow("no player keeps the player variables")
            << "Hi %name% (%ip%, %ping%) on %map%" << -1 << "Hi %name% (%ip%, %ping%) on obj/obj_team2";
        // Player 1 is called %map%. The name goes in first and the later pass for %map% then finds
        // it, so the text ends up with the map's name.
        QTest::addRow("a name that is a variable")
            << "Bye %name%, ping %ping% over %pinglimit%" << 1 << "Bye obj/obj_team2, ping 999 over 750";
        QTest::addRow("the name is cleaned") << "say \"%name%\" from %ip% %ping%" << 2 << "say \"JoeX\" from 10.0.0.8 CNCT";
        // Neighbours do not share a percent sign: 3 and 4 come out as "34".
        QTest::addRow("side by side") << "%pingkicks%%bankicks%" << -1 << "34";
        // Names match by exact case and need both percent signs, so "map%" and "%map" stay too.
        QTest::addRow("capitals are no variables")
            << "%Map% %MAP% %PingKicks% map% %map" << -1 << "%Map% %MAP% %PingKicks% map% %map";
        QTest::addRow("every counter")
            << "%pingkicks% %bankicks% %banadds% %players% %totalplayers% %checks% %tkkicks% %totalmaps% %avgping%"
            << -1 << "3 4 5 6 70 812 8 9 110";
        QTest::addRow("server and lists")
            << "%serverip%:%serverport% limit %pinglimit% for %pingtime%s, %numbanip% IPs %numbanname% names" << -1
            << "127.0.0.1:12203 limit 750 for 60s, 2 IPs 1 names";
        QTest::addRow("uptime") << "up %uptime%" << -1 << "up 2d / 2h";
        QTest::addRow("percent signs alone") << "100% sure %%" << -1 << "100% sure %%";
    }
    void expand()
    {
        QFETCH(QString, text);
        QFETCH(int, player);
        QFETCH(QString, expected);
        TestEngine t;
        fillGame(t);
        QCOMPARE(t->variables().expandVariables(text, player), expected);
    }

    // The date in the short form of the locale the program runs in; the time always 24-hour.
    void startDateAndTimeInTheSystemsForms_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("since 16 Dec 2026 09:15:30");
        QTest::newRow("en_US") << QStringLiteral("en_US") << QStringLiteral("since 12/16/26 09:15:30");
        QTest::newRow("de_DE") << QStringLiteral("de_DE") << QStringLiteral("since 16.12.26 09:15:30");
    }
    void startDateAndTimeInTheSystemsForms()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // Has to come before expandVariables, which takes the date's form from the default locale.
        // The time must stay 09:15:30 even under en_US, whose own short form is a 12-hour one.
        QLocale::setDefault(QLocale(locale));
        TestEngine t;
        fillGame(t);
        QCOMPARE(t->variables().expandVariables(QStringLiteral("since %startdate% %starttime%"), -1), expected);
    }

    // Variables are replaced one after another over the whole text, in a fixed order. %players%
    // comes after %map%, so a map called "%players% on board" ends as "6 on board". Reordering the
    // replacements would change what such texts give.
    void laterVariablesApplyToEarlierValues()
    {
        TestEngine t;
        fillGame(t);
        t->stats().map = QStringLiteral("%players% on board");
        QCOMPARE(t->variables().expandVariables(QStringLiteral("%map%"), -1), QStringLiteral("6 on board"));
        // ...but not the other way round: %pingkicks% comes before %map%.
        t->stats().map = QStringLiteral("%pingkicks%");
        QCOMPARE(t->variables().expandVariables(QStringLiteral("%map%"), -1), QStringLiteral("%pingkicks%"));
    }

    // With an empty map name, a text made of nothing but %map% comes back as it was instead of
    // turning empty, even when the variable stands there twice. As soon as other text remains, the
    // variable is dropped: "Now %map%" gives "Now " with its blank.
    void unknownMap()
    {
        TestEngine t;
        fillGame(t);
        t->stats().map.clear();
        QCOMPARE(t->variables().expandVariables(QStringLiteral("%map%"), -1), QStringLiteral("%map%"));
        QCOMPARE(t->variables().expandVariables(QStringLiteral("%map%%map%"), -1), QStringLiteral("%map%%map%"));
        QCOMPARE(t->variables().expandVariables(QStringLiteral("Now %map%"), -1), QStringLiteral("Now "));
        QCOMPARE(t->variables().expandVariables(QString(), -1), QString());
    }

    // The expected value is checkInt times passes, turned from milliseconds into seconds: 15500 *
    // 3 = 46500 gives 46.5. Decimals appear only as far as they are needed, with the decimal sign
    // of the default locale.
    void pingTime_data()
    {
        QTest::addColumn<int>("checkInt");
        QTest::addColumn<int>("passes");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::addRow("whole seconds") << 20000 << 3 << "C" << "60";
        QTest::addRow("a half") << 15500 << 3 << "C" << "46.5";
        QTest::addRow("a comma locale") << 15500 << 3 << "de_DE" << "46,5";
        QTest::addRow("no trailing zeros") << 5250 << 1 << "C" << "5.25";
        QTest::addRow("milliseconds") << 5001 << 1 << "C" << "5.001";
        // German would group this as 4.000, which reads like a decimal fraction elsewhere, so the
        // separator must be left out.
        QTest::addRow("no grouping") << 400000 << 10 << "de_DE" << "4000";
        // The product is 6000000000 ms, above the 2147483647 an int can hold, so it must be worked
        // out in a wider type.
        QTest::addRow("past 32 bits") << 2000000000 << 3 << "C" << "6000000";
    }
    void pingTime()
    {
        QFETCH(int, checkInt);
        QFETCH(int, passes);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QLocale::setDefault(QLocale(locale));
        TestEngine t;
        t->settings().CheckInt = checkInt;
        t->settings().PingPasses = passes;
        QCOMPARE(t->variables().expandVariables(QStringLiteral("%pingtime%"), -1), expected);
    }

    // The expected days are the difference of the two dates, the hours that of the two times of
    // day, rounded down and not towards zero. From 22:30 to 1:00 the next day is one date on and
    // -21.5 hours, hence "1d / -22h"; from 22:00 it is exactly -21.
    void uptimeHoursRoundDown_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        const QDate day(2026, 12, 17);
        QTest::addRow("just started") << QDateTime(day, QTime(12, 0)) << QDateTime(day, QTime(12, 0)) << "0d / 0h";
        QTest::addRow("a minute short of two hours")
            << QDateTime(day, QTime(12, 0)) << QDateTime(day, QTime(13, 59)) << "0d / 1h";
        QTest::addRow("over midnight, 2.5 hours")
            << QDateTime(day, QTime(22, 30)) << QDateTime(day.addDays(1), QTime(1, 0)) << "1d / -22h";
        QTest::addRow("over midnight, exactly 3 hours")
            << QDateTime(day, QTime(22, 0)) << QDateTime(day.addDays(1), QTime(1, 0)) << "1d / -21h";
        QTest::addRow("a week") << QDateTime(day, QTime(8, 0)) << QDateTime(day.addDays(7), QTime(9, 30))
                                << "7d / 1h";
    }
    void uptimeHoursRoundDown()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        TestEngine t;
        t->stats().startdate = start.date();
        t->stats().starttime = start.time();
        t.clock.set(now);
        QCOMPARE(t->variables().expandVariables(QStringLiteral("%uptime%"), -1), expected);
    }

    void banCountsFollowTheReloadedLists()
    {
        TestEngine t;
        // The blank first line must not count as a name, and the last line has no line break, so
        // the name appended below still has to become an entry of its own.
        t.writeWorkFile(QStringLiteral("banned.txt"), "\r\nLamer");
        t->lists().loadAll();
        const QString text = QStringLiteral("%numbanname% names, %numbanip% IPs");
        QCOMPARE(t->variables().expandVariables(text, -1), QStringLiteral("1 names, 0 IPs"));
        t->lists().appendToFile(QStringLiteral("banned.txt"), QStringLiteral("Cheater"));
        // The counts are read after each changed file has been loaded again.
        t->lists().loadBannedNames();
        t->lists().appendToFile(QStringLiteral("bannedIP.txt"), QStringLiteral("1.2.3.4"));
        t->lists().loadBannedIPs();
        QCOMPARE(t->variables().expandVariables(text, -1), QStringLiteral("2 names, 1 IPs"));
    }

    void replaceText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::addRow("every occurrence") << "%a% and %a%" << "%a%" << "x" << "x and x";
        // The search goes on behind each match: "aaaa" holds "aa" at 0 and at 2, not also at 1,
        // which makes "bb".
        QTest::addRow("no overlap") << "aaaa a" << "aa" << "b" << "bb a";
        // An inserted value is not searched again for the same name; otherwise this row would
        // never come to an end.
        QTest::addRow("value holding the name") << "%a%" << "%a%" << "%a%%a%" << "%a%%a%";
        QTest::addRow("text shorter than name") << "%a" << "%a%" << "x" << "%a";
        QTest::addRow("empty text") << "" << "%a%" << "x" << "";
        // The rule unknownMap relies on: if the result would be empty, the text is returned as it
        // was.
        QTest::addRow("only empty values") << "%a%%a%" << "%a%" << "" << "%a%%a%";
        // An empty name would match at any position, so it must leave the text alone.
        QTest::addRow("empty name") << "abc" << "" << "x" << "abc";
        QTest::addRow("8-bit text") << QString::fromLatin1("\xE9%a%\xFF") << "%a%" << QString::fromLatin1("\xC9")
                                    << QString::fromLatin1("\xE9\xC9\xFF");
    }
    void replaceText()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(MessageVariables::replaceText(text, name, value), expected);
    }
};

QTEST_GUILESS_MAIN(TestMessageVariables)
#include "tst_messagevariables.moc"
