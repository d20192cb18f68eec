#include <QDir>
#include <QFile>
#include <QMultiMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString Packaging = QStringLiteral(BRIMVALE_TEST_DATA "/../../packaging/");

// The settings of a unit's [Service] section, as systemd reads them: key=value lines,
// comments and blank lines skipped.
QMultiMap<QString, QString> serviceSection(const QString &unit)
{
    QMultiMap<QString, QString> settings;
    QFile file(Packaging + unit);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return settings;
    QString section;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            section = line;
            continue;
        }
        if (section == QStringLiteral("[Service]"))
            settings.insert(line.section(u'=', 0, 0).trimmed(), line.section(u'=', 1).trimmed());
    }
    return settings;
}

} // namespace

// The user units run Brimvale in a sandbox that still lets it reach its files and the server.
class TestServiceUnits : public QObject
{
    Q_OBJECT
private slots:
    void sandboxLines_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addRow("brimvale.service") << QStringLiteral("brimvale.service");
        QTest::addRow("brimvale@.service") << QStringLiteral("brimvale@.service");
    }
    void sandboxLines()
    {
        QFETCH(QString, unit);
        const QMultiMap<QString, QString> service = serviceSection(unit);
        QVERIFY2(service.contains(QStringLiteral("ExecStart")), qPrintable(Packaging + unit));
        const std::pair<const char *, const char *> wanted[] = {
            {"UMask", "0077"},
            {"NoNewPrivileges", "yes"},
            {"RestrictAddressFamilies", "AF_UNIX AF_INET AF_INET6"},
            {"MemoryDenyWriteExecute", "yes"},
            {"LockPersonality", "yes"},
            {"RestrictRealtime", "yes"},
            {"RestrictSUIDSGID", "yes"},
            {"RestrictNamespaces", "yes"},
            {"SystemCallArchitectures", "native"},
            {"SystemCallFilter", "@system-service"},
            {"PrivateTmp", "yes"},
            {"ProtectSystem", "full"},
            {"PrivateDevices", "yes"},
            {"ProtectKernelTunables", "yes"},
            {"ProtectKernelModules", "yes"},
            {"ProtectKernelLogs", "yes"},
            {"ProtectControlGroups", "yes"},
            {"ProtectClock", "yes"},
            {"ProtectHostname", "yes"},
        };
        for (const auto &[key, value] : wanted) {
            const QStringList values = service.values(QLatin1String(key));
            QVERIFY2(values == QStringList{QLatin1String(value)},
                     qPrintable(QStringLiteral("%1=%2").arg(QLatin1String(key), values.join(u'|'))));
        }
        // The program without a window, which needs no display and no platform plugin.
        QCOMPARE(service.values(QStringLiteral("ExecStart")), QStringList{QStringLiteral("/usr/bin/brimvaled")});
        for (const QString &assignment : service.values(QStringLiteral("Environment")))
            QVERIFY2(!assignment.startsWith(QStringLiteral("QT_")), qPrintable(assignment));
        // The working folder may be anywhere, the server is on the network.
        for (const char *key : {"ProtectHome", "PrivateNetwork"})
            QVERIFY2(!service.contains(QLatin1String(key)), key);
    }

    // What the sandbox is worth to systemd's own judge, where it can judge a unit file.
    void exposureScore_data() { sandboxLines_data(); }
    void exposureScore()
    {
        QFETCH(QString, unit);
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty())
            QSKIP("no systemd-analyze here");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(analyze, {QStringLiteral("security"), QStringLiteral("--offline=yes"), QStringLiteral("--no-pager"),
                          Packaging + unit});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(p.readAll());
        const QRegularExpressionMatch level =
            QRegularExpression(QStringLiteral("Overall exposure level for \\S+: (\\d+\\.\\d)")).match(out);
        if (!level.hasMatch())
            QSKIP(qPrintable(QStringLiteral("systemd-analyze cannot judge a unit file here: ") + out.left(300)));
        // Unsandboxed it is 9.6 (systemd 252); the lines above bring it to 4.2.
        QVERIFY2(level.captured(1).toDouble() <= 5.0, qPrintable(level.captured(0)));
    }
};

QTEST_GUILESS_MAIN(TestServiceUnits)
#include "tst_serviceunits.moc"
