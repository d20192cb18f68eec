/*
 * Runs the chosen program as a child process against the simulator and watches its status page
 * through a real browser. The setup writes a config with a port and a token, waits for the program
 * to announce the page on stderr, then opens the page with the token in the address. From there
 * each check reads a fresh snapshot of the DOM into one shared object, and a banned player joining
 * later has to show up as a kick without the document being loaded again. The last part stops the
 * program and searches its output and log for the token.
 */
#include "../system/Headless.h"
#include "Files.h"
#include "HeadlessBrowser.h"
#include "SimServer.h"
#include "WebClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Token = QStringLiteral("browser-test-token-0123456789-abcdefghijkl");
// Used as a player name. A page that inserted names as HTML would gain an img element, which the
// images count in the snapshot would reveal.
const QString Markup = QStringLiteral("<img src=x onerror=alert(1)>");

// What the open page shows, read from its DOM in one go.
const QString Seen = QStringLiteral(R"JS(JSON.stringify({
    href: location.href,
    mark: window.testMark || null,
    updates: Number(document.body.dataset.updates),
    names: Array.from(document.querySelectorAll('#players td.name')).map(td => td.textContent),
    statuses: Array.from(document.querySelectorAll('#players td.status')).map(td => td.textContent),
    history: Array.from(document.querySelectorAll('#history tbody tr')).map(
        tr => Array.from(tr.cells).map(td => td.textContent)),
    images: document.querySelectorAll('img:not(#dayImage)').length,
    day: !document.getElementById('day').hidden && document.getElementById('dayImage').naturalWidth,
    map: document.getElementById('map').textContent,
    health: document.getElementById('health').textContent
}))JS");

} // namespace

