/*
 * Drives the command dialog with key presses and mouse clicks against an engine connected to a
 * simulated server. init() builds the engine, starts the server and connects the two; each test
 * then opens the dialog, types, closes it, and compares what the server received with what the
 * engine shows, logs or stores. Settings, roster and prepared answers have to be in place before
 * the send, because the dialog acts on them while the click is being handled. cleanup() takes the
 * pieces down again, dialog first and engine last.
 */
#include "SimServer.h"
#include "TestEngine.h"
#include "UiFixture.h"
#include "ui/OtherCommandDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <optional>

class TestOtherCommandDialog : public QObject, private UiFixture::DialogTest<OtherCommandDialog>
{
    Q_OBJECT

private:
    std::unique_ptr<SimServer> sim;
    // The first dereference goes through the pointer to the test engine, the second yields its
    // Assembly, so this is valid only between startEngine() in init() and t.reset() in cleanup().
    Assembly &e() { return **t; }

    void type(const QString &text)
    {
        // The field is given the focus first, as a user would have it before typing.
        dialog->txtCommand->setFocus();
        QTest::keyClicks(dialog->txtCommand, text);
    }
    void send() { QTest::mouseClick(dialog->cmdSend, Qt::LeftButton); }
    // Bob in slot 3 of the roster, the ban settings as given.
    void bobOnSlot3(bool ban)
    {
        e().settings().Ban = ban;
        e().settings().BanFor = 100;
        e().settings().BanType = 1;
        UiFixture::seatAnnAndBob(*t);
    }

private slots:
    void init()
    {
        startEngine();
        sim = std::make_unique<SimServer>();
        // The server has to be listening before the engine connects to it in the next step.
        QVERIFY2(sim->start(), qPrintable(sim->errorString()));
        QVERIFY(connectToSim(*t, *sim, 0.05));
    }
    void cleanup()
    {
        // The dialog goes before the server and the engine it was opened on; the check on t needs
        // the engine still alive.
        dialog.reset();
        QVERIFY(t->endedWith.isEmpty());
        sim.reset();
        t.reset();
    }

    void blanksOnlySendNothing()
    {
        open();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Other Command"));
        type(QStringLiteral("   "));
        send();
        QVERIFY(!dialog->isVisible());
        // Gives a stray command time to arrive, so that the empty list below is not merely read
        // too early.
        QVERIFY(!sim->waitForCommands(1, 300));
        QVERIFY(sim->commands().isEmpty());
        QVERIFY(t->dialogs.messages.isEmpty());
    }

