/*
 * Checks the about box: the application name and version it shows, the keys and the label that
 * close it, and the system information button with a program missing, broken or working. Qt Test
 * calls init() and cleanup() around each data row, so a row gets its own engine and an empty list
 * of opened addresses. Tests go through open(), which puts a recorder in place of the box's URL
 * opener before the box is shown.
 */
#include "TestEngine.h"
#include "UiFixture.h"
#include "ui/AboutBox.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestAboutBox : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEngine> t;
    std::unique_ptr<AboutBox> box;
    QList<QUrl> opened;

    AboutBox &open()
    {
        box = UiFixture::madeOn<AboutBox>(**t);
        box->openUrl = [this](const QUrl &url) { opened << url; };
        UiFixture::showActive(box.get());
        return *box;
    }
    static void writeProgram(const QString &path, const QByteArray &script)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

private slots:
    void init()
    {
        // Set anew for each row, because identity() leaves its own values in the application
        // object.
        QCoreApplication::setApplicationName(QStringLiteral("Brimvale"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.1"));
        t = std::make_unique<TestEngine>();
        opened.clear();
    }
    void cleanup()
    {
        // The box was made on the engine's parts, so it goes before the engine.
        box.reset();
        t.reset();
    }

    void identity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::newRow("this release") << "Brimvale" << "1.2.1";
        // Differs from what init() sets, so texts fixed in the box would fail here.
        QTest::newRow("another identity") << "Testvale" << "2.0.7";
    }
    void identity()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setApplicationVersion(version);
        open();
        QCOMPARE(box->windowTitle(), QStringLiteral("About ") + name);
        QCOMPARE(box->lblTitle->text(), name);
        QCOMPARE(box->lblVersion->text(), QStringLiteral("Version ") + version);
        QCOMPARE(box->cmdSysInfo->text(), QStringLiteral("&System Info..."));
    }

    void enterAndEscapeClose_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void enterAndEscapeClose()
    {
        QFETCH(int, key);
        open();
        QTest::keyClick(box.get(), Qt::Key(key));
        QVERIFY(!box->isVisible());
        QVERIFY(t->dialogs.messages.isEmpty());
    }

    void webSiteLabelOpensTheSiteAndCloses()
    {
        open();
        QVERIFY(box->lblDescription->text().startsWith(QStringLiteral("Visit ")));
        QTest::mouseClick(box->lblDescription, Qt::LeftButton);
        // Comparing the whole list also fails on a second opening by the same click.
        QCOMPARE(opened, QList<QUrl>{AboutBox::webSite()});
        QVERIFY(!box->isVisible());
    }

    void systemInformation_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no program at all
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("none installed") << QByteArray() << true;
        // The file is there and executable, but its interpreter is not, so the start itself fails.
        QTest::newRow("one that cannot start") << QByteArray("#!/nonexistent/interpreter\n") << true;
        QTest::newRow("one installed") << QByteArray("#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n") << false;
    }
    void systemInformation()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, unavailable);
        QTemporaryDir bin;
        if (!script.isEmpty())
            writeProgram(bin.filePath(AboutBox::sysInfoPrograms().constLast()), script);
        open();
        // The temporary folder alone is searched, so programs installed on the machine cannot
        // change the outcome.
        box->searchPaths = {bin.path()};
        QTest::mouseClick(box->cmdSysInfo, Qt::LeftButton);
        QVERIFY(box->isVisible());
        if (unavailable) {
            QCOMPARE(t->dialogs.messages, QStringList{QStringLiteral("System Information Is Unavailable At This Time")});
        } else {
            QVERIFY(t->dialogs.messages.isEmpty());
            // The script runs as its own process and leaves the file beside itself a little later,
            // so the check is repeated until it appears or time runs out.
            QTRY_VERIFY(QFile::exists(bin.filePath(QStringLiteral("started"))));
        }
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
