/*
 * Plays short scripts of joins, leaves, renames, reconnects, list changes and scans against an
 * engine with simulated time, and compares the alias alerts raised with those expected. run()
 * keeps its own roster and list texts and hands them to the engine only at a scan step. The table
 * in alerts_data feeds alerts(), with a fresh engine for each row, so no sighting passes from one
 * row to the next. The last test follows a single alert into the output, the server log, the
 * history and the ban list.
 */
#include "KickReplies.h"
#include "RosterFixture.h"
#include "TestEngine.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs a script of steps, separated by ';', on the engine's roster and lists:
//   join SLOT NAME ADDRESS   a new visit          leave SLOT          rename SLOT NAME
//   move SLOT ADDRESS        a reconnect within the visit (the roster keeps the player)
//   banname NAME, banip ADDRESS, immune ADDRESS   the lists
//   scan                     forty seconds on, then an accepted full scan
//   day                      a day on
// Returns the alerts told, in order.
QStringList run(TestEngine &t, const QString &script)
{
    QSignalSpy told(&t->aliases(), &AliasWatch::aliasSuspected);
    // The engine learns of a change only when a scan step hands this roster over, so a leave and a
    // join with no scan between them arrive as one change.
    QList<PlayerRecord> roster;
    QByteArray names = "\r\n", addresses = "\r\n", immune = "\r\n";
    bool listsChanged = true;
    const auto at = [&](const QString &slot) {
        for (qsizetype i = 0; i < roster.size(); ++i) {
            if (roster.at(i).ClientNum == slot)
                return i;
        }
        // No player in that slot. The steps use the index unchecked, so leave, rename and move
        // need a slot that has joined and not left.
        return qsizetype(-1);
    };
    // A closing ';' adds no step, since empty parts are skipped. A part of blanks alone is not
    // empty and ends as an unknown step.
    for (const QString &step : script.split(u';', Qt::SkipEmptyParts)) {
        const QStringList w = step.simplified().split(u' ');
        const QString &verb = w.at(0);
        if (verb == QStringLiteral("join"))
            roster.append(RosterFixture::player(t, w.at(1), w.at(2), w.at(3)));
        else if (verb == QStringLiteral("leave"))
            roster.removeAt(at(w.at(1)));
        else if (verb == QStringLiteral("rename"))
            roster[at(w.at(1))].Name = w.at(2);
        else if (verb == QStringLiteral("move"))
            roster[at(w.at(1))].IP = w.at(2);
        else if (verb == QStringLiteral("banname"))
            names += w.at(1).toLatin1() + "\r\n", listsChanged = true;
        else if (verb == QStringLiteral("banip"))
            addresses += w.at(1).toLatin1() + "\r\n", listsChanged = true;
        else if (verb == QStringLiteral("immune"))
            immune += w.at(1).toLatin1() + "\r\n", listsChanged = true;
        else if (verb == QStringLiteral("day"))
            t.clock.advanceSecs(24 * 3600);
        else if (verb == QStringLiteral("scan")) {
            t.clock.advanceSecs(40);
            // Written only when the script changed them: a ban made by the watch stays.
            if (listsChanged) {
                t.writeWorkFile(QStringLiteral("banned.txt"), names);
                t.writeWorkFile(QStringLiteral("bannedIP.txt"), addresses);
                t.writeWorkFile(QStringLiteral("immuneIP.txt"), immune);
                t->lists().loadAll();
                listsChanged = false;
            }
            // The lists are loaded and the roster set before the scan is announced, so the alias
            // check works on this scan's state. Calling fullScanMerged directly takes the place of
            // a server's answer.
            RosterFixture::setRoster(t, roster);
            t->status().fullScanMerged();
        } else {
            // Ends the whole run, so that a misspelt verb cannot pass for a script that raises no
            // alert.
            qFatal("unknown step %s", qPrintable(step));
        }
    }
    QStringList alerts;
    for (const QList<QVariant> &args : told)
        alerts << args.at(0).toString();
    return alerts;
}

// count players one after the other from address, named Guest<first>, Guest<first + 1>...
QString many(const QString &address, int count, int first = 10)
{
    // Each guest leaves before the next joins, so the roster never holds two of them. arg(i) fills
    // every %1 at once: first 10 and count 2 give "join 10 Guest10 ADDRESS; scan; leave 10;" and
    // then the same with 11.
    QString steps;
    for (int i = first; i < first + count; ++i)
        steps += QStringLiteral("join %1 Guest%1 %2; scan; leave %1;").arg(i).arg(address);
    return steps;
}

} // namespace

