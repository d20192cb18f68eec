/*
 * Hands reply texts to StatusReply::read and checks the scan that comes back: its kind, outcome,
 * map, row count and the fields of its rows. Text fixtures, recorded replies and hand-built rows
 * are joined to an echo by exchange, and describe turns a scanned row into one line of text that a
 * table entry can spell out. No engine is started, so the reading alone is tested. The scan's
 * texts are views of the reply, so a test that looks at them keeps the reply in a variable.
 */
#include "StatusText.h"
#include "state/Scan.h"

#include <QtTest>

using namespace StatusText;
using Outcome = StatusScan::Outcome;

// QTest stores table columns by meta type, so both enums are declared for addColumn and QFETCH to
// carry them. The macro belongs at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ScanKind)
Q_DECLARE_METATYPE(StatusScan::Outcome)

namespace {

// The exchange as the parser is handed it: the command word of the echo on, then the reply.
QString exchange(ScanKind kind, const QString &shownReply)
{
    const QString e = echo(StatusReply::command(kind).toString());
    return e.mid(e.indexOf(u'>') + 1) + shownReply;
}

// A number as read, beside its text where the two differ ("CNCT", "007"); "-" for a field the
// row does not carry.
QString cell(QStringView text, const auto &number)
{
    if (text.isNull())
        return QStringLiteral("-");
    const QString t = u'\'' + text.toString() + u'\'';
    if (!number)
        return t;
    // The number is written back and compared with its text: 48 gives 48 again and is shown bare,
    // while 007 gives 7 and is shown as '007'=7, so lost leading zeros stay visible.
    const QString n = QString::number(*number);
    return n == text ? n : t + u'=' + n;
}

// slot score ping [name] lastmsg ip port qport rate
QString describe(const ScanRow &r)
{
    // The parts must keep this order, as the expected rows are compared as whole strings. A null
    // name shows as "-" and an empty one as "[]", which tells a line without a name from a zombie
    // with an empty one.
    return QStringList{cell(r.slotText, r.slot), cell(r.scoreText, r.score), cell(r.pingText, r.ping),
                       r.name.isNull() ? QStringLiteral("-") : u'[' + r.name.toString() + u']',
                       cell(r.lastMsgText, r.lastMsg), r.ip.isNull() ? QStringLiteral("-") : r.ip.toString(),
                       cell(r.portText, r.port), cell(r.qportText, r.qport), cell(r.rateText, r.rate)}
        .join(u' ');
}

} // namespace

