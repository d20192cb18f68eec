#include "TestEngine.h"
#include "log/LogRotation.h"

#include <QDir>
#include <QLocale>
#include <QTest>

namespace {

const QString Sep(52, u'-');

// One log file cut into its frame and its entries (each entry's text without the empty line
// that ends it).
struct LogFile
{
    bool header = false;
    bool summary = false;
    QStringList entries;
    qint64 beforeSummary = 0; // the size the file had when its summary was written
};

LogFile parse(const QString &text)
{
    LogFile f;
    f.beforeSummary = text.size();
    QString body = text;
    const QString headerEnd = Sep + QStringLiteral("\r\n\r\n");
    if (body.startsWith(Sep + QStringLiteral("\r\nLogging Started on ")) && body.indexOf(headerEnd, 52) > 0) {
        f.header = true;
        body = body.mid(body.indexOf(headerEnd, 52) + headerEnd.size());
    }
    const qsizetype summary = body.indexOf(Sep + QStringLiteral("\r\nLogging Completed on "));
    if (summary >= 0) {
        f.beforeSummary = text.indexOf(Sep + QStringLiteral("\r\nLogging Completed on "));
        f.summary = body.endsWith(QStringLiteral("players on the server.\r\n") + Sep + QStringLiteral("\r\n"));
        body = body.left(summary);
    }
    for (const QString &entry : body.split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts))
        f.entries << entry;
    return f;
}

// servlog.txt and its rotated files, oldest first.
QList<LogFile> logFiles(TestEngine &t, int *rotated = nullptr)
{
    QList<LogFile> files;
    int n = 1;
    while (QFile::exists(LogRotation::numbered(t.workFile(QStringLiteral("servlog.txt")), n)))
        ++n;
    if (rotated)
        *rotated = n - 1;
    for (int i = n - 1; i >= 1; --i)
        files << parse(t.readWorkFile(QStringLiteral("servlog.%1.txt").arg(i)));
    files << parse(t.readWorkFile(QStringLiteral("servlog.txt")));
    return files;
}

// Entries of many sizes, stamped or not, one bigger than the limit, one of several lines.
QStringList scriptedEntries(int count)
{
    QStringList entries;
    for (int i = 0; i < count; ++i) {
        QString text = QStringLiteral("entry %1 ").arg(i, 3, 10, QChar(u'0')) + QString(i * 37 % 150, u'x');
        if (i == 40)
            text += QString(3000, u'y');
        if (i == 41)
            text += QStringLiteral("\r\nsecond line\r\nthird line");
        entries << text;
    }
    return entries;
}

void writeAll(TestEngine &t, const QStringList &entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        t.clock.advanceSecs(1);
        t->serverLog().WriteServerLog(entries[i], i % 3 == 0);
    }
}

QStringList withoutStamps(QStringList entries)
{
    for (QString &e : entries)
        if (e.startsWith(u'['))
            e = e.mid(e.indexOf(QStringLiteral("]\r\n")) + 3);
    return entries;
}

} // namespace

