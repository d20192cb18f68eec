#include "Files.h"
#include "KickReplies.h"
#include "TeamKiller.h"
#include "TestEngine.h"

#include "core/Fault.h"
#include "lists/ListFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

using Files::readBytes;

const QByteArray Private("the admin's own file, not Brimvale's\n");

// A session that touches every working file: the lists loaded, the log open, a team killer
// banned by name and address for a day, a fault recorded.
void session(TestEngine &t)
{
    Settings &s = t->settings();
    s.SaveLog = true;
    s.Ban = true;
    s.BanFor = 10;
    s.BanType = 3;
    s.BanDuration = 1;
    t->lists().loadAll();
    t->serverLog().OpenServerLog();
    t->serverLog().WriteServerLog(QStringLiteral("Running a TK check."), true);
    seatTeamKiller(t);
    t->kicks().kickPlayer(1, KickReason::TeamKills);
    answerKicks(t);
    QString statusError;
    t->statusFile().write(&statusError);
    if (!statusError.isEmpty())
        t->output().append(statusError);
    t->errors().LogError(Fault(Fault::SendFailed, QStringLiteral("Host not found"), QStringLiteral("Transport")), false,
                       QStringLiteral("Error sending via UDP (UDPClient_SendMessage)"));
    if (t->serverLog().bLogOpen)
        t->serverLog().CloseServerLog();
}

int mode(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

// Someone who could write into the working folder once left a link in place of one of its
// files, pointing at a file of the administrator's. Whatever Brimvale does with that file, the
// other one stays as it was and the link stays a link.
class TestPlantedLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void linkInPlaceOfAWorkingFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("told");
        // told: what a message box, ErrLog.txt or the activity output says of it (%1 the path).
        const QString link = QStringLiteral("symbolic link (%1)");
        QTest::addRow("servlog.txt, the server log") << QStringLiteral("servlog.txt") << link;
        QTest::addRow("banned.txt, loaded, appended to and saved") << QStringLiteral("banned.txt") << link;
        QTest::addRow("bannedIP.txt") << QStringLiteral("bannedIP.txt") << link;
        QTest::addRow("ReasonBanned.txt") << QStringLiteral("ReasonBanned.txt") << link;
        QTest::addRow("banexpiry.txt, when the day's ban ends")
            << QStringLiteral("banexpiry.txt") << QStringLiteral("cannot read banexpiry.txt");
        QTest::addRow("history.txt, the kick and the ban") << QStringLiteral("history.txt") << link;
        QTest::addRow("status.txt, replaced after the check") << QStringLiteral("status.txt") << link;
        // The error log has nowhere to tell of itself; it just writes nothing.
        QTest::addRow("ErrLog.txt") << QStringLiteral("ErrLog.txt") << QString();
    }
    void linkInPlaceOfAWorkingFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, told);
        TestEngine t;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("notes.txt"));
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(Private) == Private.size());
        }
        QVERIFY(QFile::link(target, t.workFile(name)));

        session(t);
        const QByteArray afterSession = readBytes(target);
        // Then the administrator saves the file from the editor.
        QString saveError;
        const bool saved = ListFiles::replaceFile(t.workFile(name), "\r\nSaved", &saveError);

        QCOMPARE(afterSession, Private);
        QCOMPARE(readBytes(target), Private);
        const QFileInfo link(t.workFile(name));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), target);
        QVERIFY(!saved);
        QVERIFY2(saveError.contains(QStringLiteral("symbolic link")), qPrintable(saveError));
        const QString said =
            t.dialogs.messages.join(u'|') + t.readWorkFile(QStringLiteral("ErrLog.txt")) + t->output().text();
        if (told.isEmpty())
            QVERIFY2(!said.contains(t.workFile(name)), qPrintable(said));
        else
            QVERIFY2(said.contains(told.arg(t.workFile(name))), qPrintable(said));

        // The files that were not linked were written as usual.
        if (name != QStringLiteral("servlog.txt"))
            QVERIFY(t.readWorkFile(QStringLiteral("servlog.txt")).contains(QStringLiteral("Running a TK check.")));
        if (name != QStringLiteral("ErrLog.txt"))
            QVERIFY(t.readWorkFile(QStringLiteral("ErrLog.txt")).contains(QStringLiteral("Host not found")));
    }

    // The files a session makes hold player addresses and console commands: the user's alone,
    // whatever the umask; a list the administrator made readable keeps its mode.
    void newFilesAreTheUsersAlone()
    {
        TestEngine t;
        t.writeWorkFile(QStringLiteral("servmsg.txt"), "\r\nWelcome");
        QVERIFY(QFile::setPermissions(t.workFile(QStringLiteral("servmsg.txt")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        const mode_t saved = ::umask(0022);
        session(t);
        QVERIFY(ListFiles::replaceFile(t.workFile(QStringLiteral("notes.txt")), "\r\nnew"));
        ::umask(saved);
        QVERIFY(t.readWorkFile(QStringLiteral("ReasonBanned.txt")).contains(QStringLiteral("Cheater")));
        for (const char *name : {"servlog.txt", "highping.txt", "banned.txt", "bannedIP.txt", "badnames.txt",
                                 "immuneIP.txt", "ReasonBanned.txt", "banexpiry.txt", "ErrLog.txt", "notes.txt",
                                 "history.txt", "status.txt"})
            QVERIFY2(mode(t.workFile(QLatin1String(name))) == 0600,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(mode(t.workFile(QLatin1String(name))), 0, 8)));
        QCOMPARE(mode(t.workFile(QStringLiteral("servmsg.txt"))), 0644);
    }
};

QTEST_GUILESS_MAIN(TestPlantedLinks)
#include "tst_plantedlinks.moc"