class TestScan : public QObject
{
    Q_OBJECT

private slots:
    // Replies recorded from a real server and written like them, and the scan made of each.
    void reads_data()
    {
        QTest::addColumn<ScanKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("map"); // "<none>" when the reply names none
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("rows"); // the first rows, as many as given

        const ScanKind F = ScanKind::Full;
        const ScanKind L = ScanKind::Light;
        const auto file = [](const char *name) { return shown(fixture(QString::fromLatin1(name))); };
        const auto recorded = [](const char *name) { return capture(QString::fromLatin1(name)); };

        // fromLatin1 makes the bytes E9 and F4 one character each; a plain literal would be
        // decoded as UTF-8 and not match.
        QTest::newRow("typical full status")
            << F << exchange(F, file("status-typical.txt")) << Outcome::Rows << "obj/obj_team2" << 4
            << QStringList{"0 12 48 [Sgt.Baker] 0 192.168.1.20 12203 4711 25000",
                           QString::fromLatin1("1 -3 112 [J\xE9r\xF4me] 50 10.0.0.7 512 30215 5000"),
                           "2 0 'CNCT' [Newcomer] 2950 172.16.4.2 27960 911 3000"};
        // The slots run 0, 4, 5, 6, so a row's place in the scan says nothing about its slot. The
        // zombie's name is present but empty, and loopback has no colon, so its port is null.
        QTest::newRow("zombie, long name, address without a port")
            << F << exchange(F, file("status-zombie.txt")) << Outcome::Rows << "dm/mohdm6" << 4
            << QStringList{"0 5 60 [Alice] 0 10.1.1.1 1024 101 25000", "4 0 'ZMBI' [] 1200 10.1.1.4 1025 104 25000",
                           "5 2 75 [AVeryLongPlayerName#] 0 10.1.1.5 1026 105 25000",
                           "6 1 30 [Host] 0 loopback - 0 25000"};
        // By address, a full status tells namesakes apart.
        QTest::newRow("full status with namesakes")
            << F << exchange(F, file("status-duplicate.txt")) << Outcome::Rows << "obj/obj_team1" << 3
            << QStringList{"0 4 50 [Alice] 0 10.2.0.1 2001 201 25000", "1 9 45 [Bob] 0 10.2.0.2 2002 202 25000",
                           "2 0 80 [Bob] 0 10.2.0.3 2003 203 25000"};
        // A full table with no rows under it has an outcome of its own, NoPlayers, and its map is
        // still read.
        QTest::newRow("empty table") << F << exchange(F, file("status-empty.txt")) << Outcome::NoPlayers << "dm/mohdm1" << 0
                                     << QStringList{};
        QTest::newRow("recorded: three connecting")
            << F << exchange(F, recorded("rcon-status-3clients.bin")) << Outcome::Rows << "dm_test" << 3
            << QStringList{"0 0 'CNCT' [Alice] 10300 127.0.0.1 57017 1001 25000"};
        QTest::newRow("recorded: just-kicked zombie")
            << F << exchange(F, recorded("rcon-status-after-kick-zombie.bin")) << Outcome::Rows << "dm_test" << 3
            << QStringList{"0 0 'CNCT' [Alice] 27500 127.0.0.1 57017 1001 25000",
                           "1 0 'ZMBI' [] 400 127.0.0.1 60313 1002 25000"};
        QTest::newRow("recorded: twenty players")
            << F << exchange(F, recorded("rcon-status-20clients.bin")) << Outcome::Rows << "dm_test" << 20 << QStringList{};
        QTest::newRow("recorded: edge names")
            << F << exchange(F, recorded("rcon-status-edge-names.bin")) << Outcome::Rows << "dm_test" << 11 << QStringList{};
        QTest::newRow("recorded: bad password") << F << exchange(F, recorded("rcon-badpassword.bin")) << Outcome::NoReply
                                                << "<none>" << 0 << QStringList{};

        // Numbers wider than their columns, and fields that are no number.
        const QString odd = statusReply(QStringLiteral("dm/x"),
                                        {fullRow(2, -12345, QStringLiteral("CNCT"), QStringLiteral("Bob"),
                                                 Q_INT64_C(4294966496), QStringLiteral("10.0.0.7:27960"), 4711, 100000),
                                         QStringLiteral("x9     0   50 Junk    0 1.1.1.1:x 007 25000"),
                                         QStringLiteral("  1     0   50 Colon    0 1.1.1.2: 10 99999999999")});
        // 4294966496 is past the signed 32-bit limit of 2147483647 and still comes out as a
        // number, while 99999999999 keeps its text but has none. A slot of x9 or a port of x
        // leaves the row usable.
        QTest::newRow("wide numbers and junk")
            << F << exchange(F, shown(odd)) << Outcome::Rows << "dm/x" << 3
            << QStringList{"2 -12345 'CNCT' [Bob] 4294966496 10.0.0.7 27960 4711 100000",
                           "'x9' 0 50 [Junk] 0 1.1.1.1 'x' '007'=7 25000", "1 0 50 [Colon] 0 1.1.1.2 '' 10 '99999999999'"};
        const QString typical = fixture(QStringLiteral("status-typical.txt"));
        // The text is the reply up to its first row, then that row broken off after the ping.
        // Something stood under the table but made no row, hence NoRows and not NoPlayers.
        QTest::newRow("only a row cut short")
            << F << exchange(F, shown(typical.left(typical.indexOf(QStringLiteral("  0    12"))) + QStringLiteral("  0    12   48")))
            << Outcome::NoRows << "obj/obj_team2" << 0 << QStringList{};
        // Six fields are one short of a row without a name, so even a line of plain numbers is
        // passed over.
        QTest::newRow("lines of another kind only")
            << F << exchange(F, shown(statusReply(QStringLiteral("dm/a"), {QStringLiteral("x"), QStringLiteral("1 2 3 4 5 6")})))
            << Outcome::NoRows << "dm/a" << 0 << QStringList{};
        QTest::newRow("light reply to a full request")
            << F << exchange(F, file("getstatus-typical.txt")) << Outcome::NoReply << "<none>" << 0 << QStringList{};

        QTest::newRow("typical light status")
            << L << exchange(L, file("getstatus-typical.txt")) << Outcome::Rows << "obj/obj_team2" << 4
            << QStringList{"- - 48 [Sgt.Baker] - - - - -", QString::fromLatin1("- - 112 [J\xE9r\xF4me] - - - - -"),
                           "- - 999 [Newcomer] - - - - -", "- - 999 [[PvT]Lag] - - - - -"};
        QTest::newRow("light status with namesakes")
            << L << exchange(L, file("getstatus-duplicate.txt")) << Outcome::NeedsFullStatus << "obj/obj_team1" << 3
            << QStringList{"- - 50 [Alice] - - - - -", "- - 45 [Bob] - - - - -"};
        QTest::newRow("recorded: light with an 8-bit name")
            << L << exchange(L, recorded("getstatus-8bit-name.bin")) << Outcome::Rows << "dm_test" << 3
            << QStringList{"- - 999 [Alice] - - - - -", QString::fromLatin1("- - 999 [Jo Bl\xE9] - - - - -")};
        QTest::newRow("recorded: light status")
            << L << exchange(L, recorded("getstatus-mixed-02.bin")) << Outcome::Rows << "dm_test" << 3
            << QStringList{"- - 999 [Alice] - - - - -", "- - 999 [EvilGuy] - - - - -", "- - 999 [Carol] - - - - -"};
        const QString info = infoString(QStringLiteral("dm/y"));
        // The line is split at its first blank, and the name is the rest without its first and
        // last character, whatever these are: " xyz" gives an empty ping and the name y. A line
        // with no blank gives neither.
        QTest::newRow("light lines without a name")
            << L << exchange(L, shown(getStatusReply(info, {QStringLiteral("garbage"), QStringLiteral("12 \""), QStringLiteral(" xyz")})))
            << Outcome::Rows << "dm/y" << 3 << QStringList{"- - - - - - - - -", "- - 12 [] - - - - -", "- - '' [y] - - - - -"};
        // The roster shows a line without a name under the unknown name, so it is one with it.
        QTest::newRow("no name beside the unknown name")
            << L << exchange(L, shown(getStatusReply(info, {QStringLiteral("garbage"), lightLine(5, QStringLiteral("----"))})))
            << Outcome::NeedsFullStatus << "dm/y" << 2 << QStringList{};
        QTest::newRow("empty names alike")
            << L << exchange(L, shown(getStatusReply(info, {lightLine(5, QString()), lightLine(6, QString())})))
            << Outcome::NeedsFullStatus << "dm/y" << 2 << QStringList{};
        // Names are compared with regard to case, so bob and Bob do not ask for a full status.
        QTest::newRow("names alike but for case")
            << L << exchange(L, shown(getStatusReply(info, {lightLine(5, QStringLiteral("bob")), lightLine(6, QStringLiteral("Bob"))})))
            << Outcome::Rows << "dm/y" << 2 << QStringList{};
        // Unlike an empty full table, a light reply with no lines gives NoRows.
        QTest::newRow("light status without players")
            << L << exchange(L, shown(getStatusReply(info, {}))) << Outcome::NoRows << "dm/y" << 0 << QStringList{};
        QTest::newRow("info string without a map")
            << L << exchange(L, shown(getStatusReply(QStringLiteral("\\sv_hostname\\x"), {lightLine(5, QStringLiteral("A"))})))
            << Outcome::Rows << "<none>" << 1 << QStringList{};
        QTest::newRow("full reply to a light request")
            << L << exchange(L, file("status-typical.txt")) << Outcome::NoReply << "<none>" << 0 << QStringList{};
    }
    void reads()
    {
        QFETCH(ScanKind, kind);
        QFETCH(QString, text);
        QFETCH(Outcome, outcome);
        QFETCH(QString, map);
        QFETCH(int, count);
        QFETCH(QStringList, rows);
        const StatusScan scan = StatusReply::read(kind, text);
        QCOMPARE(scan.kind, kind);
        QCOMPARE(scan.outcome, outcome);
        QCOMPARE(scan.map ? scan.map->toString() : QStringLiteral("<none>"), map);
        QCOMPARE(int(scan.rows.size()), count);
        QStringList got;
        // Bounded by both lists, so a scan with too few rows fails in the comparison below instead
        // of being read past its end.
        for (qsizetype i = 0; i < rows.size() && i < qsizetype(scan.rows.size()); ++i)
            got << describe(scan.rows[size_t(i)]);
        QCOMPARE(got, rows);
    }