// The real programs, the window headless and brimvaled, serving the status page to a real
// browser, against the simulator.
class TestStatusPageBrowser : public QObject
{
    Q_OBJECT
private slots:
    void pageFollowsTheServerWithoutReload_data() { addProgramRows(); }
    void pageFollowsTheServerWithoutReload()
    {
        QFETCH(QString, program);
        // Comes before anything is started, so a skipped run leaves no process or directory
        // behind.
        if (HeadlessBrowser::executable().isEmpty())
            QSKIP("chromium is not installed (Debian package chromium; ./test installs it): the status page's browser test needs it");

        SimServer sim;
        QVERIFY2(sim.start(QStringLiteral("map dm/mohdm4\n")), qPrintable(sim.errorString()));
        QVERIFY(sim.addPlayer(QStringLiteral("Alice"), 40) >= 0);
        QVERIFY(sim.addPlayer(Markup, 60) >= 0);
        QTemporaryDir home;
        const QString config = home.path() + "/config";
        const QString work = home.path() + "/work/";
        QDir().mkpath(work);
        // The ban list is in place before the program starts. No player bears this name yet; the
        // one added later is the trigger for the kick.
        QVERIFY(Files::writeBytes(work + "banned.txt", "Cheater\r\n"));
        const quint16 webPort = WebClient::freeTcpPort();
        StoreValues store = simStore(sim, work, 0);
        store << qMakePair(QStringLiteral("CommandDelay"), QStringLiteral("0.1"))
              << qMakePair(QStringLiteral("WebPort"), QString::number(webPort))
              << qMakePair(QStringLiteral("WebToken"), Token);
        writeStore(config, store);

        QProcess brimvale;
        startHeadless(brimvale, home.path(), config, program);
        QVERIFY(brimvale.waitForStarted());
        // A failed QVERIFY returns from the function at once, so stopping the child is left to
        // this guard. It is declared after the directory and the simulator and therefore runs
        // before either is destroyed.
        const auto stop = qScopeGuard([&] {
            brimvale.terminate();
            if (!brimvale.waitForFinished(30000))
                brimvale.kill();
            brimvale.waitForFinished(30000);
        });
        QString err;
        // Reading drains the pipe, so the text is gathered in err. A line that arrives in two
        // pieces is still found, and failure messages can show everything so far.
        const auto stderrHas = [&](const QString &text) {
            err += QString::fromLocal8Bit(brimvale.readAllStandardError());
            return err.contains(text);
        };
        // The browser may only be pointed at the port once the program says it is serving; an
        // earlier request could be refused.
        QTRY_VERIFY2_WITH_TIMEOUT(stderrHas(QStringLiteral("Brimvale: Status page at http://127.0.0.1:%1/\n").arg(webPort)),
                                  qPrintable(err), 30000);

        HeadlessBrowser browser;
        QString error;
        QVERIFY2(browser.start(QUrl(QStringLiteral("http://127.0.0.1:%1/?token=%2").arg(webPort).arg(Token)), &error),
                 qPrintable(error));
        QJsonObject seen;
        // Replaces seen as a whole. Checks that read seen directly afterwards all look at the same
        // moment of the page; a reply that is not JSON gives an empty object.
        const auto look = [&] {
            seen = QJsonDocument::fromJson(browser.evaluate(Seen).toString().toUtf8()).object();
            return seen;
        };
        const auto names = [&] { return look().value(u"names").toArray().toVariantList(); };
        // The order matters: names() refreshes seen, and the health text is then taken from that
        // same snapshot.
        const auto firstCheckShown = [&] {
            return names().size() == 2 && seen.value(u"health").toString().startsWith(QStringLiteral("Server answering"));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(firstCheckShown(), qPrintable(QString::fromUtf8(QJsonDocument(seen).toJson()) + browser.log()),
                                  60000);
        // Both names as the server sent them, the markup as text: no image was made of it.
        QCOMPARE(seen.value(u"names").toArray(), QJsonArray({QStringLiteral("Alice"), Markup}));
        QCOMPARE(seen.value(u"images").toInt(), 0);
        QCOMPARE(seen.value(u"map").toString(), QStringLiteral("dm/mohdm4"));
        // The day's picture came (the section shows once it has), drawn at its own size.
        QTRY_COMPARE_WITH_TIMEOUT(look().value(u"day").toInt(), 720, 30000);
        // Stricter than the wait above, which accepted any text beginning with "Server answering".
        QVERIFY2(seen.value(u"health").toString().startsWith(QStringLiteral("Server answering since ")),
                 qPrintable(seen.value(u"health").toString()));
        // The token went into the cookie and out of the address.
        QCOMPARE(seen.value(u"href").toString(), QStringLiteral("http://127.0.0.1:%1/").arg(webPort));

        // A mark on this very document: a reload would lose it.
        browser.evaluate(QStringLiteral("window.testMark = 'still the same page'"));
        // Taken before the banned player joins, so the later comparison shows that updates reached
        // the page after this point.
        const int updatesBefore = look().value(u"updates").toInt();
        QVERIFY(sim.addPlayer(QStringLiteral("Cheater"), 50) >= 0);
        // Cell 1 holds the action and cell 3 the player. A shorter row yields empty strings here
        // and does not match.
        const auto kickedCheater = [&] {
            for (const QJsonValue &row : look().value(u"history").toArray()) {
                const QJsonArray cells = row.toArray();
                if (cells.at(1).toString() == u"kick" && cells.at(3).toString() == u"Cheater")
                    return true;
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(kickedCheater(), qPrintable(QString::fromUtf8(QJsonDocument(seen).toJson()) + err), 90000);
        // These checks use the snapshot in which the kick was found, so the mark, the update count
        // and the new history row belong to one document.
        QCOMPARE(seen.value(u"mark").toString(), QStringLiteral("still the same page"));
        QVERIFY(seen.value(u"updates").toInt() > updatesBefore);
        QCOMPARE(seen.value(u"images").toInt(), 0);

        browser.close();
        // An orderly stop is part of the test: the program has to end by itself within the time
        // and return 0. The guard then finds nothing left to stop.
        brimvale.terminate();
        QVERIFY(brimvale.waitForFinished(30000));
        QCOMPARE(brimvale.exitCode(), 0);
        // Called only to collect what was written up to the exit; the result is not needed.
        stderrHas(QString());
        QVERIFY2(!err.contains(Token), qPrintable(err));
        QVERIFY(!Files::readText(work + "servlog.txt").contains(Token));
    }
};

QTEST_GUILESS_MAIN(TestStatusPageBrowser)
#include "tst_statuspage_browser.moc"
