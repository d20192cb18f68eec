/*
 * Checks the text made for display and logging from commands and replies: the echoed command with
 * its underline, the hiding of password values, the response time caption and the layout of a
 * reply. Each slot takes rows of input and expected text from its data slot and compares exact
 * strings. Datagrams are written out as bytes and turned into Latin-1 strings before the call, so
 * one character stands for one byte.
 */
#include "link/Framing.h"

#include <QTest>

// The pure wire helpers, where a socket would only get in the way.
class TestFraming : public QObject
{
    Q_OBJECT
private slots:
    void echoUnderlineMatchesTheLine_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("Cmd");
        QTest::addColumn<int>("underline");
        // The underline is as long as time, ">" and command together: 10 + 1 + 6 = 17. With an
        // 8-character time it is 15, and 9 when the command is empty.
        QTest::addRow("6 characters at a 10-character time") << QStringLiteral("1:00:00 PM") << QStringLiteral("status") << 17;
        QTest::addRow("6 characters at 8") << QStringLiteral("13:00:00") << QStringLiteral("status") << 15;
        QTest::addRow("empty command") << QStringLiteral("13:00:00") << QString() << 9;
    }
    void echoUnderlineMatchesTheLine()
    {
        QFETCH(QString, time);
        QFETCH(QString, Cmd);
        QFETCH(int, underline);
        QCOMPARE(Framing::echo(time, Cmd), time + u'>' + Cmd + "\r\n" + QString(underline, u'=') + "\r\n");
    }

    // What the echo and the log show of a typed line: every command of it that sets a password
    // variable, quoted names too, with its value hidden; the rest as typed.
    void maskedCommands_data()
    {
        QTest::addColumn<QString>("Cmd");
        QTest::addColumn<QString>("shown");
        const QString m = QStringLiteral("********");
        QTest::addRow("plain") << "rconpassword X1" << "rconpassword " + m;
        QTest::addRow("after another command") << "status; rconpassword X1" << "status; rconpassword " + m;
        QTest::addRow("between two") << "status;rconpassword X1;serverinfo" << "status;rconpassword " + m + ";serverinfo";
        QTest::addRow("after a line break") << "status\nseta g_password X1" << "status\nseta g_password " + m;
        QTest::addRow("quoted name") << "\"rconpassword\" X1" << "\"rconpassword\" " + m;
        QTest::addRow("seta, quoted name") << "seta \"g_password\" X1" << "seta \"g_password\" " + m;
        // Commands are split at semicolons outside quotes only. Here the whole quoted part is an
        // argument of say, so it is shown as typed.
        QTest::addRow("semicolon inside quotes splits nothing")
            << "say \"a;rconpassword X1\"" << "say \"a;rconpassword X1\"";
        // The value runs to its closing quote, past the semicolon inside. The mask takes the place
        // of the quotes too, and the next command follows unchanged.
        QTest::addRow("quoted value with a semicolon") << "g_password \"X1;X2\"; status" << "g_password " + m + "; status";
        // A name with no value after it is a question to the server, so there is nothing to hide.
        QTest::addRow("bare query stays") << "status; rconpassword" << "status; rconpassword";
        QTest::addRow("other cvar") << "sv_hostname X1" << "sv_hostname X1";
    }
    void maskedCommands()
    {
        QFETCH(QString, Cmd);
        QFETCH(QString, shown);
        QCOMPARE(Framing::masked(Cmd), shown);
        // The echo has to apply the same masking itself, since it is given the command as typed.
        QVERIFY(Framing::echo(QStringLiteral("12:00:00"), Cmd).contains(shown));
    }

    // The answer to a bare query of a password variable is shown and logged without its value.
    void maskedReplies_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("shown");
        const QByteArray print = "\xFF\xFF\xFF\xFF\x01print\n";
        // The default is hidden as well as the current value, and the mask has the same eight
        // characters whatever the length of what it covers.
        QTest::addRow("rconpassword") << print + "\"rconpassword\" is:\"X1^7\" default:\"^7\"\n"
                                      << "\"rconpassword\" is:\"********\" default:\"********\"\r\n";
        // The variable is recognised in any case, but its name is shown as the server wrote it.
        QTest::addRow("g_password, any case") << print + "\"G_Password\" is:\"X1\"\n"
                                              << "\"G_Password\" is:\"********\"\r\n";
        QTest::addRow("two lines, the other kept") << print + "\"sv_hostname\" is:\"Mine\"\n\"g_password\" is:\"X1\"\nok\n"
                                                   << "\"sv_hostname\" is:\"Mine\"\r\n\"g_password\" is:\"********\"\r\nok\r\n";
        QTest::addRow("other cvar") << print + "\"sv_hostname\" is:\"X1\"\n" << "\"sv_hostname\" is:\"X1\"\r\n";
    }
    void maskedReplies()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, shown);
        // Besides the masking, the expected text lacks the print prefix and has each LF turned
        // into CR LF.
        QCOMPARE(Framing::replyText(QString::fromLatin1(datagram)), shown);
    }

    void responseTimeRounding_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QString>("caption");
        // Binary fractions, so the half is exact.
        QTest::addRow("half to even, down") << 0.0625 << QStringLiteral("62 ms");
        // 0.1875 s is 187.5 ms and goes up to the even 188, while 62.5 ms goes down to the even
        // 62. Plain rounding up at the half would give 63 there.
        QTest::addRow("half to even, up") << 0.1875 << QStringLiteral("188 ms");
        QTest::addRow("none") << 0.0 << QStringLiteral("0 ms");
        // 32.768 s is 32768 ms, one more than a signed 16-bit number holds, so the caption gives
        // the limit instead of the time.
        QTest::addRow("just past 16 bits") << 32.768 << QStringLiteral(">32767 ms");
    }
    void responseTimeRounding()
    {
        QFETCH(double, elapsed);
        QFETCH(QString, caption);
        // A start of 1000 s shows that the difference counts, not the end time. Adding the binary
        // fractions to it loses nothing, so the halves stay exact.
        QCOMPARE(Framing::responseTime(1000.0, 1000.0 + elapsed), caption);
    }
    // A light reply as the activity box shows it: no prefix bytes before "statusResponse".
    void lightReplyShownWithoutItsPrefix_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("shown");
        QTest::newRow("as the server sends it") << QByteArray("\xFF\xFF\xFF\xFF\x01statusResponse\n\\mapname\\dm\n45 \"Bob\"\n")
                                                << QStringLiteral("statusResponse\r\n\\mapname\\dm\r\n45 \"Bob\"\r\n");
        QTest::newRow("without the byte after the FF") << QByteArray("\xFF\xFF\xFF\xFFstatusResponse\n")
                                                       << QStringLiteral("statusResponse\r\n");
        // Only the word statusResponse has its prefix removed. Other replies keep all five bytes,
        // though their line ends are still converted.
        QTest::newRow("other text after the FF stays") << QByteArray("\xFF\xFF\xFF\xFF\x01infoResponse\n")
                                                       << QString::fromLatin1("\xFF\xFF\xFF\xFF\x01infoResponse\r\n");
        // The prefix is looked for at the start of the datagram only, so one byte before it is
        // enough to leave everything as it came.
        QTest::newRow("statusResponse later in a datagram stays")
            << QByteArray("x\xFF\xFF\xFF\xFF\x01statusResponse") << QString::fromLatin1("x\xFF\xFF\xFF\xFF\x01statusResponse");
    }
    void lightReplyShownWithoutItsPrefix()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, shown);
        QCOMPARE(Framing::replyText(QString::fromLatin1(datagram)), shown);
    }
};

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
