#include "SimServer.h"
#include "FileSizeLimit.h"
#include "TestEngine.h"

#include "core/Latin1.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace {

const QByteArray Prefix("\xFF\xFF\xFF\xFF\x01print\n", 11);

// Console text of whole lines of 71 characters, LF-terminated, of at least size bytes; line
// numbers make every line its own.
QByteArray consoleLines(const QByteArray &word, qsizetype size)
{
    QByteArray text;
    for (int i = 0; text.size() < size; ++i)
        text += word + ' ' + QByteArray::number(i).rightJustified(5, '0') + QByteArray(65 - word.size(), 'x') + '\n';
    return text;
}

qint64 logSize(const TestEngine &t) { return QFileInfo(t.workFile(QStringLiteral("servlog.txt"))).size(); }

// What this process writes to its standard error while it lives.
class CapturedError
{
public:
    CapturedError()
    {
        std::fflush(stderr);
        if (m_file.open()) {
            m_saved = dup(STDERR_FILENO);
            dup2(m_file.handle(), STDERR_FILENO);
        }
    }
    ~CapturedError() { restore(); }
    QString restore()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

// The verbose server log against a server that answers with more than any honest one would,
// and on a disk that fills up.
class TestServerLogSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Every reply datagram of 64 KiB costs the log at most ReplyBound characters and a note
    // of what was left out; a full datagram of an honest server is logged whole.
    void replyStreamKeepsTheLogBounded()
    {
        SimServer sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        TestEngine t;
        QVERIFY(connectToSim(t, sim, 0.05));
        t->settings().SaveLog = true;
        t->settings().LogBrief = false;
        t->serverLog().OpenServerLog();

        const QByteArray honest = consoleLines("line", 7900);
        QVERIFY(sim.nextPrint(Latin1::fromBytes(honest)));
        QVERIFY(t->queue().AddSrvCmd(QStringLiteral("serverinfo"), true, true, true));
        QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        QVERIFY(log.contains(Latin1::fromBytes(honest).replace(u'\n', QStringLiteral("\r\n"))));
        QVERIFY(!log.contains(QStringLiteral("not logged")));

        // 65000 bytes of console text in each datagram, near the most one can carry.
        const QByteArray huge = consoleLines("flood", 65000 - Prefix.size()).left(65000 - Prefix.size());
        const qsizetype loggedSize = huge.size() + huge.count('\n'); // LF is logged as CR LF
        for (int round = 0; round < 3; ++round) {
            const qint64 before = logSize(t);
            QVERIFY(sim.nextRaw(Prefix + huge));
            QVERIFY(t->queue().AddSrvCmd(QStringLiteral("status"), true, true, true));
            const qint64 grown = logSize(t) - before;
            // The echo of the command, the clipped reply, the note.
            QVERIFY2(grown > ServerLog::ReplyBound && grown < ServerLog::ReplyBound + 200,
                     qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(grown)));
        }
        QVERIFY(t.endedWith.isEmpty());
        log = t.readWorkFile(QStringLiteral("servlog.txt"));
        const QString first = Latin1::fromBytes(huge.left(huge.indexOf('\n')));
        QCOMPARE(log.count(first + QStringLiteral("\r\n")), 3);
        QVERIFY(!log.contains(QStringLiteral("flood 00800")));
        const QRegularExpression note(QStringLiteral("\r\n\\[\\.\\.\\. (\\d+) more bytes of this reply not logged\\]\r\n\r\n"));
        QCOMPARE(log.count(note), 3);
        const qsizetype kept = log.indexOf(note) - log.indexOf(first);
        QCOMPARE(kept + note.match(log).captured(1).toLongLong(), loggedSize);
        QVERIFY(kept <= ServerLog::ReplyBound);
    }

    // A disk that fills up stops the log, once, with one record and one line on standard
    // error; the checks go on kicking, and the next open of the log writes again.
    void failingLogStopsOnlyTheLog()
    {
        SimServer sim;
        QVERIFY2(sim.start(QStringLiteral("map dm/mohdm1\nadd Bob num=0\n")), qPrintable(sim.errorString()));
        TestEngine t;
        QVERIFY(connectToSim(t, sim, 0.05));
        Settings &s = t->settings();
        s.SaveLog = true;
        s.LogBrief = false;
        s.KickBanned = true;
        s.KickPing = false;
        s.KickImpersonators = false;
        s.StatusInterval = 1;
        t.writeWorkFile(QStringLiteral("banned.txt"), "\r\nCheater");
        t->lists().loadAll();
        t->serverLog().OpenServerLog();
        // Written now so that its record fits below the limit.
        t.writeWorkFile(QStringLiteral("ErrLog.txt"), "");
        // As at start, before anything fails.
        QVERIFY(t->players().open());

        CapturedError captured;
        qint64 stoppedAt = 0;
        {
            FileSizeLimit limit(logSize(t) + 100);
            QVERIFY(limit.active());
            t->check().timKickcheck_Timer(); // the status reply no longer fits
            QVERIFY(!t->serverLog().bLogOpen);
            stoppedAt = logSize(t);
            QVERIFY(sim.addPlayer(QStringLiteral("Cheater"), 50) >= 0);
            t->check().timKickcheck_Timer();
        }
        const QString printed = captured.restore();

        QVERIFY(t.endedWith.isEmpty());
        QVERIFY(t.dialogs.messages.isEmpty());
        QVERIFY2(sim.commands().contains(QStringLiteral("clientkick 1")), qPrintable(sim.commands().join(u'|')));
        QCOMPARE(logSize(t), stoppedAt);
        const QString errLog = t.readWorkFile(QStringLiteral("ErrLog.txt"));
        QCOMPARE(errLog.count(QStringLiteral("\tAppMsg: Error writing out to server log\"\r\n")), 1);
        // players.db cannot grow under the limit either, and says so in a record of its own.
        QVERIFY(errLog.startsWith(QStringLiteral("\"[")));
        QCOMPARE(errLog.count(QStringLiteral("\tSource: ServerLog\r\n")), 1);
        QCOMPARE(printed.count(u'\n'), 1);
        QVERIFY2(printed.startsWith(QStringLiteral("Brimvale: Error writing out to server log: ")), qPrintable(printed));

        t->serverLog().OpenServerLog();
        QVERIFY(t->serverLog().bLogOpen);
        t->check().timKickcheck_Timer();
        t->serverLog().CloseServerLog();
        const QString log = t.readWorkFile(QStringLiteral("servlog.txt"));
        QCOMPARE(log.count(QStringLiteral("Logging Started on ")), 2);
        QVERIFY(log.mid(log.lastIndexOf(QStringLiteral("Logging Started on "))).contains(QStringLiteral("Running a TK check.")));
        QVERIFY(t.endedWith.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServerLogSim)
#include "tst_serverlog_sim.moc"
