#include "RosterFixture.h"
#include "TestEngine.h"

#include "log/History.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

constexpr int Players = 2000;
constexpr int AtATime = 64;
constexpr int ScansADay = 5;  // of the pairs; the samples come every 40 s in the last week
constexpr int KicksADay = 30;
constexpr int BansADay = 5;

QString nameOf(int player, int day)
{
    return QStringLiteral("Player") + QString::number(player) + (player % 10 == 0 && day % 2 ? QStringLiteral("_alt") : QString());
}

// Most play from one address; every fourth from an address that changes each month; fifty
// from one café.
QString addressOf(int player, int day)
{
    if (player < 50)
        return QStringLiteral("192.168.77.1");
    if (player % 4 == 0)
        return QStringLiteral("100.%1.%2.%3").arg(day / 30).arg(player / 250).arg(player % 250);
    return QStringLiteral("10.%1.%2.1").arg(player / 250).arg(player % 250);
}

qint64 sizeOf(const QString &path) { return QFileInfo(path).size(); }

} // namespace

// A year of a busy server, generated at once: the players database's size and what a check
// then costs. The figures are printed; the size is held to the README's.
class TestPlayersYear : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void busyYear()
    {
        TestEngine t(TestEngine::Time::Simulated);
        QRandomGenerator random(2026);
        const QDateTime start(QDate(2025, 12, 18), QTime(0, 0));
        QByteArray banned = "\r\n", bannedIPs = "\r\n";
        for (int day = 0; day < 365; ++day) {
            // A day's players: a few regulars and many who come now and then.
            for (int scan = 0; scan < ScansADay; ++scan) {
                t.clock.set(start.addDays(day).addSecs(3600 * (12 + 2 * scan)));
                QList<PlayerStore::Seen> seen;
                for (int i = 0; i < AtATime; ++i) {
                    const int player = int(std::min<quint32>(random.bounded(Players), random.bounded(Players)));
                    seen.append({nameOf(player, day), addressOf(player, day)});
                }
                QVERIFY(t->players().recordScan(seen, AtATime, 80));
            }
            for (int i = 0; i < KicksADay + BansADay; ++i) {
                const int player = int(random.bounded(Players));
                const bool ban = i >= KicksADay;
                t->players().recordAction({t.clock.now(), ban ? History::Ban : History::Kick, QStringLiteral("3"),
                                         nameOf(player, day), addressOf(player, day),
                                         ban ? QStringLiteral("banned name") : QStringLiteral("high ping")});
                // Half the bans by name alone, half by name and address.
                if (ban)
                    banned += nameOf(player, day).toLatin1() + "\r\n";
                if (ban && i % 2)
                    bannedIPs += addressOf(player, day).toLatin1() + "\r\n";
            }
        }
        // The last week as the chart reads it: a sample at every full scan, every 40 s.
        const QDateTime end = start.addDays(365);
        for (QDateTime at = end.addDays(-PlayerStore::SampleDays); at < end; at = at.addSecs(40)) {
            t.clock.set(at);
            QVERIFY(t->players().recordScan({}, AtATime, 80));
        }
        t.writeWorkFile(QStringLiteral("banned.txt"), banned);
        t.writeWorkFile(QStringLiteral("bannedIP.txt"), bannedIPs);
        t->lists().loadAll();

        // A check of 64 players: the scan recorded in one commit, then the alias look-ups.
        QList<PlayerRecord> roster;
        for (int i = 0; i < AtATime; ++i) {
            const int player = int(random.bounded(Players));
            roster.append(RosterFixture::player(t, QString::number(i), nameOf(player, 365), addressOf(player, 365)));
        }
        RosterFixture::setRoster(t, roster);
        constexpr int Checks = 200;
        QList<qint64> costs;
        for (int i = 0; i < Checks; ++i) {
            t.clock.advanceSecs(40);
            QElapsedTimer timer;
            timer.start();
            t->status().fullScanMerged();
            costs.append(timer.nsecsElapsed());
        }
        std::sort(costs.begin(), costs.end());
        const QString db = t.workFile(PlayerStore::FileName);
        const qint64 bytes = sizeOf(db) + sizeOf(db + QStringLiteral("-wal")) + sizeOf(db + QStringLiteral("-shm"));
        const int pairs = int(t->players().search(QStringLiteral("."), 1000000).size());
        qInfo("After a year: %d pairs, players.db %.1f MB, a check of 64 players %.2f ms (median of %d)", pairs,
              double(bytes) / (1024 * 1024), double(costs.at(Checks / 2)) / 1e6, Checks);
        QVERIFY2(bytes < 12 * 1024 * 1024, qPrintable(QString::number(bytes)));
        QVERIFY(pairs > Players);
        QCOMPARE(t.readWorkFile(QStringLiteral("ErrLog.txt")), QString());
    }
};

QTEST_GUILESS_MAIN(TestPlayersYear)
#include "tst_playersyear.moc"