// Which sequences of joins, leaves, renames and reconnects raise "back under a new name", and
// how often: the alias logic over a real players.db, without a server.
class TestAliasWatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void alerts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("alerts");
        // The date is when the banned name was last seen, not when the alert is raised: the first
        // row joins Newbie a day later and still expects 2026-12-18.
        const QString cheaterBack =
            QStringLiteral("Cheater may be back as Newbie (10.0.0.3, last seen as Cheater on 2026-12-18)");
        const QString seenThenBanned = QStringLiteral("join 0 Cheater 10.0.0.3; scan; leave 0; scan; banname Cheater;");

        QTest::addRow("banned name back under a new name from the same address, told once per visit")
            << seenThenBanned + "day; join 1 Newbie 10.0.0.3; scan; scan; scan" << QStringList{cheaterBack};
        QTest::addRow("told again on the next visit")
            << seenThenBanned + "join 1 Newbie 10.0.0.3; scan; leave 1; scan; join 1 Newbie 10.0.0.3; scan"
            << QStringList{cheaterBack, cheaterBack};
        QTest::addRow("a clean name renamed to another clean name within the visit is told once")
            << seenThenBanned + "join 1 Newbie 10.0.0.3; scan; rename 1 Newbie2; scan" << QStringList{cheaterBack};
        QTest::addRow("name seen from a banned address, back from another address")
            << "join 0 Cheater 10.0.0.3; scan; leave 0; scan; banip 10.0.0.3; day; join 2 cheater 10.0.0.9; scan; scan"
            << QStringList{QStringLiteral("Cheater may be back as cheater (10.0.0.3, last seen as Cheater on 2026-12-18)")};
        QTest::addRow("the banned name himself is left to the banned-player rule")
            << seenThenBanned + "join 0 Cheater 10.0.0.3; scan" << QStringList{};
        QTest::addRow("an alias whose address is banned as well is left to the rule")
            << seenThenBanned + "banip 10.0.0.3; join 1 Newbie 10.0.0.3; scan" << QStringList{};
        QTest::addRow("immune address never flagged")
            << seenThenBanned + "immune 10.0.0.3; join 1 Newbie 10.0.0.3; scan" << QStringList{};
        QTest::addRow("a banned name from another address says nothing of this one")
            << seenThenBanned + "join 1 Newbie 10.0.0.4; scan" << QStringList{};
        QTest::addRow("innocent reconnect to a new address within the visit")
            << "join 0 Bob 10.0.0.5; scan; move 0 10.0.0.6; scan; move 0 10.0.0.5; scan" << QStringList{};
        QTest::addRow("a reconnect of the one told is not told again")
            << seenThenBanned + "join 1 Newbie 10.0.0.3; scan; move 1 10.0.0.7; scan; move 1 10.0.0.3; scan"
            << QStringList{cheaterBack};
        QTest::addRow("an innocent who reconnects to the banned player's old address within his visit")
            << seenThenBanned + "join 1 Bob 10.0.0.5; scan; move 1 10.0.0.3; scan" << QStringList{};
        QTest::addRow("but who joins from it is told")
            << seenThenBanned + "join 1 Bob 10.0.0.3; scan"
            << QStringList{QStringLiteral("Cheater may be back as Bob (10.0.0.3, last seen as Cheater on 2026-12-18)")};
        QTest::addRow("a banned address the same visit came from is no other player's")
            << "join 0 Bob 10.0.0.5; scan; move 0 10.0.0.6; scan; banip 10.0.0.5; scan" << QStringList{};
        // Evidence that comes during a visit found clear at earlier scans.
        QTest::addRow("a ban made during the visit tells him at the next scan")
            << "join 0 Cheater 10.0.0.3; scan; leave 0; scan; join 1 Newbie 10.0.0.3; scan; scan; banname Cheater; scan"
            << QStringList{cheaterBack};
        // Newbie passes two scans before the banned name turns up at his address. Cheater himself
        // is left to the banned-player rule, so the one alert is about Newbie.
        QTest::addRow("a banned name joining from the address he joined from tells him")
            << "banname Cheater; join 1 Newbie 10.0.0.3; scan; scan; join 0 Cheater 10.0.0.3; scan; scan"
            << QStringList{cheaterBack};
        QTest::addRow("his name turning up at a banned address during his visit tells him")
            << "banip 10.0.0.9; join 1 Newbie 10.0.0.3; scan; scan; join 2 Newbie 10.0.0.9; scan; scan"
            << QStringList{QStringLiteral("Newbie may be back as Newbie (10.0.0.9, last seen as Newbie on 2026-12-18)")};
        // Eight guests and Cheater make nine names before Newbie joins. The next row has six
        // guests, Cheater and Newbie, eight in all, and is still told.
        QTest::addRow("shared address: nine names in a day, no alert")
            << many(QStringLiteral("10.9.9.9"), 8) + "join 0 Cheater 10.9.9.9; scan; leave 0; banname Cheater;"
                   "join 1 Newbie 10.9.9.9; scan"
            << QStringList{};
        QTest::addRow("eight names in a day are not yet shared")
            << many(QStringLiteral("10.9.9.9"), 6) + "join 0 Cheater 10.9.9.9; scan; leave 0; banname Cheater;"
                   "join 1 Newbie 10.9.9.9; scan"
            << QStringList{QStringLiteral("Cheater may be back as Newbie (10.9.9.9, last seen as Cheater on 2026-12-18)")};
        // Ten names in all, but only five on either side of the day step. The second group starts
        // at Guest20 so that its names are new ones.
        QTest::addRow("names on different days do not make an address shared")
            << many(QStringLiteral("10.9.9.9"), 4) + "join 0 Cheater 10.9.9.9; scan; leave 0; day;"
                   + many(QStringLiteral("10.9.9.9"), 4, 20) + "banname Cheater; join 1 Newbie 10.9.9.9; scan"
            << QStringList{QStringLiteral("Cheater may be back as Newbie (10.9.9.9, last seen as Cheater on 2026-12-18)")};
        QTest::addRow("a name from a banned address, told until it has come from more than eight addresses")
            << "join 0 UnnamedSoldier 10.0.0.3; scan; leave 0; banip 10.0.0.3;"
               "join 1 UnnamedSoldier 10.0.1.1; scan; leave 1; join 1 UnnamedSoldier 10.0.1.2; scan; leave 1;"
               "join 1 UnnamedSoldier 10.0.1.3; scan; leave 1; join 1 UnnamedSoldier 10.0.1.4; scan; leave 1;"
               "join 1 UnnamedSoldier 10.0.1.5; scan; leave 1; join 1 UnnamedSoldier 10.0.1.6; scan; leave 1;"
               "join 1 UnnamedSoldier 10.0.1.7; scan; leave 1; join 1 UnnamedSoldier 10.0.1.8; scan"
            << QStringList(7, QStringLiteral("UnnamedSoldier may be back as UnnamedSoldier (10.0.0.3, last seen as "
                                             "UnnamedSoldier on 2026-12-18)"));
        QTest::addRow("a banned address that is shared tells nothing of the names seen there")
            << many(QStringLiteral("10.9.9.9"), 9) + "banip 10.9.9.9; join 1 Guest10 10.0.0.8; scan" << QStringList{};
    }

    void alerts()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, alerts);
        TestEngine t(TestEngine::Time::Simulated);
        QCOMPARE(run(t, script), alerts);
    }

    // Each alert is in the activity box, the server log and the history (once), and with
    // KickAliases the player is kicked and his new name banned.
    void toldEverywhereAndKicked()
    {
        TestEngine t(TestEngine::Time::Simulated);
        t->settings().SaveLog = true;
        t->serverLog().OpenServerLog();
        t->settings().KickAliases = true;
        run(t, QStringLiteral("join 0 Cheater 10.0.0.3; scan; leave 0; banname Cheater; join 1 Newbie 10.0.0.3; scan; scan"));
        // No server runs here, so the kick has to be answered by hand before the history is read
        // for its line.
        answerKicks(t);
        const QString alert = QStringLiteral("Cheater may be back as Newbie (10.0.0.3, last seen as Cheater on 2026-12-18)");
        QCOMPARE(t->output().text().count(alert), 1);
        QCOMPARE(t.readWorkFile(QStringLiteral("servlog.txt")).count(alert), 1);
        const QString history = t.readWorkFile(QStringLiteral("history.txt"));
        QVERIFY2(history.contains(QStringLiteral("\talias\t1\tNewbie\t10.0.0.3\t") + alert + QStringLiteral("\r\n")),
                 qPrintable(history));
        QVERIFY2(history.contains(QStringLiteral("\tkick\t1\tNewbie\t10.0.0.3\tBanned player under another name\r\n")),
                 qPrintable(history));
        // The empty line in the middle arises because the script's list already ends with a line
        // end and the ban puts another before the name: "\r\nCheater\r\n" and then "\r\nNewbie".
        QCOMPARE(t.readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("\r\nCheater\r\n\r\nNewbie"));
        QCOMPARE(t.readWorkFile(QStringLiteral("bannedIP.txt")), QStringLiteral("\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestAliasWatch)
#include "tst_aliaswatch.moc"
