#include "SimRun.h"

#include <QTest>

namespace {

// Whole entries of the server log that begin with text (the stamp line before them aside).
int logEntries(TestEngine &t, const QString &text)
{
    return static_cast<int>(t.readWorkFile(QStringLiteral("servlog.txt")).count(QStringLiteral("]\r\n") + text));
}

} // namespace

// The health as the checks see it against the simulator: told on standard error, in the
// server log, in the activity output and in the window, once per change.
class TestServerHealthSim : public QObject
{
    Q_OBJECT
private slots:
    void silentThenBack()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Bob num=0\n")), qPrintable(c.sim.errorString()));
        c.openLog();
        c.t.clock.setTime(QTime(19, 18, 0), true);
        c.check();
        c.check();
        QVERIFY(c.sim.setSilent(true));
        c.t.clock.setTime(QTime(19, 20, 0), true);
        for (int i = 0; i < 5; ++i)
            c.check();
        QVERIFY(c.sim.setSilent(false));
        c.check();
        c.check();

        const QStringList expected{QStringLiteral("Server answering"),
                                   QStringLiteral("Server not answering since 19:20:00 (no reply to 3 checks in a row)"),
                                   QStringLiteral("Server answering again")};
        QCOMPARE(c.t.printed, expected);
        QCOMPARE(c.t.view.serverHealth, (QStringList{QStringLiteral("Server: answering"),
                                                     QStringLiteral("Server: not answering since 19:20"),
                                                     QStringLiteral("Server: answering")}));
        QVERIFY(!c.t.view.healthTrouble);
        for (const QString &line : expected) {
            QCOMPARE(logEntries(c.t, line + QStringLiteral("\r\n")), 1);
            QCOMPARE(c.t->output().text().count(line + QStringLiteral("\r\n")), 1);
        }
        // Each silent check still says what it always said, in the output and in the log.
        QCOMPARE(c.t->output().text().count(QStringLiteral("Warning: SendCommands timed out.")), 5);
        QCOMPARE(c.t.readWorkFile(QStringLiteral("servlog.txt"))
                     .count(QStringLiteral("\r\nError: SendCommands timed out waiting for response. Couldn't send status\r\n")),
                 5);
    }

    void wrongPasswordOnce()
    {
        SimRun c;
        QVERIFY2(c.start(QStringLiteral("add Bob num=0\n")), qPrintable(c.sim.errorString()));
        c.t->settings().StatusInterval = 2; // light and full scans in turn
        c.check();
        QVERIFY(c.sim.setPassword(QStringLiteral("changed")));
        for (int i = 0; i < 5; ++i)
            c.check();
        QCOMPARE(c.t.printed, (QStringList{QStringLiteral("Server answering"),
                                           QStringLiteral("Server says wrong rcon password (\"Bad rconpassword.\"): "
                                                          "kicks, bans and announcements cannot work")}));
        QVERIFY(c.t.view.healthTrouble);
        QVERIFY(c.t.view.serverHealth.last().startsWith(QStringLiteral("Server: wrong rcon password since ")));
        // The administrator types the new password: the next full scan clears it.
        c.t->presenter().passwordEdited(QStringLiteral("changed"));
        c.check();
        c.check();
        QCOMPARE(c.t.printed.size(), 3);
        QCOMPARE(c.t.printed.last(), QStringLiteral("Server answering again"));
        QVERIFY(!c.t.view.healthTrouble);
    }

    void unresolvableHostRecordedOnce()
    {
        // The untouched default address: every check's send fails, the server never answers.
        SimRun c;
        QVERIFY2(c.start({}), qPrintable(c.sim.errorString()));
        c.t->settings().Host = QStringLiteral("000.000.000.000");
        for (int i = 0; i < 4; ++i) {
            c.check();
            c.t.clock.advanceSecs(20);
        }
        const QString errors = c.t.readWorkFile(QStringLiteral("ErrLog.txt"));
        QCOMPARE(errors.count(QStringLiteral("Host not found: 000.000.000.000")), 1);
        QCOMPARE(c.t.printed, QStringList{QStringLiteral(
                                  "Server not answering since 12:00:00 (no reply to 3 checks in a row)")});
        QVERIFY(c.t.endedWith.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServerHealthSim)
#include "tst_serverhealth_sim.moc"
