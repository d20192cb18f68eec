#include "../system/Headless.h"
#include "Files.h"
#include "Receiver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int Patience = 120000;

// Gone, or only a zombie nobody has waited for yet.
bool processGone(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

// The real program, headless, as a service manager runs and stops it, with notifications on.
class TestNotifyStop : public QObject
{
    Q_OBJECT
private slots:
    // A webhook that never answers and a command that never ends: SIGTERM still ends the run
    // as Quit does, the post in flight is dropped, the command is ended with its children, and
    // the webhook's address shows nowhere.
    void sigtermWhileNotifying()
    {
        QTemporaryDir home;
        SimServer sim;
        Receiver hanging(Receiver::Mode::Hang);
        QVERIFY2(sim.start(QStringLiteral("map dm/mohdm1\nadd Bob num=0\n")), qPrintable(sim.errorString()));
        const QString work = home.path() + QStringLiteral("/work/");
        const QString config = home.path() + QStringLiteral("/config");
        QDir().mkpath(work);
        const QString script = home.path() + QStringLiteral("/notify.sh");
        QVERIFY(Files::writeBytes(script, "sleep 1000 & echo $! > \"$1/child\"; wait\n"));
        writeStore(config, simStore(sim, work, freeUdpPort())
                               + StoreValues{{QStringLiteral("KickPing"), QStringLiteral("False")},
                                             {QStringLiteral("NotifyURL"), hanging.url(QStringLiteral("/hook/SECRET-PATH?token=SECRET"))},
                                             {QStringLiteral("NotifyCommand"), QStringLiteral("/bin/sh ") + script + u' ' + home.path()}});
        QProcess brimvale;
        brimvale.setProcessChannelMode(QProcess::MergedChannels);
        startHeadless(brimvale, home.path(), config);
        QVERIFY(brimvale.waitForStarted());

        // The first check finds the server answering: the post is held, the command waits.
        QTRY_VERIFY_WITH_TIMEOUT(hanging.requests.size() == 1, Patience);
        QTRY_VERIFY_WITH_TIMEOUT(Files::readText(home.path() + QStringLiteral("/child")).endsWith(u'\n'), Patience);
        const QByteArray child = Files::readText(home.path() + QStringLiteral("/child")).toLatin1();
        QVERIFY(!processGone(child));

        QElapsedTimer took;
        took.start();
        brimvale.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(brimvale.state() == QProcess::NotRunning, Patience);
        qInfo("SIGTERM with a post and a command in flight took %.2f s", took.elapsed() / 1000.0);
        QCOMPARE(brimvale.exitStatus(), QProcess::NormalExit);
        QCOMPARE(brimvale.exitCode(), 0);
        const QString log = Files::readText(work + QStringLiteral("servlog.txt"));
        QVERIFY(log.contains(QStringLiteral("Server answering")));
        QVERIFY(log.contains(QStringLiteral("Shutting down and closing log.")));
        QTRY_VERIFY_WITH_TIMEOUT(processGone(child), Patience);
        QTRY_COMPARE_WITH_TIMEOUT(hanging.held(), 0, Patience);
        QCOMPARE(hanging.requests.size(), 1);

        const QString output = QString::fromLocal8Bit(brimvale.readAll());
        const QString errors = Files::readText(work + QStringLiteral("ErrLog.txt"));
        for (const QString &text : {log, errors, output})
            QVERIFY2(!text.contains(QStringLiteral("SECRET")), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestNotifyStop)
#include "tst_notifystop.moc"