class TestLogRotation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // LogKeep is held to 100 whatever the store says; only the rotated files that are there
    // move (a gap stays a gap), so the cost follows them and not LogKeep.
    void keepBoundedToWhatExists()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("servlog.txt"));
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        for (int n : {1, 2, 5, 99, 100, 101, 120})
            QVERIFY(write(LogRotation::numbered(log, n), QByteArray::number(n)));
        QVERIFY(write(log, "now"));
        QVERIFY(write(dir.filePath(QStringLiteral("servlog.007.txt")), "not ours"));
        QVERIFY(LogRotation::rotate(log, 2147483647));
        QStringList names = QDir(dir.path()).entryList(QDir::Files);
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("servlog.007.txt"), QStringLiteral("servlog.1.txt"),
                                     QStringLiteral("servlog.100.txt"), QStringLiteral("servlog.101.txt"),
                                     QStringLiteral("servlog.120.txt"), QStringLiteral("servlog.2.txt"),
                                     QStringLiteral("servlog.3.txt"), QStringLiteral("servlog.6.txt")}));
        const auto read = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QCOMPARE(read(LogRotation::numbered(log, 1)), QByteArray("now"));
        QCOMPARE(read(LogRotation::numbered(log, 3)), QByteArray("2"));
        QCOMPARE(read(LogRotation::numbered(log, 6)), QByteArray("5"));
        QCOMPARE(read(LogRotation::numbered(log, 100)), QByteArray("99"));
        QCOMPARE(read(LogRotation::numbered(log, 101)), QByteArray("101"));
        QCOMPARE(LogRotation::boundedKeep(0), 1);
        QCOMPARE(LogRotation::boundedKeep(-5), 1);
        QCOMPARE(LogRotation::boundedKeep(101), 100);
    }

    void numberedNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::addRow("server log") << "/w/servlog.txt" << 1 << "/w/servlog.1.txt";
        QTest::addRow("history") << "/w/history.txt" << 5 << "/w/history.5.txt";
        QTest::addRow("dot in folder, no suffix") << "/w.d/log" << 2 << "/w.d/log.2";
    }
    void numberedNames()
    {
        QFETCH(QString, path);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(LogRotation::numbered(path, n), expected);
    }

    // Past the limit the log closes with its summary, moves to servlog.1.txt (the older ones up
    // one), and a new log starts with its header: read oldest to newest, every entry is there
    // once, in order, none split across two files.
    void everyEntryOnceAcrossTheRotatedFiles()
    {
        TestEngine t;
        t->settings().LogMaxKiB = 1;
        t->settings().LogKeep = 100;
        t->status().ResetStats(t.clock.now());
        t->serverLog().OpenServerLog();
        const QStringList written = scriptedEntries(200);
        writeAll(t, written);

        int rotated = 0;
        const QList<LogFile> files = logFiles(t, &rotated);
        QVERIFY2(rotated >= 10, qPrintable(QString::number(rotated)));
        QStringList read;
        for (int i = 0; i < files.size(); ++i) {
            const LogFile &f = files[i];
            QVERIFY2(f.header, qPrintable(QString::number(i)));
            QCOMPARE(f.summary, i < files.size() - 1);
            read += f.entries;
            if (i < files.size() - 1) {
                // Rotated right after the entry that passed the limit, not before it or later.
                QVERIFY(f.beforeSummary > 1024);
                QVERIFY(f.beforeSummary - (f.entries.last().size() + 4) <= 1024);
            }
        }
        QCOMPARE(withoutStamps(read), written);
        // Stamps stay with their entries.
        QVERIFY(read.first().startsWith(QStringLiteral("[12:00:01]\r\nentry 000")));
        QVERIFY(t.endedWith.isEmpty());

        // A close at the end writes the one summary of the current log.
        t->serverLog().CloseServerLog();
        QVERIFY(logFiles(t).last().summary);
    }

    // Only LogKeep rotated files stay (the oldest removed, what is left the latest entries);
    // a LogKeep below 1 keeps one; LogMaxKiB 0 never rotates.
    void keepAndLimit_data()
    {
        QTest::addColumn<int>("maxKiB");
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("expectedRotated");
        QTest::addRow("keep 3") << 1 << 3 << 3;
        QTest::addRow("keep 0 counts as 1") << 1 << 0 << 1;
        QTest::addRow("no limit") << 0 << 5 << 0;
    }
    void keepAndLimit()
    {
        QFETCH(int, maxKiB);
        QFETCH(int, keep);
        QFETCH(int, expectedRotated);
        TestEngine t;
        t->settings().LogMaxKiB = maxKiB;
        t->settings().LogKeep = keep;
        t->serverLog().OpenServerLog();
        const QStringList written = scriptedEntries(150);
        writeAll(t, written);
        int rotated = -1;
        QStringList read;
        for (const LogFile &f : logFiles(t, &rotated))
            read += f.entries;
        QCOMPARE(rotated, expectedRotated);
        QVERIFY(!QFile::exists(t.workFile(QStringLiteral("servlog.%1.txt").arg(expectedRotated + 1))));
        read = withoutStamps(read);
        QCOMPARE(read, written.mid(written.size() - read.size()));
    }

    // history.txt rotates by the same settings: every line once across its files, in order.
    void historyRotatesLineByLine()
    {
        TestEngine t;
        t->settings().LogMaxKiB = 1;
        t->settings().LogKeep = 100;
        for (int i = 0; i < 120; ++i)
            t->history().record(History::Kick, QString::number(i % 64), QStringLiteral("Player%1").arg(i, 3, 10, QChar(u'0')),
                              QStringLiteral("10.0.0.1"), QStringLiteral("high ping"));
        int n = 1;
        while (QFile::exists(t.workFile(QStringLiteral("history.%1.txt").arg(n))))
            ++n;
        QVERIFY2(n > 5, qPrintable(QString::number(n)));
        QStringList names;
        for (int i = n - 1; i >= 0; --i) {
            const QString file = i == 0 ? QStringLiteral("history.txt") : QStringLiteral("history.%1.txt").arg(i);
            const QString text = t.readWorkFile(file);
            QVERIFY2(i == 0 || text.size() > 1024, qPrintable(file));
            for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                names << line.section(u'\t', 4, 4);
        }
        QStringList expected;
        for (int i = 0; i < 120; ++i)
            expected << QStringLiteral("Player%1").arg(i, 3, 10, QChar(u'0'));
        QCOMPARE(names, expected);
    }

    // A log left over the limit by an earlier run is rotated at the next open, unchanged.
    void overgrownLogRotatedAtOpen()
    {
        TestEngine t;
        const QByteArray old = QByteArray(3000, 'o') + "\r\nlast line of the old run";
        t.writeWorkFile(QStringLiteral("servlog.txt"), old);
        t->settings().LogMaxKiB = 2;
        t->serverLog().OpenServerLog();
        t->serverLog().WriteServerLog(QStringLiteral("new run"), false);
        QCOMPARE(t.readWorkFile(QStringLiteral("servlog.1.txt")), QString::fromLatin1(old));
        const LogFile current = parse(t.readWorkFile(QStringLiteral("servlog.txt")));
        QVERIFY(current.header);
        QCOMPARE(current.entries, QStringList{QStringLiteral("new run")});
    }

    // When the rotated name cannot be made, logging goes on in the same file with one warning,
    // and no entry is lost; the process carries on.
    void failedRotationKeepsLogging()
    {
        TestEngine t;
        QVERIFY(QDir().mkpath(t.workFile(QStringLiteral("servlog.1.txt/blocker"))));
        t->settings().LogMaxKiB = 1;
        t->settings().LogKeep = 1;
        t->serverLog().OpenServerLog();
        const QStringList written = scriptedEntries(60);
        writeAll(t, written);
        const QString text = t.readWorkFile(QStringLiteral("servlog.txt"));
        QCOMPARE(text.count(QStringLiteral("Warning: servlog.txt could not be rotated")), 1);
        // The summary and the new header of the failed attempt sit inside the file.
        QStringList entries;
        for (const QString &e : withoutStamps(text.split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts)))
            if (!e.startsWith(Sep) && !e.startsWith(QStringLiteral("Warning: servlog.txt")))
                entries << e;
        QCOMPARE(entries, written);
        QVERIFY(t.endedWith.isEmpty());
        QVERIFY(!QFile::exists(t.workFile(QStringLiteral("ErrLog.txt"))));
    }
};

QTEST_GUILESS_MAIN(TestLogRotation)
#include "tst_logrotation.moc"
