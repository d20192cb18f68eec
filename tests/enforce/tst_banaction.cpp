/*
 * Checks which bans are carried out for a given kick reason and what each one leaves behind. A
 * data table feeds one test body: a fresh engine gets the two ban settings and a two-player
 * roster, a single Ban call is made, and then the files, the in-memory lists, the server log and
 * the ban counter are compared. A second test calls Ban twice on one player to pin down appending.
 * Settings, roster and log must be in place before the Ban call, since the results depend on them.
 */
#include "EnforceFixture.h"

#include <QLocale>
#include <QTest>

using namespace EnforceFixture;

namespace {
// Blanks at both ends, because the rows join it between a name or address and the reason: "Banned
// name Bob" + at + "for TKing". It is the engine clock's time, so a different start time there
// changes every expected reason line.
const QString at = QStringLiteral(" on 18 Dec 2026 at 12:00:00 ");
}

class TestBanAction : public QObject
{
    Q_OBJECT
private slots:
    // The expected stamps carry the English month "Dec", so the machine's own locale must not
    // decide it.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // What BanFor and BanType leave in the three files, the lists, banadds and the server log.
    void banTables_data()
    {
        // In these rows 10 lets a team kill through but not high ping, 1 refuses a team kill, 11
        // accepts a bad word, 100 refuses high ping and a name already held on joining, and 1000
        // accepts a stolen name only after a change.
        QTest::addColumn<int>("banFor");
        // 1 writes the address, 2 the name, 3 both; 4 stands for a value outside the range.
        QTest::addColumn<int>("banType");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("changedName");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("saveLog");
        QTest::addColumn<QString>("banned");   // banned.txt
        QTest::addColumn<QString>("bannedIP"); // bannedIP.txt
        QTest::addColumn<QString>("reasons");  // ReasonBanned.txt
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("banadds");

        const QString tk = QStringLiteral("for TKing");
        const QString steal = QStringLiteral("stealing names");
        const QString ip = QStringLiteral("10.0.0.7");
        const QString unknown = QStringLiteral("----");
        // The break comes before the entry, so a list started by a ban opens with a blank line.
        const QString bob = QStringLiteral("\r\nBob");
        const QString bobIP = QStringLiteral("\r\n10.0.0.7");
        const QStringList none;

        // Two lists grow but banadds rises by 1: it counts bans, not entries.
        QTest::addRow("TK only, IP and name")
            << 10 << 3 << tk << false << ip << false << true << bob << bobIP
            << QStringLiteral("\r\nBanned IP & name 10.0.0.7 / Bob") + at + tk
            << QStringList{QStringLiteral("Banned name/IP Bob/10.0.0.7 for TKing")} << 1;
        QTest::addRow("TK only, high ping") << 10 << 3 << QStringLiteral("high ping") << false << ip << false << true
                                            << QString() << QString() << QString() << none << 0;
        QTest::addRow("bad word only, TK") << 1 << 3 << tk << false << ip << false << true << QString() << QString()
                                           << QString() << none << 0;
        QTest::addRow("TK and bad words, bad word")
            << 11 << 2 << QStringLiteral("bad word in name") << false << ip << false << true << bob << QString()
            << QStringLiteral("\r\nBanned name Bob") + at + QStringLiteral("bad word in name")
            << QStringList{QStringLiteral("Banned name Bob bad word in name")} << 1;
        QTest::addRow("all kicked, high ping") << 100 << 3 << QStringLiteral("high ping") << false << ip << false << true
                                               << QString() << QString() << QString() << none << 0;
        QTest::addRow("all kicked, qport, IP")
            << 100 << 1 << QStringLiteral("QPort") << false << ip << false << true << QString() << bobIP
            << QStringLiteral("\r\nBanned IP 10.0.0.7 (Bob)") + at + QStringLiteral("QPort")
            << QStringList{QStringLiteral("Banned IP 10.0.0.7 QPort")} << 1;
        // With no log open, ReasonBanned.txt stays empty too, while the name is still listed and
        // counted.
        QTest::addRow("all kicked, admin from the other window")
            << 100 << 2 << QStringLiteral("[admin initiated kick]") << false << ip << false << false << bob << QString()
            << QString() << none << 1;
        QTest::addRow("all kicked, joined under the name") << 100 << 3 << steal << false << ip << false << true
                                                          << QString() << QString() << QString() << none << 0;
        QTest::addRow("impersonating, joined under the name") << 1000 << 3 << steal << false << ip << false << true
                                                             << QString() << QString() << QString() << none << 0;
        // Type 3 would list both, but here banned.txt stays empty and only the address is added.
        // The reason line and the log keep the wording for name and address.
        QTest::addRow("impersonating, changed to it: address only")
            << 1000 << 3 << steal << true << ip << false << true << QString() << bobIP
            << QStringLiteral("\r\nBanned IP & name 10.0.0.7 / Bob") + at + steal
            << QStringList{QStringLiteral("Banned name/IP Bob/10.0.0.7 stealing names")} << 1;
        // Type 2 has only the name to offer, which this case does not list, so nothing is written,
        // logged or counted.
        QTest::addRow("impersonating, changed to it, name only: nothing")
            << 1000 << 2 << steal << true << ip << false << true << QString() << QString() << QString() << none << 0;
        QTest::addRow("IP, unknown address")
            << 10 << 1 << tk << false << unknown << false << true << QString() << QString() << QString()
            << QStringList{QStringLiteral("Skipped banning IP of Bob due to unknown IP")} << 0;
        // The skipped address is logged first, then the ban goes on as a name ban: the reason line
        // takes the name-only form and banadds is still 1.
        QTest::addRow("IP and name, unknown address: name only, recorded as such")
            << 10 << 3 << tk << false << unknown << false << true << bob << QString()
            << QStringLiteral("\r\nBanned name Bob") + at + tk
            << QStringList{QStringLiteral("Skipped banning IP of Bob due to unknown IP"),
                           QStringLiteral("Banned name Bob for TKing")} << 1;
        // The reason passes BanFor 10, so the type is reached and its error logged; an unknown
        // BanFor, as in the next row, stops silently.
        QTest::addRow("unknown type") << 10 << 4 << tk << false << ip << false << true << QString() << QString()
                                      << QString() << QStringList{QStringLiteral("Error in Ban")} << 0;
        QTest::addRow("unknown BanFor") << 7 << 3 << tk << false << ip << false << true << QString() << QString()
                                        << QString() << none << 0;
        QTest::addRow("forced from the grid whatever BanFor says")
            << 10 << 3 << QStringLiteral("[admin initiated kick]") << false << ip << true << true << bob << bobIP
            << QStringLiteral("\r\nBanned IP & name 10.0.0.7 / Bob") + at + QStringLiteral("[admin initiated kick]")
            << QStringList{QStringLiteral("Banned name/IP Bob/10.0.0.7 [admin initiated kick]")} << 1;
        // Same settings and reason as the forced row above; only force differs, and without it 10
        // refuses an admin's kick.
        QTest::addRow("other window under TK only") << 10 << 3 << QStringLiteral("[admin initiated kick]") << false << ip
                                                   << false << true << QString() << QString() << QString() << none << 0;
        QTest::addRow("without SaveLog the lists still grow")
            << 10 << 3 << tk << false << ip << false << false << bob << bobIP << QString() << none << 1;
    }
    void banTables()
    {
        QFETCH(int, banFor);
        QFETCH(int, banType);
        QFETCH(QString, reason);
        QFETCH(bool, changedName);
        QFETCH(QString, ip);
        QFETCH(bool, force);
        QFETCH(bool, saveLog);
        QFETCH(QString, banned);
        QFETCH(QString, bannedIP);
        QFETCH(QString, reasons);
        QFETCH(QStringList, log);
        QFETCH(int, banadds);
        TestEngine t;
        t->settings().BanFor = banFor;
        t->settings().BanType = banType;
        PlayerRecord bob = player(t, QStringLiteral("3"), QStringLiteral("Bob"), ip);
        // Joining 30 seconds earlier is what makes Bob count as having changed his name since,
        // rather than having joined under it.
        if (changedName)
            bob.JoinTime = bob.JoinTime.addSecs(-30);
        // Bob is roster entry 2 but client 3, so mixing up the two numbers would miss him.
        setRoster(t, {player(t, QStringLiteral("1"), QStringLiteral("Ann"), QStringLiteral("10.0.0.1")), bob});
        if (saveLog)
            openLog(t);
        t->bans().Ban(2, reasonNamed(reason), force);
        QCOMPARE(t.readWorkFile(QStringLiteral("banned.txt")), banned);
        QCOMPARE(t.readWorkFile(QStringLiteral("bannedIP.txt")), bannedIP);
        QCOMPARE(t.readWorkFile(QStringLiteral("ReasonBanned.txt")), reasons);
        QCOMPARE(serverLog(t), log);
        QCOMPARE(t->stats().banadds, banadds);
        // The lists follow their files at once.
        QCOMPARE(t->lists().BannedNames, banned.isEmpty() ? QStringList() : QStringList{QStringLiteral("Bob")});
        // An unknown address never gets here as "----": those rows expect an empty bannedIP.txt
        // and so an empty list.
        QCOMPARE(t->lists().BannedIPs, bannedIP.isEmpty() ? QStringList() : QStringList{ip});
    }

