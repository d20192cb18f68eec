/*
 * Checks what becomes of a settings store written by hand. One test runs each built program as a
 * child process against a simulated server, twice over the same folders, so that the second run
 * has to live with what the first one stored. The other two put the window and the logic together
 * inside the test process through Program, answer its questions from a script and drive its
 * dialogs. Each of them writes the store before start(), so that the start finds it.
 */
#include "Files.h"
#include "Headless.h"
#include "SimServer.h"
#include "TestEngine.h"
#include "../ui/UiFixture.h"
#include "ui/AnnounceDialog.h"
#include "ui/FileEditorDialog.h"
#include "ui/MainWindow.h"
#include "ui/ToleranceDialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <sys/stat.h>

namespace {

using Files::mode;
using Files::readBytes;
using Files::writeBytes;

// Splits at "\n" only, so a "\r" would stay on the end of a line. A match for a whole line
// therefore also shows that it was stored without one.
QList<QByteArray> lines(const QString &path) { return readBytes(path).split('\n'); }

} // namespace

// Brimvale started on a settings store the administrator wrote by hand.
class TestHandWrittenStore : public QObject
{
    Q_OBJECT

private:
    // The whole program in this process, as main() puts it together, with scripted answers.
    struct Program
    {
        // Declared before window, so it is destroyed after it.
        TestEngine t;
        std::unique_ptr<MainWindow> window;
        Assembly &e() { return *t; }
        void start()
        {
            // The window is attached to the logic before Main runs, so that whatever the start
            // shows already has a window to go to.
            window = std::make_unique<MainWindow>();
            window->attach((*t).windowParts());
            t->startUp().Main();
        }
        // The window goes first, while the logic it is attached to still exists. Then the logic's
        // view is cleared, as t itself is destroyed only after this body and must not reach for a
        // window that is gone.
        ~Program()
        {
            window.reset();
            t->setView(nullptr);
        }
    };

private slots:
    // The tests open and close a window each under one QApplication; by default, closing the last
    // window would ask the application to quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // A password with ";" and "#", a voice with a comma, a working directory without its
    // separator, in a configuration folder open to others: used, stored and used again as written.
    void runsAndStoresWhatWasWritten_data() { addProgramRows(); }
    void runsAndStoresWhatWasWritten()
    {
        QFETCH(QString, program);
        SimServer sim(QStringLiteral("ab;cd#e"));
        QVERIFY2(sim.start(QStringLiteral("map dm/mohdm6\nadd Player ping=60")), qPrintable(sim.errorString()));
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work";
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(work));
        // Set explicitly so that the umask plays no part; the mode is compared again after each
        // run.
        QVERIFY(::chmod(QFile::encodeName(config).constData(), 0755) == 0);
        const QString store = config + "/brimvale12.ini";
        // Written as raw bytes, not through writeStore, to have exactly what an editor might
        // leave: "\r\n" line ends, a password not quoted although ";" and "#" often begin a
        // comment in such files, and a FileLoc without its last "/".
        QVERIFY(writeBytes(store, "[Settings]\r\n"
                                  "Host=127.0.0.1\r\n"
                                  "Port=" + QByteArray::number(sim.port()) + "\r\n"
                                  "Pwd=ab;cd#e\r\n"
                                  "Voice=[Brim, vale]\r\n"
                                  "FileLoc=" + QFile::encodeName(work) + "\r\n"
                                  "LocalPort=" + QByteArray::number(freeUdpPort()) + "\r\n"
                                  "CommandDelay=0.05\r\n"
                                  "SaveLog=True\r\n"
                                  "RunBefore=1\r\n"));
        // The request as it goes over the wire, the password in the middle. Cut at the ";" or the
        // "#", it would not match.
        const QByteArray request = QByteArray("\xFF\xFF\xFF\xFF\x02") + "rcon ab;cd#e status";

