#include "SimRun.h"
#include "state/StatusFile.h"

#include <QFile>
#include <QTest>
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
        QCOMPARE(t->statusFile.text(), QStringLiteral("last check: never\r\nlast good scan: never\r\nhealth: unknown\r\n"
                                                      "health since: never\r\nmap: \r\nplayers: 0\r\n"
                                                      "players at most: 0\r\nkicks since start: 0\r\n"
                                                      "bans since start: 0\r\nversion: ")
                                           + Version + QStringLiteral("\r\n"));
        Stats &st = t->stats;
        st.map = QStringLiteral("obj/obj_team2");
        st.players = 9;
        t.clock.setTime(QTime(19, 20, 5));
        t->health.checkStarted();
        t->health.replyArrived(QStringLiteral("\xFF\xFF\xFF\xFF\x01print\n"));
        t->health.checkEnded();
        t->statusFile.checked(true);
        st.players = 4;
        st.pingkicks = 2;
        st.bankicks = 1;
        st.banadds = 1;
        t.clock.setTime(QTime(19, 20, 25));
        t->statusFile.checked(false);
        QVERIFY(t->statusFile.write());
        QCOMPARE(t.readWorkFile(QStringLiteral("status.txt")),
                 QStringLiteral("last check: 2026-12-18 19:20:25\r\nlast good scan: 2026-12-18 19:20:05\r\n"
                                "health: answering\r\nhealth since: 2026-12-18 19:20:05\r\nmap: obj/obj_team2\r\n"
                                "players: 4\r\nplayers at most: 9\r\nkicks since start: 3\r\nbans since start: 1\r\n"
                                "version: ")
                     + Version + QStringLiteral("\r\n"));
    }

    // A reader polling the file while checks run and the file is replaced thousands of times
    // finds it missing only before the first write, and otherwise always whole.
    void neverSeenHalfWritten()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Bob num=0\nadd Ann num=1\n")), qPrintable(c.sim.errorString()));
        c.t.clock.set(c.t.clock.now(), true);
        const QString path = c.t->statusFile.filePath();
        std::atomic<bool> stop = false;
        std::atomic<int> whole = 0;
        std::atomic<int> torn = 0;
        QByteArray example;
        std::thread reader([&] {
            while (!stop) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = file.readAll();
                if (bytes.startsWith("last check: ") && bytes.endsWith("version: " BRIMVALE_VERSION "\r\n")
                    && bytes.count('\n') == 10) {
                    ++whole;
                } else if (torn++ == 0) {
                    example = bytes;
                }
            }
        });
        for (int i = 0; i < 3; ++i) {
            c.check();
            for (int w = 0; w < 1000; ++w)
                c.t->statusFile.write();
        }
        stop = true;
        reader.join();
        QVERIFY2(torn == 0, example.constData());
        QVERIFY(whole > 0);
        QVERIFY(c.t.readWorkFile(QStringLiteral("status.txt")).contains(QStringLiteral("players: 2\r\n")));
        QVERIFY(!QFile::exists(c.t.workFile(QStringLiteral("ErrLog.txt"))));
    }
};

QTEST_GUILESS_MAIN(TestStatusFile)
#include "tst_statusfile.moc"
