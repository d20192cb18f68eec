#include "SimRun.h"
#include "log/LogRotation.h"

#include <QLocale>
#include <QSaveFile>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

const QString Sep(52, u'-');
const QString Reloaded = QStringLiteral("banned.txt changed on disk: list reloaded.");

// Every entry of servlog.txt and its rotated files, oldest first, without the frames (header
// and summary) each file carries.
QStringList entriesAcrossFiles(TestEngine &t, int *files)
{
    const QString log = t.workFile(QStringLiteral("servlog.txt"));
    int n = 1;
    while (QFile::exists(LogRotation::numbered(log, n)))
        ++n;
    *files = n;
    QStringList entries;
    for (int i = n - 1; i >= 0; --i) {
        const QString text = t.readWorkFile(i == 0 ? QStringLiteral("servlog.txt") : QStringLiteral("servlog.%1.txt").arg(i));
        for (const QString &chunk : text.split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts))
            if (!chunk.startsWith(Sep))
                entries << chunk;
    }
    return entries;
}

// Twelve checks of 20 s: players join, lag and leave, a banned name comes and is kicked.
void scriptedRun(CheaterBannedRun &r)
{
    for (int check = 0; check < 12; ++check) {
        r.t.clock.advanceSecs(20);
        if (check % 3 == 0)
            r.sim.addPlayer(QStringLiteral("Joiner%1").arg(check), 40 + check);
        if (check == 5)
            r.sim.addPlayer(QStringLiteral("Cheater"), 70);
        if (check == 8)
            r.sim.removePlayer(QStringLiteral("Joiner3"));
        r.check();
    }
}

// What one logged scripted run left: the entries across its log files, or what went wrong.
struct LoggedRun
{
    QString trouble;
    QStringList entries;
    int files = 0;
};

// The scripted run with the server log rotated past maxKiB (0: never).
LoggedRun loggedScriptedRun(int maxKiB)
{
    LoggedRun run;
    CheaterBannedRun r;
    if (!r.start(QStringLiteral("add Regular ping=50\n"))) {
        run.trouble = QStringLiteral("simulator: ") + r.sim.errorString();
        return run;
    }
    r.t->settings().LogMaxKiB = maxKiB;
    r.t->settings().LogKeep = 1000;
    r.openLog();
    scriptedRun(r);
    run.trouble = r.trouble();
    run.entries = entriesAcrossFiles(r.t, &run.files);
    return run;
}

// A reply ending in a line break leaves that break at the start of the next chunk.
int count(const QStringList &entries, const QString &entry)
{
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const QString &chunk) {
        return chunk == entry || chunk == QStringLiteral("\r\n") + entry;
    }));
}

} // namespace

