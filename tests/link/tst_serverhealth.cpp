#include "ManualClock.h"
#include "link/ServerHealth.h"

#include <QFile>
#include <QTest>

namespace {

// The real server's answer to a wrong password, byte for byte.
QString badPasswordReply()
{
    QFile file(QStringLiteral(BRIMVALE_TEST_DATA "/rcon-badpassword.bin"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

const QString Print = QString::fromLatin1("\xFF\xFF\xFF\xFF\x01print\n", 11);
const QString Light = QString::fromLatin1("\xFF\xFF\xFF\xFFstatusResponse\n\\mapname\\dm/mohdm1\n", 36);

// One check per letter: '.' no reply, 'r' an rcon reply, 'l' a light status only, 'b' "Bad
// rconpassword.", 'B' a bad password and a light status in the same check. Each check is a
// minute after the one before, from 19:20; what the health said at each change, with its minute.
QStringList run(const QString &checks)
{
    ManualClock clock(QDateTime(QDate(2026, 12, 18), QTime(19, 20, 0)));
    ServerHealth health(clock);
    QStringList said;
    for (const QChar c : checks) {
        health.checkStarted();
        if (c == u'r')
            health.replyArrived(Print + "map dm/mohdm1\n");
        else if (c == u'l')
            health.replyArrived(Light);
        else if (c == u'b' || c == u'B')
            health.replyArrived(badPasswordReply());
        if (c == u'B')
            health.replyArrived(Light);
        if (health.checkEnded())
            said << clock.now().time().toString(QStringLiteral("mm ")) + health.changeText() + " | "
                        + health.shortText();
        clock.advanceSecs(60);
    }
    return said;
}

const QString Answering = QStringLiteral("Server answering | Server: answering");
const QString Again = QStringLiteral("Server answering again | Server: answering");
const QString Refused = QStringLiteral("Server says wrong rcon password (\"Bad rconpassword.\"): kicks, bans and "
                                       "announcements cannot work | Server: wrong rcon password since ");
QString silentSince(int minute)
{
    const QString mm = QString::number(minute);
    return QStringLiteral("Server not answering since 19:") + mm
           + QStringLiteral(":00 (no reply to 3 checks in a row) | Server: not answering since 19:") + mm;
}

} // namespace

class TestServerHealth : public QObject
{
    Q_OBJECT
private slots:
    void changesOnly_data()
    {
        QTest::addColumn<QString>("checks");
        QTest::addColumn<QStringList>("said");
        QTest::addRow("answering, said once") << "rrlrl" << QStringList{"20 " + Answering};
        QTest::addRow("two silent checks are not yet trouble") << "r..r..r" << QStringList{"20 " + Answering};
        QTest::addRow("silent from the third check, since the first, then back")
            << "rr....r" << QStringList{"20 " + Answering, "24 " + silentSince(22), "26 " + Again};
        QTest::addRow("a light reply alone brings it back") << "r...l" << QStringList{"20 " + Answering,
                                                                                       "23 " + silentSince(21),
                                                                                       "24 " + Again};
        QTest::addRow("silent from the start") << "...r"
                                               << QStringList{"22 " + silentSince(20), "23 " + Again};
        QTest::addRow("wrong password once; light scans do not clear it; a good rcon reply does")
            << "rblblblr" << QStringList{"20 " + Answering, "21 " + Refused + "19:21", "27 " + Again};
        QTest::addRow("a light reply in the same check does not hide the refusal")
            << "lB" << QStringList{"20 " + Answering, "21 " + Refused + "19:21"};
        QTest::addRow("refusing, then silent, then refusing again")
            << "b...b" << QStringList{"20 " + Refused + "19:20", "23 " + silentSince(21), "24 " + Refused + "19:24"};
    }
    void changesOnly()
    {
        QFETCH(QString, checks);
        QFETCH(QStringList, said);
        QCOMPARE(run(checks), said);
    }

    void repliesOutsideAChecksDoNotCount()
    {
        ManualClock clock;
        ServerHealth health(clock);
        for (int i = 0; i < 3; ++i) {
            health.replyArrived(Print); // a late reply, or one to the administrator's own command
            health.checkStarted();
            QCOMPARE(health.checkEnded(), i == 2);
        }
        QCOMPARE(health.state(), ServerHealth::State::NotAnswering);
        QVERIFY(health.trouble());
        // An end without a start (a skipped check) changes nothing.
        QVERIFY(!health.checkEnded());
    }
};

QTEST_GUILESS_MAIN(TestServerHealth)
#include "tst_serverhealth.moc"
