#include "core/SystemClock.h"

#include <QtTest>
#include <ctime>

// The system clock's time of day and local date and time come from an offset it keeps a minute
// at a time: across a change of the zone's offset they must read as the C library's local time
// does, at once.
class TestSystemClock : public QObject
{
    Q_OBJECT

private slots:
    void cachedOffsetFollowsZoneChanges_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("change"); // the instant the offset changes, UTC
        const auto utc = [](const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); };
        QTest::newRow("summer time begins") << QByteArray("EST5EDT,M3.2.0,M11.1.0") << utc("2027-03-14T07:00:00Z");
        QTest::newRow("summer time ends") << QByteArray("EST5EDT,M3.2.0,M11.1.0") << utc("2027-11-07T06:00:00Z");
        QTest::newRow("half-hour zone begins") << QByteArray("ACST-9:30ACDT,M10.1.0,M4.1.0/3") << utc("2027-10-02T16:30:00Z");
        QTest::newRow("half-hour zone ends") << QByteArray("ACST-9:30ACDT,M10.1.0,M4.1.0/3") << utc("2027-04-03T16:30:00Z");
        // No change: local midnight falls on a quarter past in UTC.
        QTest::newRow("local midnight") << QByteArray("NPT-5:45") << utc("2027-01-01T18:15:00Z");
    }

    void cachedOffsetFollowsZoneChanges()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, change);
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        const auto restore = qScopeGuard([saved] {
            if (saved.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", saved);
            tzset();
        });
        const qint64 at = change.toMSecsSinceEpoch();
        const auto local = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime); };
        if (zone != "NPT-5:45")
            QVERIFY(local(at - 1).offsetFromUtc() != local(at).offsetFromUtc());

        // In time order, as a running clock asks, then back before the change.
        LocalOffset offset;
        const qint64 asked[] = {at - 61000, at - 1, at, at + 1, at + 59999, at + 61000, at - 1, at + 1};
        for (const qint64 ms : asked) {
            const QByteArray where = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1();
            QVERIFY2(offset.secondsAt(ms) == local(ms).offsetFromUtc(), where.constData());
            QVERIFY2(offset.timeOfDayAt(ms) == local(ms).time(), where.constData());
            const QDateTime at = offset.localAt(ms);
            QVERIFY2(at.date() == local(ms).date() && at.time() == local(ms).time(), where.constData());
            QVERIFY2(at.offsetFromUtc() == local(ms).offsetFromUtc() && at.toMSecsSinceEpoch() == ms, where.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestSystemClock)
#include "tst_systemclock.moc"