    // Nothing checks for duplicates: a second ban appends again and counts again.
    void bansAppendToWhatIsThere()
    {
        TestEngine t;
        // The file already ends in a break and the ban adds its own, so a blank line follows "Old
        // One"; the loaded list has no entry for it.
        writeList(t, QStringLiteral("banned.txt"), "Old One\r\n");
        // BanType keeps its default, which the checks below expect to write both name and address.
        t->settings().BanFor = 100;
        // The blanks around the name must survive in the file and in the list.
        setRoster(t, {player(t, QStringLiteral("3"), QStringLiteral(" Bob "), QStringLiteral("10.0.0.7"))});
        t->bans().Ban(1, KickReason::BannedName);
        t->bans().Ban(1, KickReason::BannedName);
        QCOMPARE(t.readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("Old One\r\n\r\n Bob \r\n Bob "));
        QCOMPARE(t.readWorkFile(QStringLiteral("bannedIP.txt")), QStringLiteral("\r\n10.0.0.7\r\n10.0.0.7"));
        QCOMPARE(t->lists().BannedNames, (QStringList{QStringLiteral("Old One"), QStringLiteral(" Bob "), QStringLiteral(" Bob ")}));
        QCOMPARE(t->stats().banadds, 2);
    }
};

QTEST_GUILESS_MAIN(TestBanAction)
#include "tst_banaction.moc"