        for (int run = 1; run <= 2; ++run) {
            QProcess brimvale;
            brimvale.setProcessChannelMode(QProcess::MergedChannels);
            startHeadless(brimvale, home.path(), config, program);
            QVERIFY(brimvale.waitForStarted());
            // The log is appended to across runs, so the number of answers in it must equal the
            // run's number: 1, then 2. The second run cannot pass on the line the first one left.
            const QString log = work + "/servlog.txt";
            // The status request carries the password as written, and the server answers it.
            QTRY_VERIFY2_WITH_TIMEOUT(readBytes(log).count("map: dm/mohdm6") == run,
                                      qPrintable(QString::fromLocal8Bit(brimvale.readAll())), 15000);
            QVERIFY(sim.datagrams().contains(request));
            QVERIFY(!readBytes(log).contains("Bad rconpassword."));
            brimvale.terminate();
            QVERIFY(brimvale.waitForFinished(8000));
            QCOMPARE(brimvale.exitCode(), 0);

            // Without the added separator the folder and the file name would run together into
            // these names, beside the working folder instead of in it.
            QVERIFY(!QFile::exists(home.path() + "/workservlog.txt"));
            QVERIFY(!QFile::exists(home.path() + "/workbanned.txt"));
            const QList<QByteArray> stored = lines(store);
            QVERIFY2(stored.contains("Pwd=ab;cd#e"), readBytes(store).constData());
            QVERIFY(stored.contains("Voice=[Brim, vale]"));
            // Stored with the separator. The second run reads it that way and must not add
            // another.
            QVERIFY(stored.contains("FileLoc=" + QFile::encodeName(work) + '/'));
            // The store holds the password, so only its owner may read it; the administrator's
            // choice for the folder around it is left alone.
            QCOMPARE(mode(store), 0600);
            QCOMPARE(mode(config), 0755);
            // Forgets the first run's datagrams, so that the second run has to send the request
            // itself.
            QVERIFY(sim.clearLogs());
        }
    }

    void takeOverWithoutThePreviousFolder()
    {
        Program p;
        // Only named, never created.
        const QString gone = p.t.workDir() + "gone/";
        // The store of the previous version is brimvale, the current one brimvale12. Only the
        // former is written, which is what brings up the offer to take over.
        QVERIFY(writeBytes(p.e().store().filePath(QStringLiteral("brimvale")),
                           "[Settings]\nFileLoc=" + QFile::encodeName(gone) + "\nMaxPing=500\nHost=127.0.0.1\nPort=9\nLocalPort="
                               + QByteArray::number(freeUdpPort()) + '\n'));
        // One answer for the one question expected, saying yes.
        p.t.dialogs.answers = {true};
        p.start();
        QVERIFY(p.t.endedWith.isEmpty());
        QVERIFY(p.window->isVisible());
        QCOMPARE(p.t.dialogs.messages, QStringList{QStringLiteral("The lists of the previous version were not copied: its directory (")
                                                   + gone + QStringLiteral(") was not found.")});
        // The settings are taken over even though the lists could not be; FileLoc alone does not
        // keep the missing folder but falls back to the program's own.
        QCOMPARE(p.e().settings().MaxPing, 500);
        QCOMPARE(p.e().settings().FileLoc, p.t.exeDir() + '/');
        QVERIFY(QFile::exists(p.t.exeDir() + "/banned.txt"));
        const QList<QByteArray> stored = lines(p.e().store().filePath(QStringLiteral("brimvale12")));
        QVERIFY(stored.contains("RunBefore=1"));
        QVERIFY(stored.contains("MaxPing=500"));
        // The next start asks nothing.
        p.e().firstRun().offerTakeOver();
        // Still the one question from the start, so the second offer came to nothing.
        QCOMPARE(p.t.dialogs.questions.size(), 1);
    }

    void listFilesRemovedWhileRunningAreMadeAnew()
    {
        Program p;
        QVERIFY(writeBytes(p.e().store().filePath(QStringLiteral("brimvale12")),
                           "[Settings]\nFileLoc=" + QFile::encodeName(p.t.workDir()) + "\nHost=127.0.0.1\nPort=9\nLocalPort="
                               + QByteArray::number(freeUdpPort()) + "\nRunBefore=1\n"));
        p.start();
        QVERIFY(p.window->isVisible());
        // That the removal succeeds also shows that the file was there once the start was over.
        QVERIFY(QFile::remove(p.t.workFile(QStringLiteral("servmsg.txt"))));
        QVERIFY(QFile::remove(p.t.workFile(QStringLiteral("banned.txt"))));

        // The action opens a modal dialog and returns only when it closes, so the second function
        // works on the dialog meanwhile. A QVERIFY in there leaves only that function, which is
        // why the outcome is checked again afterwards.
        QVERIFY(UiFixture::withModal([&] { p.window->mnuAnnounce->trigger(); },
                                     [&](QDialog *dialog) {
                                         auto *announce = qobject_cast<AnnounceDialog *>(dialog);
                                         QVERIFY(announce);
                                         announce->txtAnnounce->setPlainText(QStringLiteral("Welcome"));
                                         QTest::mouseClick(announce->cmdOkay, Qt::LeftButton);
                                     }));
        QCOMPARE(p.t.readWorkFile(QStringLiteral("servmsg.txt")), QStringLiteral("Welcome"));
        QCOMPARE(p.e().lists().ServerMessages, QStringList{QStringLiteral("Welcome")});

        // Set inside the inner dialog. If that dialog is not the editor the function returns
        // quietly, and this flag is what makes the test fail.
        bool edited = false;
        QVERIFY(UiFixture::withModal([&] { p.window->mnuTolerance->trigger(); },
                                     [&](QDialog *dialog) {
                                         auto *tolerance = qobject_cast<ToleranceDialog *>(dialog);
                                         QVERIFY(tolerance);
                                         // A second modal dialog on top of the first: the click
                                         // returns only when the editor is closed.
                                         UiFixture::withModal([&] { tolerance->cmdEditBan->click(); },
                                                              [&](QDialog *inner) {
                                                                  auto *editor = qobject_cast<FileEditorDialog *>(inner);
                                                                  if (!editor)
                                                                      return;
                                                                  edited = true;
                                                                  QTest::keyClicks(editor->txtEdit, QStringLiteral("Cheater"));
                                                                  QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
                                                              });
                                     }));
        QVERIFY(edited);
        // Both the file and the list in memory are compared, as saving has to make the one anew
        // and refresh the other.
        QCOMPARE(p.t.readWorkFile(QStringLiteral("banned.txt")), QStringLiteral("Cheater"));
        QCOMPARE(p.e().lists().BannedNames, QStringList{QStringLiteral("Cheater")});
        QVERIFY(p.t.endedWith.isEmpty());
        QVERIFY(!QFile::exists(p.t.workFile(QStringLiteral("ErrLog.txt"))));
    }
};

// Makes a full QApplication, which the widgets created in this process need.
QTEST_MAIN(TestHandWrittenStore)
#include "tst_handwrittenstore.moc"