    void commandSentTrimmed()
    {
        open();
        type(QStringLiteral("  sv_maxclients 20  "));
        send();
        QVERIFY(!dialog->isVisible());
        // Only the outer blanks go, the one between name and value stays. The list is read without
        // a wait, so the command must have reached the server by the time the click returns.
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("sv_maxclients 20")});
        // Echoed into the activity output, the password never.
        QVERIFY(e().output().text().contains(QStringLiteral(">sv_maxclients 20")));
        QVERIFY(!e().output().text().contains(sim->password()));
    }

    void enterSends()
    {
        open();
        type(QStringLiteral("serverinfo"));
        QTest::keyClick(dialog->txtCommand, Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("serverinfo")});
    }

    void clientkickOffersTheBan_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No sends only the kick") << false;
        QTest::newRow("Yes bans") << true;
    }
    void clientkickOffersTheBan()
    {
        QFETCH(bool, yes);
        bobOnSlot3(true);
        // Queued before the send, since the question comes up while the click is still being
        // handled.
        t->dialogs.answers = {yes};
        open();
        type(QStringLiteral("clientkick 3"));
        send();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(t->dialogs.questions, QStringList{QStringLiteral("Do you want to ban Bob?")});
        // The kick goes out whichever answer is given; only the ban depends on it.
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("clientkick 3")});
        QCOMPARE(e().lists().BannedIPs, yes ? QStringList{QStringLiteral("10.0.0.3")} : QStringList{});
        // The ban has to be in the work file as well as in the list in memory, and in neither
        // after a No.
        QCOMPARE(t->readWorkFile(QStringLiteral("bannedIP.txt")).contains(QStringLiteral("10.0.0.3")), yes);
    }

    // Each row misses one condition for the offer: a number after the command, a seated client
    // with that number, the lower-case spelling, or banning switched on. The command itself is
    // still sent as typed.
    void clientkickWithoutOffer_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("ban");
        QTest::newRow("clientkick abc") << "clientkick abc" << true;
        QTest::newRow("no such client") << "clientkick 99" << true;
        QTest::newRow("capital C") << "Clientkick 3" << true;
        QTest::newRow("beyond a client number") << "clientkick 99999" << true;
        QTest::newRow("banning off") << "clientkick 3" << false;
    }
    void clientkickWithoutOffer()
    {
        QFETCH(QString, command);
        QFETCH(bool, ban);
        bobOnSlot3(ban);
        open();
        type(command);
        send();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(sim->commands(), QStringList{command});
        QVERIFY(t->dialogs.questions.isEmpty());
        QVERIFY(e().lists().BannedIPs.isEmpty());
    }

    // A password set from the window goes to the server as typed; the activity output and the
    // server log, verbose or brief, show its name and a mask, also when no reply comes.
    void typedSecretIsMasked_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("brief");
        QTest::addColumn<bool>("silent");
        const QString mask = QStringLiteral("********");
        // The secrets all contain "s3cret", so one search at the end of the test finds a leak from
        // any row.
        QTest::addRow("rconpassword") << "rconpassword N3w-s3cret" << "rconpassword " + mask << false << false;
        QTest::addRow("g_password, brief log") << "g_password Xy-s3cret" << "g_password " + mask << true << false;
        // The quoted value holds a blank; the mask has to cover both words, not just the first.
        QTest::addRow("sv_privatepassword, two words") << "sv_privatepassword \"two s3cret\""
                                                       << "sv_privatepassword " + mask << false << false;
        QTest::addRow("through seta, any case") << "seta RconPassword Ab-s3cret" << "seta RconPassword " + mask << false
                                                << false;
        QTest::addRow("no reply") << "rconpassword Nr-s3cret" << "rconpassword " + mask << false << true;
        // Without a value there is nothing to hide, so the shown text equals the command.
        QTest::addRow("only asked for") << "rconpassword" << "rconpassword" << false << false;
        QTest::addRow("said, not set") << "say my s3cret password" << "say my s3cret password" << false << false;
    }
    void typedSecretIsMasked()
    {
        QFETCH(QString, command);
        QFETCH(QString, shown);
        QFETCH(bool, brief);
        QFETCH(bool, silent);
        e().settings().SaveLog = true;
        e().settings().LogBrief = brief;
        e().serverLog().OpenServerLog();
        QVERIFY(sim->setSilent(silent));
        open();
        type(command);
        send();
        // The log is closed before its file is read back below.
        e().serverLog().CloseServerLog();

        // One datagram in the silent row too: a missing reply must not cause a second send.
        QCOMPARE(sim->datagrams().size(), 1);
        // The server gets the real value: four 0xFF bytes, 0x02, "rcon ", the password, a blank
        // and the unmasked command.
        QCOMPARE(sim->datagrams().first(), "\xFF\xFF\xFF\xFF\x02rcon " + sim->password().toLatin1() + ' ' + command.toLatin1());
        const QString output = e().output().text();
        const QString log = t->readWorkFile(QStringLiteral("servlog.txt"));
        QVERIFY2(output.contains(u'>' + shown + QStringLiteral("\r\n")), qPrintable(output));
        // In the brief log the command follows a line break directly, in the verbose one it
        // follows a ">".
        QVERIFY2(log.contains((brief ? QStringLiteral("\r\n") : QStringLiteral(">")) + shown + QStringLiteral("\r\n")),
                 qPrintable(log));
        if (silent)
            QVERIFY2(log.contains(QStringLiteral("Couldn't send ") + shown + QStringLiteral("\r\n")), qPrintable(log));
        // Rows where nothing is masked are left out, as the "say" row rightly shows "s3cret".
        if (shown != command) {
            QVERIFY(!output.contains(QStringLiteral("s3cret")));
            QVERIFY(!log.contains(QStringLiteral("s3cret")));
        }
    }

    void busyQueueRefuses()
    {
        // Kept in an optional so that the hold can be released in the middle of the test rather
        // than at its end.
        std::optional<CommandQueue::Hold> held(std::in_place, e().queue());
        open();
        type(QStringLiteral("status"));
        send();
        // Released before the wait below: a command that had been queued instead of refused would
        // now go out and be caught.
        held.reset();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(t->dialogs.messages, QStringList{QStringLiteral("Unable to send command: Server Queue")});
        QVERIFY(!sim->waitForCommands(1, 300));
    }

    void runningCycleRestartedHoweverItCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("running");
        for (const char *how : {"send", "cancel", "close box", "escape"})
            QTest::addRow("%s while running", how) << QString::fromLatin1(how) << true;
        QTest::newRow("send while stopped") << "send" << false;
        QTest::newRow("cancel while stopped") << "cancel" << false;
    }
    void runningCycleRestartedHoweverItCloses()
    {
        QFETCH(QString, how);
        QFETCH(bool, running);
        if (running) {
            e().operation().cmdStart_Click();
            QVERIFY(e().operation().running());
        }
        // Drops what the server recorded while the cycle was starting, so the comparison below
        // covers only what follows the opening of the dialog.
        sim->clearLogs();
        open();
        // Opening the dialog alone stops the cycle and its check timer.
        QCOMPARE(e().operation().running(), false);
        QCOMPARE(e().check().checkTimer().isActive(), false);
        if (how == "send") {
            type(QStringLiteral("say hello"));
            send();
        } else if (how == "cancel") {
            QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        } else if (how == "close box") {
            dialog->close();
        } else {
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        }
        QVERIFY(!dialog->isVisible());
        QCOMPARE(e().operation().running(), running);
        QCOMPARE(e().check().checkTimer().isActive(), running);
        QCOMPARE(e().presenter().progressTimer().isActive(), running);
        QCOMPARE(t->view.startCaption, running ? QStringLiteral("Stop") : QStringLiteral("Start"));
        // The restart asks for the player list at once, as Start does; once only.
        QStringList expected;
        if (how == "send")
            expected << QStringLiteral("say hello");
        if (running)
            expected << QStringLiteral("status");
        // Order counts: sending while running gives "say hello" and then "status", cancelling
        // while running gives "status" alone, and cancelling while stopped gives nothing.
        QCOMPARE(sim->commands(), expected);
        // Destroying the closed dialog must not change the state a second time.
        dialog.reset();
        QCOMPARE(e().operation().running(), running);
        // The same button stops a running cycle, so none is left active when cleanup() begins.
        if (running)
            e().operation().cmdStart_Click();
    }
};

QTEST_MAIN(TestOtherCommandDialog)
#include "tst_othercommanddialog.moc"
