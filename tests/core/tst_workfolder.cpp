/*
 * Exercises the WorkFolder functions against real files, links and folders in temporary
 * directories that vanish when each test ends. One test plants symbolic links and checks both the
 * refusal and the untouched target, one follows a plain file through creation, appending and
 * reading, and a table-driven one sets folder modes and owners and compares the refusal text. The
 * tests share no state, but each changes its own files step by step, so the statements inside a
 * test depend on their order.
 */
#include "Files.h"
#include "core/WorkFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type bits and keeps the permission, set-id and sticky bits; -1 means the path could not be
// examined and equals no real mode.
int mode(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A working folder and, outside it, a file of the administrator's that a link points at.
struct Planted
{
    QTemporaryDir work;
    QTemporaryDir elsewhere;
    QString target() const { return elsewhere.filePath(QStringLiteral("private.txt")); }
    QString link(const QString &name) const { return work.filePath(name); }
    bool plant(const QString &name, bool dangling = false)
    {
        // A dangling link skips this step, so its target's name stays free and a later check can
        // tell whether anything created it.
        if (!dangling) {
            QFile file(target());
            if (!file.open(QIODevice::WriteOnly) || file.write("the admin's own text\n") < 0)
                return false;
        }
        return QFile::link(target(), link(name));
    }
};

} // namespace

class TestWorkFolder : public QObject
{
    Q_OBJECT
private slots:
    // Every way in refuses a link in place of a working file, and leaves its target as it was.
    void plantedLinkIsNeverFollowed()
    {
        Planted p;
        QVERIFY(p.plant(QStringLiteral("servlog.txt")));
        QFile file;
        QString error;
        QVERIFY(!WorkFolder::openForRead(file, p.link(QStringLiteral("servlog.txt")), &error));
        QVERIFY2(error.contains(QStringLiteral("symbolic link")), qPrintable(error));
        QVERIFY(!file.isOpen());
        QVERIFY(!WorkFolder::openForAppend(file, p.link(QStringLiteral("servlog.txt")), &error));
        QVERIFY2(error.contains(QStringLiteral("symbolic link")), qPrintable(error));
        QVERIFY(!WorkFolder::mayReplace(p.link(QStringLiteral("servlog.txt")), &error));
        QVERIFY2(error.contains(QStringLiteral("symbolic link")), qPrintable(error));
        // Read back only after all three refusals, so a write through the link by any of them
        // would show here.
        QCOMPARE(Files::readBytes(p.target(), "(unreadable)"), QByteArray("the admin's own text\n"));

        // A link to a file that is not there yet: appending must not create it.
        Planted dangling;
        // Opening for append normally creates a missing file, and through a link that would be the
        // link's target.
        QVERIFY(dangling.plant(QStringLiteral("banned.txt"), true));
        QVERIFY(!WorkFolder::openForAppend(file, dangling.link(QStringLiteral("banned.txt"))));
        QVERIFY(!QFile::exists(dangling.target()));
        QVERIFY(!WorkFolder::mayReplace(dangling.link(QStringLiteral("banned.txt"))));
    }

    // Plain files are read and appended to as before; a new one is the user's alone whatever
    // the umask, and an existing one keeps its mode.
    void plainFilesAndTheModeOfNewOnes()
    {
        QTemporaryDir work;
        const QString path = work.filePath(QStringLiteral("ReasonBanned.txt"));
        // With the umask at 0 the mode asked for at creation reaches the disk unchanged, so a
        // request for 0666 would show as 0666 below. The old umask is put back before the first
        // QVERIFY, since a failing QVERIFY returns at once and would leave 0 in force for later
        // tests.
        const mode_t saved = ::umask(0);
        QFile file;
        const bool created = WorkFolder::openForAppend(file, path);
        ::umask(saved);
        QVERIFY(created);
        QCOMPARE(file.write("\r\nfirst"), qint64(7));
        file.close();
        QCOMPARE(mode(path), 0600);
        QVERIFY(WorkFolder::mayReplace(path));
        // A path with nothing at it may be replaced too.
        QVERIFY(WorkFolder::mayReplace(work.filePath(QStringLiteral("missing.txt"))));

        // These flags add up to 0640, which differs from the 0600 of a new file, so the later
        // comparison shows whether appending resets the mode.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(WorkFolder::openForAppend(file, path));
        // Seven bytes right after opening means the first text was not truncated.
        QCOMPARE(file.size(), qint64(7));
        QCOMPARE(file.write("\r\nsecond"), qint64(8));
        file.close();
        QCOMPARE(mode(path), 0640);
        QVERIFY(WorkFolder::openForRead(file, path));
        QCOMPARE(file.readAll(), QByteArray("\r\nfirst\r\nsecond"));

        QString error;
        QVERIFY(!WorkFolder::openForRead(file, work.filePath(QStringLiteral("missing.txt")), &error));
        QVERIFY(error.contains(QStringLiteral("missing.txt")));
        QVERIFY(!WorkFolder::mayReplace(work.path(), &error));
        QVERIFY2(error.contains(QStringLiteral("not a plain file")), qPrintable(error));
    }

    void sharedOrForeignFolderIsRefused_data()
    {
        // Qt Test runs this slot before the one of the same name without _data, then runs that one
        // once per row. An empty refusal means the folder must be accepted.
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<QString>("refusal");
        QTest::addRow("private") << 0700 << false << QString();
        QTest::addRow("readable by all") << 0755 << false << QString();
        QTest::addRow("group may write") << 0770 << false << QStringLiteral("can be written by other users");
        QTest::addRow("others may write") << 0703 << false << QStringLiteral("can be written by other users");
        QTest::addRow("sticky, like /tmp") << 01777 << false << QStringLiteral("can be written by other users");
        QTest::addRow("another user's") << 0755 << true << QStringLiteral("belongs to another user");
    }
    void sharedOrForeignFolderIsRefused()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, foreign);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QString folder = dir.path() + u'/';
        // chmod ignores the umask, so the folder gets exactly the row's mode.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        if (foreign) {
            // Root hands the folder to nobody; anyone else finds the root directory foreign.
            if (::geteuid() == 0)
                QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
            else
                folder = QStringLiteral("/");
        }
        const QString said = WorkFolder::refusal(folder);
        if (refusal.isEmpty()) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
        } else {
            QVERIFY2(said.contains(refusal), qPrintable(said));
            QVERIFY(said.contains(folder));
        }
        // A folder that does not exist yet is no reason to refuse, whatever its parent's mode or
        // owner.
        QVERIFY(WorkFolder::refusal(dir.path() + QStringLiteral("/not-made-yet/")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWorkFolder)
#include "tst_workfolder.moc"