// What months of unattended running need: a log that rotates without losing a line, and list
// files an admin edits by hand while Brimvale runs.
class TestLongRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // The same scripted run twice, the second with a 1 KiB limit: across the rotated files it
    // logged exactly what the unrotated log holds, entry for entry, in order. The two runs have
    // an engine and a simulator each and wait in real time, so they run side by side, the
    // rotated one on a thread of its own (its engine lives and ends there).
    void rotationOverAScriptedRunLosesNothing()
    {
        LoggedRun rotated;
        const std::unique_ptr<QThread> worker(QThread::create([&rotated] { rotated = loggedScriptedRun(1); }));
        worker->start();
        const LoggedRun reference = loggedScriptedRun(0);
        worker->wait();

        QCOMPARE(reference.trouble, QString());
        QCOMPARE(reference.files, 1);
        // Twelve checks, each stamped with its own time, and one kick.
        for (int check = 0; check < 12; ++check) {
            const QString time = QTime(12, 0, 20).addSecs(check * 20).toString(QStringLiteral("HH:mm:ss"));
            QCOMPARE(count(reference.entries, u'[' + time + QStringLiteral("]\r\nRunning a TK check.")), 1);
        }
        QCOMPARE(count(reference.entries, QStringLiteral("kickBannedPlayers: 1 players kicked.")), 1);

        QCOMPARE(rotated.trouble, QString());
        QVERIFY2(rotated.files >= 5, qPrintable(QString::number(rotated.files)));
        QCOMPARE(rotated.entries, reference.entries);
    }

    // A hand edit of banned.txt, however it is written, is read at the next check with one
    // server-log line, and the new name is kicked in that check; a removed file keeps the list.
    void handEditOfBannedNamesTakesEffectAtNextCheck_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("kicked");
        QTest::addRow("appended by a script") << "append" << true;
        QTest::addRow("saved by an editor through a new file") << "replace" << true;
        QTest::addRow("rewritten in place, same size") << "rewrite" << true;
        QTest::addRow("removed") << "remove" << false;
    }
    void handEditOfBannedNamesTakesEffectAtNextCheck()
    {
        QFETCH(QString, edit);
        QFETCH(bool, kicked);
        CheaterBannedRun r;
        QVERIFY2(r.start(QStringLiteral("add Newbie num=3 ip=10.0.0.7\n")), qPrintable(r.sim.errorString()));
        r.openLog();
        r.check();
        QCOMPARE(r.received(), QStringList{QStringLiteral("status")});

        const QString path = r.t.workFile(QStringLiteral("banned.txt"));
        if (edit == u"append") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write("\nNewbie\n");
        } else if (edit == u"replace") {
            QSaveFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Cheater\nNewbie\n");
            QVERIFY(file.commit());
        } else if (edit == u"rewrite") {
            QCOMPARE(QFileInfo(path).size(), 9); // "\r\nCheater"
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write("Newbie\r\n ");
        } else {
            QVERIFY(QFile::remove(path));
        }

        // The check that finds the change leaves it; the next, finding it just so, reads it.
        r.check();
        QCOMPARE(r.received(), QStringList{QStringLiteral("status")});
        QCOMPARE(logCount(r.t, Reloaded), 0);
        r.check();
        const QStringList sent = r.received();
        QCOMPARE(sent.contains(QStringLiteral("clientkick 3")), kicked);
        QCOMPARE(logCount(r.t, Reloaded), kicked ? 1 : 0);
        if (kicked)
            QCOMPARE(sent, (QStringList{QStringLiteral("status"), kickedFor(QStringLiteral("Newbie"), QStringLiteral("banned name")),
                                        QStringLiteral("clientkick 3")}));
        else
            QCOMPARE(r.t->lists().BannedNames, QStringList{QStringLiteral("Cheater")});
        // Read once: the next check finds nothing new.
        r.check();
        QCOMPARE(logCount(r.t, Reloaded), kicked ? 1 : 0);
        QCOMPARE(r.trouble(), QString());
    }

    // A file that is still changing while the check looks at it is not read into the list: it is
    // read once it has held still from one check to the next.
    void fileBeingWrittenWaitsForTheNextCheck()
    {
        CheaterBannedRun r;
        QVERIFY2(r.start(QStringLiteral("add Newbie num=3 ip=10.0.0.7\nadd Newb num=4 ip=10.0.0.8\n")),
                 qPrintable(r.sim.errorString()));
        r.openLog();
        QFile file(r.t.workFile(QStringLiteral("banned.txt")));
        QVERIFY(file.open(QIODevice::Append | QIODevice::Unbuffered));
        file.write("\r\nNewb");
        // The rest of the line lands while the check waits for the server's reply.
        QTimer::singleShot(0, [&] { file.write("ie"); });
        r.check();
        QCOMPARE(r.received(), QStringList{QStringLiteral("status")});
        QCOMPARE(logCount(r.t, Reloaded), 0);
        QCOMPARE(r.t->lists().BannedNames, QStringList{QStringLiteral("Cheater")});
        r.check();
        QCOMPARE(r.received(), QStringList{QStringLiteral("status")});
        QCOMPARE(logCount(r.t, Reloaded), 0);

        r.check();
        QCOMPARE(r.received(), (QStringList{QStringLiteral("status"), kickedFor(QStringLiteral("Newbie"), QStringLiteral("banned name")),
                                            QStringLiteral("clientkick 3")}));
        QCOMPARE(logCount(r.t, Reloaded), 1);
        QCOMPARE(r.t->lists().BannedNames, (QStringList{QStringLiteral("Cheater"), QStringLiteral("Newbie")}));
    }
};

QTEST_GUILESS_MAIN(TestLongRun)
#include "tst_longrun.moc"
