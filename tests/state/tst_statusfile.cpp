/*
 * Checks the status file: its exact text before and after checks, what a clean stop leaves in it,
 * and that a reader polling it meanwhile finds it whole. A check is played by hand as
 * checkStarted, replyArrived, checkEnded and then checked, whose argument says whether the scan
 * was good; write puts the text on disk. The last test runs the engine's own checks against a UDP
 * server in the same process while a second thread reads the file.
 */
#include "StatusText.h"
#include "TestEngine.h"
#include "core/Latin1.h"
#include "state/StatusFile.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>
#include <atomic>
#include <thread>

namespace {

const QString Version = QStringLiteral(BRIMVALE_VERSION);

} // namespace

class TestStatusFile : public QObject
{
    Q_OBJECT
private slots:
    void keyValueLines()
    {
        TestEngine t;
        QCOMPARE(t->statusFile().text(), QStringLiteral("last check: never\r\nlast good scan: never\r\nhealth: unknown\r\n"
                                                      "health since: never\r\nmap: \r\nplayers: 0\r\n"
                                                      "players at most: 0\r\nkicks since start: 0\r\n"
                                                      "bans since start: 0\r\nversion: ")
                                           + Version + QStringLiteral("\r\n"));
        Stats &st = t->stats();
        st.map = QStringLiteral("obj/obj_team2");
        st.players = 9;
        t.clock.setTime(QTime(19, 20, 5));
        t->health().checkStarted();
        t->health().replyArrived(QStringLiteral("\xFF\xFF\xFF\xFF\x01print\n"));
        t->health().checkEnded();
        t->statusFile().checked(true);
        // The peak of 9 must have been noted by now, so this fall to 4 leaves "players at most"
        // alone. The kicks add up as 2 + 1 = 3, and banadds gives the 1 ban.
        st.players = 4;
        st.pingkicks = 2;
        st.bankicks = 1;
        st.banadds = 1;
        t.clock.setTime(QTime(19, 20, 25));
        // A check without a good scan moves the last check to 19:20:25 and leaves the last good
        // scan at 19:20:05.
        t->statusFile().checked(false);
        QVERIFY(t->statusFile().write());
        QCOMPARE(t.readWorkFile(QStringLiteral("status.txt")),
                 QStringLiteral("last check: 2026-12-18 19:20:25\r\nlast good scan: 2026-12-18 19:20:05\r\n"
                                "health: answering\r\nhealth since: 2026-12-18 19:20:05\r\nmap: obj/obj_team2\r\n"
                                "players: 4\r\nplayers at most: 9\r\nkicks since start: 3\r\nbans since start: 1\r\n"
                                "version: ")
                     + Version + QStringLiteral("\r\n"));
    }

