#include "Files.h"
#include "KickReplies.h"
#include "FileSizeLimit.h"
#include "TeamKiller.h"
#include "TestEngine.h"

#include "core/Latin1.h"
#include "lists/ListFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Files::readBytes;
using Files::writeBytes;

const QString Crlf = QStringLiteral("\r\n");
// The commands waiting in the queue.
QStringList queued(TestEngine &t)
{
    QStringList cmds;
    for (int i = 0; i < t->queue().pending(); ++i)
        cmds << t->queue().entry(i).Cmd;
    return cmds;
}

// A ban list of exactly this many bytes, as the system writes them: each entry after CR LF.
QByteArray banList(qsizetype size)
{
    QByteArray list;
    for (int i = 0; list.size() < size; ++i)
        list += "\r\nPlayer" + QByteArray::number(i);
    list.truncate(size);
    return list;
}

// A small memory file system that is full but for the slack at the end of each file's last
// page; removed again at the end.
class FullTmpfs
{
public:
    bool mount()
    {
        if (!m_dir.isValid())
            return false;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=64k"), QStringLiteral("tmpfs"), m_dir.path()});
        m_mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        return m_mounted;
    }
    // Takes every free page.
    void fill()
    {
        QFile filler(m_dir.filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
    }
    ~FullTmpfs()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
    }
    QString path() const { return m_dir.path() + u'/'; }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// The file as it was, or as it was followed by whole entries: never an entry cut short.
bool oldOrWhole(const QByteArray &now, const QByteArray &old, const QStringList &entries)
{
    if (!now.startsWith(old))
        return false;
    QByteArray rest = now.mid(old.size());
    for (const QString &entry : entries) {
        const QByteArray piece = "\r\n" + Latin1::toBytes(entry);
        if (rest.startsWith(piece))
            rest = rest.mid(piece.size());
    }
    return rest.isEmpty();
}

} // namespace

