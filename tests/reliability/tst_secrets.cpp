#include "Files.h"
#include "SimServer.h"
#include "TestEngine.h"

#include "core/Latin1.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace {

using Files::mode;

const QString Password = QStringLiteral("Pw-7f3a9c-secret");

// Everything this process writes to its standard output and error while it lives.
class CapturedStreams
{
public:
    CapturedStreams()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        if (!m_file.open())
            return;
        m_savedOut = dup(STDOUT_FILENO);
        m_savedErr = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDOUT_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedStreams() { restore(); }
    QByteArray restore()
    {
        if (m_savedOut >= 0) {
            std::fflush(stdout);
            std::fflush(stderr);
            dup2(m_savedOut, STDOUT_FILENO);
            dup2(m_savedErr, STDERR_FILENO);
            close(m_savedOut);
            close(m_savedErr);
            m_savedOut = m_savedErr = -1;
        }
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryFile m_file;
    int m_savedOut = -1;
    int m_savedErr = -1;
};

} // namespace

// The rcon password goes into every rcon datagram and nowhere else Brimvale writes.
class TestSecrets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // A whole session from the stored settings to the close, verbose logging on: kicks and a
    // ban, a wrong password, a send fault recorded in ErrLog.txt.
    void passwordStaysInTheDatagrams()
    {
        SimServer sim(Password);
        QVERIFY2(sim.start(QStringLiteral("map dm/mohdm1\nadd Cheater num=0 score=-20\nadd Bob num=1\n")),
                 qPrintable(sim.errorString()));
        TestEngine t;
        Settings stored;
        stored.Host = QStringLiteral("127.0.0.1");
        stored.Port = sim.port();
        stored.Pwd = QStringLiteral("  ") + Password + u' ';
        stored.FileLoc = t.workDir();
        stored.LocalPort = 0; // any free port: none to lose to another test before the bind
        stored.CommandDelay = 0.1;
        stored.SaveLog = true;
        stored.LogBrief = false;
        stored.KickTK = true;
        stored.KickPing = false;
        stored.Ban = true;
        stored.StatusInterval = 1;
        t->store().write(stored, true);
        const QString ini = t->store().filePath(QStringLiteral("brimvale12"));
        // Left readable to all by an earlier program or a copy by hand.
        QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

        CapturedStreams streams;
        t->settingsLife().LoadSettings(QStringLiteral("brimvale12"));
        t->windowLoad().Form_Load();
        t->operation().cmdStart_Click();
        const int modeAfterStart = mode(ini);
        // The checks are run here one by one, not by the timers.
        t->check().stop();
        t->check().timKickcheck_Timer();
        QVERIFY(sim.setPassword(QStringLiteral("changed")));
        t->check().timKickcheck_Timer();
        QVERIFY(sim.setPassword(Password));
        t->transport().setServerPort(QStringLiteral("12x03"));
        t->queue().AddSrvCmd(QStringLiteral("serverinfo"), true, true, true);
        t->transport().setServerPort(QString::number(sim.port()));
        t->queue().AddSrvCmd(QStringLiteral("serverinfo"), true, true, true);
        t->shutdown().Form_Unload();
        const QByteArray printed = streams.restore();

        // The session did what it was for: the password went out, a ban and a fault were written.
        QVERIFY(sim.datagrams().size() >= 5);
        for (const QByteArray &d : sim.datagrams())
            if (!d.contains("getStatus"))
                QVERIFY2(d.startsWith("\xFF\xFF\xFF\xFF\x02rcon " + Latin1::toBytes(Password) + ' '), d.constData());
        QVERIFY(t->output().text().contains(QStringLiteral("Bad rconpassword.")));
        QVERIFY(t.readWorkFile(QStringLiteral("banned.txt")).contains(QStringLiteral("Cheater")));
        QVERIFY(t.readWorkFile(QStringLiteral("ErrLog.txt")).contains(QStringLiteral("Error sending via UDP (UDPClient_SendMessage)")));
        QVERIFY(t.endedWith.isEmpty());

        QVERIFY2(!t->output().text().contains(Password), "activity output");
        QVERIFY2(!printed.contains(Latin1::toBytes(Password)), printed.constData());
        QDirIterator files(t.workDir(), QDir::Files, QDirIterator::Subdirectories);
        int read = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(Latin1::toBytes(Password)), qPrintable(path));
            ++read;
        }
        QVERIFY(read >= 8); // six lists, ReasonBanned.txt, servlog.txt, ErrLog.txt

        // Only the store holds it, and only its owner may read that.
        QCOMPARE(modeAfterStart, 0600);
        QCOMPARE(mode(ini), 0600);
        QFile store(ini);
        QVERIFY(store.open(QIODevice::ReadOnly));
        QVERIFY(store.readAll().contains(Latin1::toBytes(Password)));
    }
};

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