    // Stopped cleanly (Stop, or Brimvale closing while it ran), the file says so, with the time,
    // so a reader tells a stopped Brimvale from a live one; the next check says the health again.
    void cleanStopSaysStopped_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::newRow("Stop") << false;
        QTest::newRow("closing while running") << true;
    }
    void cleanStopSaysStopped()
    {
        QFETCH(bool, closing);
        TestEngine t(TestEngine::Time::Simulated);
        t.clock.setTime(QTime(19, 20, 5));
        t->health().checkStarted();
        t->health().replyArrived(QStringLiteral("\xFF\xFF\xFF\xFF\x01print\n"));
        t->health().checkEnded();
        t->statusFile().checked(true);
        QVERIFY(t->statusFile().write());
        // cmdStart_Click works as Stop while the engine runs, so running is set first.
        t->operation().setRunning(true);
        t.clock.setTime(QTime(19, 30, 0));
        if (closing)
            t->shutdown().Form_Unload();
        else
            t->operation().cmdStart_Click();
        QVERIFY(!t->operation().running());
        // Read without another call to write, so the stop itself must have put this text on disk.
        const QString stopped = t.readWorkFile(QStringLiteral("status.txt"));
        QVERIFY2(stopped.startsWith(QStringLiteral("last check: 2026-12-18 19:20:05\r\nlast good scan: 2026-12-18 19:20:05\r\n"
                                                   "health: stopped\r\nhealth since: 2026-12-18 19:30:00\r\n")),
                 qPrintable(stopped));
        // The health kept its own state and time through the stop: the clock says 19:30, yet the
        // answering state is again dated 19:20:05.
        t->statusFile().checked(true);
        QVERIFY(t->statusFile().text().contains(QStringLiteral("\r\nhealth: answering\r\nhealth since: 2026-12-18 19:20:05\r\n")));
    }

    // A reader polling the file while checks run and the file is replaced thousands of times
    // finds it missing only before the first write, and otherwise always whole. The checks take
    // no real time: their waits are simulated, and a server on loopback answers each status
    // with two players inside the wait that follows it.
    void neverSeenHalfWritten()
    {
        TestEngine t(TestEngine::Time::Simulated);
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress::LocalHost, 0));
        const QByteArray table = Latin1::toBytes(StatusText::statusReply(
            QStringLiteral("dm/mohdm1"), {StatusText::fullRow(0, QStringLiteral("Bob"), QStringLiteral("10.0.0.1:12203")),
                                          StatusText::fullRow(1, QStringLiteral("Ann"), QStringLiteral("10.0.0.2:12203"))}));
        QObject::connect(&server, &QUdpSocket::readyRead, [&] {
            while (server.hasPendingDatagrams()) {
                const QNetworkDatagram d = server.receiveDatagram();
                if (!d.data().endsWith(" status"))
                    continue;
                // d is copied because it ends with this loop turn, before the delayed answer runs;
                // server and table live as long as the test. The 0.01 falls inside the
                // CommandDelay of 0.05 set below.
                t.waits.after(0.01, [&server, &table, d] {
                    server.writeDatagram(QByteArray("\xFF\xFF\xFF\xFF\x01print\n") + table, d.senderAddress(),
                                         quint16(d.senderPort()));
                });
            }
        });
        Settings &s = t->settings();
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.localPort();
        t->transport().setServerPort(QString::number(server.localPort()));
        s.Pwd = QStringLiteral("pw");
        s.CommandDelay = 0.05;
        s.KickBanned = false;
        s.KickPing = false;
        s.KickImpersonators = false;
        s.StatusInterval = 1;
        QVERIFY(t->transport().bind(0));

        // Fetched before the thread starts, so the reader does not touch the engine.
        const QString path = t->statusFile().filePath();
        std::atomic<bool> stop = false;
        std::atomic<int> whole = 0;
        std::atomic<int> torn = 0;
        // Not atomic: the reader alone writes it, and it is looked at after join.
        QByteArray example;
        std::thread reader([&] {
            while (!stop) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = file.readAll();
                // Ten line ends are the ten lines of the text, so a gap in the middle shows as
                // well as a missing start or end.
                if (bytes.startsWith("last check: ") && bytes.endsWith("version: " BRIMVALE_VERSION "\r\n")
                    && bytes.count('\n') == 10) {
                    ++whole;
                } else if (torn++ == 0) {
                    example = bytes;
                }
            }
        });
        for (int i = 0; i < 3; ++i) {
            t->check().timKickcheck_Timer();
            for (int w = 0; w < 1000; ++w)
                t->statusFile().write();
        }
        stop = true;
        // Joined before the next QVERIFY, since a failing one returns at once and a std::thread
        // destroyed unjoined ends the program. For the same reason no QVERIFY may stand between
        // the start of the reader and here.
        reader.join();
        QVERIFY2(torn == 0, example.constData());
        // Without a single whole read the test would have proved nothing.
        QVERIFY(whole > 0);
        // The count of 2 shows that the server's answers were read and merged.
        QVERIFY(t.readWorkFile(QStringLiteral("status.txt")).contains(QStringLiteral("players: 2\r\n")));
        QVERIFY(!QFile::exists(t.workFile(QStringLiteral("ErrLog.txt"))));
    }
};

QTEST_GUILESS_MAIN(TestStatusFile)
#include "tst_statusfile.moc"