// The list files when the file system fails under them. A ban that cannot be written leaves the
// kick to go out, is told once and kept for the next check, and no ban list is left holding half
// an entry.
class TestFileFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // A team killer is kicked and banned by name and address while the files fail: the kick is
    // queued, the process goes on, the failure is told once (error log, standard error), the
    // ban stays on the lists in memory and is written once the disk takes it.
    void banMeetsAFileFault_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("recorded");
        // Even root cannot read or append to a directory.
        QTest::addRow("a directory in the place of banned.txt") << QStringLiteral("directory") << true;
        // The record would go into the same directory.
        QTest::addRow("the working directory removed") << QStringLiteral("removed") << false;
        // The record needs a page of its own, which is not there.
        QTest::addRow("the disk full (tmpfs)") << QStringLiteral("tmpfs") << false;
        QTest::addRow("the disk full (file size limit)") << QStringLiteral("limit") << true;
    }
    void banMeetsAFileFault()
    {
        QFETCH(QString, fault);
        QFETCH(bool, recorded);
        TestEngine t;
        FullTmpfs tmpfs;
        if (fault == QStringLiteral("tmpfs")) {
            if (!tmpfs.mount())
                QSKIP("a tmpfs cannot be mounted here (it needs root); the file size limit stands in");
            t->settings().FileLoc = tmpfs.path();
        }
        const QString loc = t->settings().FileLoc;
        // 4090 bytes: the last page of the file has room for six more, not for a whole entry.
        const QByteArray names = banList(4090);
        const QByteArray addresses("\r\n10.0.0.1");
        QVERIFY(writeBytes(loc + "banned.txt", names));
        QVERIFY(writeBytes(loc + "bannedIP.txt", addresses));
        t->lists().loadAll();
        QCOMPARE(t->lists().BannedNames.size(), names.count("\r\n"));

        Settings &s = t->settings();
        s.Ban = true;
        s.BanFor = 10;
        s.BanType = 3;
        seatTeamKiller(t);

        std::unique_ptr<FileSizeLimit> limit;
        if (fault == QStringLiteral("directory")) {
            QVERIFY(QFile::remove(loc + "banned.txt"));
            QVERIFY(QDir().mkdir(loc + "banned.txt"));
        } else if (fault == QStringLiteral("removed")) {
            QVERIFY(QDir(loc).removeRecursively());
        } else if (fault == QStringLiteral("tmpfs")) {
            tmpfs.fill();
        } else {
            limit = std::make_unique<FileSizeLimit>(4096);
            QVERIFY(limit->active());
        }
        QVERIFY(t->kicks().kickPlayer(1, KickReason::TeamKills));
        answerKicks(t);
        QVERIFY(t->bans().hasPending());
        // A second check meets the same fault: nothing more is told.
        t->kicks().newCheck();
        limit.reset();

        QVERIFY(t.endedWith.isEmpty());
        QVERIFY(t.dialogs.messages.isEmpty());
        QVERIFY(queued(t).contains(QStringLiteral("clientkick 4")));
        QVERIFY(t->lists().BannedNames.contains(QStringLiteral("Cheater")));
        const QStringList told = t.printed.filter(QStringLiteral("Error appending Cheater to banned.txt: "));
        QCOMPARE(told.size(), 1);
        const QString errLog = t.readWorkFile(QStringLiteral("ErrLog.txt"));
        if (recorded) {
            QVERIFY2(errLog.startsWith(u'"'), qPrintable(errLog));
            QVERIFY2(errLog.contains(QStringLiteral("\tCalling Function: Ban\r\n\tLast DLL: ")), qPrintable(errLog));
            QVERIFY2(errLog.contains(QStringLiteral("\tAppMsg: Error appending Cheater to banned.txt\"\r\n")), qPrintable(errLog));
            QCOMPARE(errLog.count(QStringLiteral("AppMsg: Error appending Cheater to banned.txt")), 1);
        } else {
            QCOMPARE(errLog, QString());
        }
        if (fault == QStringLiteral("limit")) {
            // The disk takes it again: the next check writes the bans kept.
            t->kicks().newCheck();
            QVERIFY(!t->bans().hasPending());
            QVERIFY(readBytes(loc + "banned.txt").endsWith("\r\nCheater"));
            QVERIFY(readBytes(loc + "bannedIP.txt").endsWith("\r\n10.6.6.6"));
        }

        if (fault == QStringLiteral("removed")) {
            // Nothing brings the directory back behind the administrator's back.
            QVERIFY(!QFileInfo::exists(loc));
            return;
        }
        const QByteArray namesNow = readBytes(loc + "banned.txt");
        const QByteArray addressesNow = readBytes(loc + "bannedIP.txt");
        if (fault != QStringLiteral("directory"))
            QVERIFY2(oldOrWhole(namesNow, names, {QStringLiteral("Cheater")}), namesNow.right(20).toPercentEncoding().constData());
        QVERIFY2(oldOrWhole(addressesNow, addresses, {QStringLiteral("10.6.6.6")}), addressesNow.toPercentEncoding().constData());
    }

    // A save killed at any moment leaves the old list or the new one, whole.
    void interruptedSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("banned.txt"));
        const QByteArray old = banList(2 * 1024 * 1024);
        QByteArray fresh = old;
        fresh.replace("Player", "Gamer!");
        fresh += "\r\nCheater";
        QVERIFY(writeBytes(path, old));
        int killedEarly = 0;
        for (int round = 0; round < 40; ++round) {
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                // The child saves and ends; nothing of the test runs on in it.
                _exit(ListFiles::replaceFile(path, fresh) ? 0 : 1);
            }
            QThread::usleep(QRandomGenerator::global()->bounded(6000));
            kill(child, SIGKILL);
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            if (WIFSIGNALED(status))
                ++killedEarly;
            const QByteArray now = readBytes(path);
            QVERIFY2(now == old || now == fresh, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
            QVERIFY(writeBytes(path, old));
        }
        // The kills must have caught saves in flight, or this proved nothing.
        QVERIFY2(killedEarly > 0, "every save finished before its kill");
    }
};

QTEST_GUILESS_MAIN(TestFileFaults)
#include "tst_filefaults.moc"
