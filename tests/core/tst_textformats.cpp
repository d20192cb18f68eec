#include "core/TextFormats.h"

#include <QtTest>

class TestTextFormats : public QObject
{
    Q_OBJECT

private slots:
    // The hand-built time of day reads as Qt's own HH:mm:ss for every second, and blank when unset.
    void longTimeIsQtsForm()
    {
        for (int s = 0; s < 24 * 3600; ++s) {
            const QTime time = QTime(0, 0).addSecs(s).addMSecs(s % 1000);
            if (TextFormats::longTime(time) != time.toString(QStringLiteral("HH:mm:ss")))
                QCOMPARE(TextFormats::longTime(time), time.toString(QStringLiteral("HH:mm:ss")));
        }
        QCOMPARE(TextFormats::longTime(QTime()), QString());
        QCOMPARE(TextFormats::longTime(QTime(23, 59, 59, 999)), QStringLiteral("23:59:59"));
    }
};

QTEST_GUILESS_MAIN(TestTextFormats)
#include "tst_textformats.moc"
