#include "SimRun.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

const QString Status = QStringLiteral("status");
const QByteArray Prefix("\xFF\xFF\xFF\xFF\x01print\n", 11);

// 8,000 bytes that are no console text: what a spoofer sends from the server's address.
QByteArray junk(int round)
{
    QByteArray bytes(8000, '\0');
    quint32 x = 2463534242u + quint32(round);
    for (char &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x & 0xFF);
    }
    bytes[0] = 'J'; // never the four FF bytes of a reply
    return bytes;
}

} // namespace

// A flood from the server's own address and port while the status request waits, as a forger
// who knows the local port can send: it must not switch the scans off, fill the box or push the
// real record out of the log. What only looks like a reply and spoils every scan is reported.
class TestJunkFlood : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // 14 datagrams of 8,000 bytes (112 KB) before and around the server's real reply.
    void floodDuringTheStatusWait()
    {
        CheaterBannedRun r;
        QVERIFY2(r.start(QStringLiteral("add Bob num=0 ping=40\nadd Cheater num=1 ping=50\n"), 1.0),
                 qPrintable(r.sim.errorString()));
        QVERIFY(r.sim.setReplyDelay(300));
        r.openLog();
        int sent = 0;
        // Inside the status request's wait, once the request has reached the simulator and
        // before its held-back reply goes out.
        r.t.paced.settled = [&] {
            if (sent == 0 && !r.sim.commands().contains(Status))
                return;
            for (; sent < 14; ++sent)
                QVERIFY(r.sim.sendRaw(junk(sent)));
        };
        r.check();
        QCOMPARE(sent, 14);

        // The scan was taken and the banned name kicked.
        QCOMPARE(r.received(), (QStringList{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 1")}));
        QCOMPARE(r.t->server().PlayerCount, 2);
        QCOMPARE(r.t->stats().map, QStringLiteral("dm/mohdm1"));
        // None of it reached the box or the log; the log says once how much came.
        const QString box = r.t->output().text();
        const QString first = Latin1::fromBytes(junk(0).left(40));
        QVERIFY(!box.contains(first));
        QVERIFY(box.contains(QStringLiteral(">status\r\n")));
        QVERIFY(box.size() < 4000);
        r.t->serverLog().CloseServerLog();
        const QString log = r.t.readWorkFile(QStringLiteral("servlog.txt"));
        QVERIFY(!log.contains(first));
        QVERIFY(log.size() < 20000);
        // The system may drop a few when its buffer is full; what was taken in is counted.
        const QRegularExpressionMatch note =
            QRegularExpression(QStringLiteral("\r\nIgnored (\\d+) datagrams \\((\\d+) bytes\\) from the server's address "
                                              "that were no reply to status\r\n"))
                .match(log);
        QVERIFY2(note.hasMatch(), qPrintable(log));
        QVERIFY(note.captured(1).toInt() >= 1 && note.captured(1).toInt() <= 14);
        QCOMPARE(note.captured(2).toInt(), note.captured(1).toInt() * 8000);
        QCOMPARE(log.count(QStringLiteral("\r\nIgnored ")), 1);
        QVERIFY(log.contains(QStringLiteral("Kicked Cheater [")));
        const QString status = r.t.readWorkFile(QStringLiteral("status.txt"));
        QVERIFY2(!status.contains(QStringLiteral("last good scan: never")), qPrintable(status));
        QVERIFY(status.contains(QStringLiteral("health: answering\r\n")));
        QCOMPARE(r.trouble(), QString());
    }

    // Replies that have the reply's form yet hold no table, check after check: the server
    // answers, but no rule can run. Said once, wherever health is told, and in status.txt.
    void noUsablePlayerListIsReported()
    {
        CheaterBannedRun r;
        QVERIFY2(r.start(QStringLiteral("add Cheater num=1\n")), qPrintable(r.sim.errorString()));
        r.openLog();
        for (int check = 0; check < 4; ++check) {
            QVERIFY(r.sim.nextRaw(Prefix + "map: dm/mohdm1\n\x01\x02 not a table\n"));
            r.check();
            QCOMPARE(r.received(), QStringList{Status});
        }
        const QString said = QStringLiteral("Server answering, but no usable player list since 12:00:00 (3 checks in a "
                                            "row): no rule can run");
        QCOMPARE(r.t.printed.count(said), 1);
        QCOMPARE(r.outputCount(said), 1);
        QCOMPARE(logCount(r.t, QStringLiteral("[12:00:00]\r\n") + said), 1);
        QCOMPARE(r.t.view.serverHealth.count(QStringLiteral("Server: answering, but no usable player list since 12:00")), 1);
        QVERIFY(r.t.view.healthTrouble);
        const QString status = r.t.readWorkFile(QStringLiteral("status.txt"));
        QVERIFY2(status.contains(QStringLiteral("health: answering, but no usable player list\r\n")), qPrintable(status));

        // The next readable list ends it, and the banned name goes.
        r.check();
        QCOMPARE(r.received(), (QStringList{Status, kickedFor(QStringLiteral("Cheater"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 1")}));
        QCOMPARE(r.t.printed.count(QStringLiteral("Server answering with a usable player list again")), 1);
        QVERIFY(r.t.readWorkFile(QStringLiteral("status.txt")).contains(QStringLiteral("health: answering\r\n")));
    }
};

QTEST_GUILESS_MAIN(TestJunkFlood)
#include "tst_junkflood.moc"
