#include "SimServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <memory>

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// One administrator per game server, as the template unit sets them up: a settings store and
// a working directory of its own, and its own local port.
struct Instance
{
    QString name;
    QString map;
    QString maxPing;
    QString voice;
    QTemporaryDir home;
    SimServer sim;
    quint16 localPort = 0;
    QProcess process;

    QString config() const { return home.path() + "/config"; }
    QString work() const { return home.path() + "/work/"; }
    QString log() const { return readAll(work() + "servlog.txt"); }
    QString stored(const char *key) const
    {
        return QSettings(config() + "/brimvale12.ini", QSettings::IniFormat)
            .value(QStringLiteral("Settings/") + QLatin1String(key))
            .toString();
    }

    void writeSettings() const
    {
        QDir().mkpath(config());
        QDir().mkpath(work());
        QSettings ini(config() + "/brimvale12.ini", QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Settings"));
        ini.setValue(QStringLiteral("FileLoc"), work());
        ini.setValue(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Port"), QString::number(sim.port()));
        ini.setValue(QStringLiteral("Pwd"), sim.password());
        ini.setValue(QStringLiteral("LocalPort"), QString::number(localPort));
        ini.setValue(QStringLiteral("CommandDelay"), QStringLiteral("0.2"));
        ini.setValue(QStringLiteral("SaveLog"), QStringLiteral("True"));
        ini.setValue(QStringLiteral("MaxPing"), maxPing);
        ini.setValue(QStringLiteral("Voice"), voice);
        ini.setValue(QStringLiteral("RunBefore"), QStringLiteral("1"));
    }

    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + "/data");
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(BRIMVALE_EXE_PATH), {QStringLiteral("-a")});
    }
};

} // namespace

class TestInstances : public QObject
{
    Q_OBJECT
private slots:
    void twoInstancesKeepTheirOwnSettingsAndFiles()
    {
        auto a = std::make_unique<Instance>();
        auto b = std::make_unique<Instance>();
        a->name = QStringLiteral("europe");
        a->map = QStringLiteral("obj/obj_team1");
        a->maxPing = QStringLiteral("400");
        a->voice = QStringLiteral("[Europe]");
        b->name = QStringLiteral("usa");
        b->map = QStringLiteral("dm/mohdm6");
        b->maxPing = QStringLiteral("900");
        b->voice = QStringLiteral("[USA]");
        {
            // Both probes stay bound until both ports are known, so the two cannot be the same.
            QUdpSocket probeA, probeB;
            QVERIFY(probeA.bind(QHostAddress::AnyIPv4, 0) && probeB.bind(QHostAddress::AnyIPv4, 0));
            a->localPort = probeA.localPort();
            b->localPort = probeB.localPort();
        }
        for (Instance *i : {a.get(), b.get()}) {
            QVERIFY2(i->sim.start(QStringLiteral("map %1\nadd Player ping=60").arg(i->map)), qPrintable(i->sim.errorString()));
            i->writeSettings();
            i->start();
            QVERIFY(i->process.waitForStarted());
        }

        // Both run at once, each talking to its own server.
        for (Instance *i : {a.get(), b.get()}) {
            QTRY_VERIFY2_WITH_TIMEOUT(i->sim.commands().contains(QStringLiteral("status")), qPrintable(i->name), 15000);
            QTRY_VERIFY2_WITH_TIMEOUT(i->log().contains(QStringLiteral("Automatically starting TK check")),
                                      qPrintable(QString::fromLocal8Bit(i->process.readAll())), 15000);
        }
        QCOMPARE(a->process.state(), QProcess::Running);
        QCOMPARE(b->process.state(), QProcess::Running);

        for (Instance *i : {a.get(), b.get()})
            i->process.terminate();
        for (Instance *i : {a.get(), b.get()}) {
            QVERIFY(i->process.waitForFinished(8000));
            QCOMPARE(i->process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(i->process.exitCode(), 0);
        }

        for (const auto &[self, other] : {std::pair{a.get(), b.get()}, std::pair{b.get(), a.get()}}) {
            QCOMPARE(self->stored("MaxPing"), self->maxPing);
            QCOMPARE(self->stored("Voice"), self->voice);
            QCOMPARE(self->stored("LocalPort"), QString::number(self->localPort));
            QCOMPARE(self->stored("FileLoc"), self->work());
            const QString log = self->log();
            QVERIFY2(log.contains(QStringLiteral("Closed while on %1 map.").arg(self->map)), qPrintable(log));
            QVERIFY(!log.contains(other->map));
            QVERIFY(QFile::exists(self->work() + "servmsg.txt"));
            QVERIFY(!QFile::exists(self->work() + "ErrLog.txt"));
        }
    }
};

QTEST_GUILESS_MAIN(TestInstances)
#include "tst_instances.moc"