    // A warm scan reused for another reply holds nothing of the last one.
    void readsIntoAReusedScan()
    {
        StatusScan scan;
        // The reply is a temporary that is gone after this statement, and the scan's texts view
        // it, so just the number of rows may be looked at afterwards.
        StatusReply::read(ScanKind::Full, exchange(ScanKind::Full, shown(fixture(QStringLiteral("status-typical.txt")))), scan);
        QCOMPARE(scan.rows.size(), size_t(4));
        // The same full text read as a light reply fails, and a failed read must also clear the
        // four rows and the map of the one before.
        StatusReply::read(ScanKind::Light, exchange(ScanKind::Light, shown(fixture(QStringLiteral("status-typical.txt")))), scan);
        QCOMPARE(scan.outcome, Outcome::NoReply);
        QVERIFY(scan.rows.empty());
        QVERIFY(!scan.map);
    }

    void atMostTheRosterRows()
    {
        QStringList rows;
        for (int i = 0; i < 300; ++i)
            rows << fullRow(i % 64, QStringLiteral("P%1").arg(i), QStringLiteral("10.0.%1.%2:27960").arg(i / 256).arg(i % 256));
        // The scan's texts are views of the reply: it must outlive them.
        const QString reply = exchange(ScanKind::Full, shown(statusReply(QStringLiteral("dm/a"), rows)));
        const StatusScan scan = StatusReply::read(ScanKind::Full, reply);
        QCOMPARE(int(scan.rows.size()), StatusScan::MaxRows);
        // The first rows are kept and the rest dropped: counted from P0, a last row of P255 means
        // 256 rows.
        QCOMPARE(scan.rows.back().name.toString(), QStringLiteral("P255"));
    }
};

// A QCoreApplication is enough here, as nothing is drawn. The class has Q_OBJECT in a .cpp file,
// so its moc output is included below.
QTEST_GUILESS_MAIN(TestScan)
#include "tst_scan.moc"
