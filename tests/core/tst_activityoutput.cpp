/*
 * Checks when text given to ActivityOutput reaches its listeners through the appended and
 * caretToEnd signals. Replies join text() at once but wait to be signalled until events run, or
 * until append or flushCaret pushes them out; clear drops those still waiting. Each test feeds a
 * fresh object and compares the signalled pieces, in order, with what went in.
 */
#include "core/ActivityOutput.h"

#include <QSignalSpy>
#include <QtTest>

// The window is handed a run of reply datagrams in one piece, yet sees the text in the order it
// was appended, and the parser reads every datagram at once.
class TestActivityOutput : public QObject
{
    Q_OBJECT

    static QStringList shown(const QSignalSpy &spy)
    {
        QStringList pieces;
        for (const QList<QVariant> &args : spy)
            pieces << args.at(0).toString();
        return pieces;
    }

private slots:
    void repliesShownInOnePiece()
    {
        ActivityOutput out;
        QSignalSpy appended(&out, &ActivityOutput::appended);
        QSignalSpy caret(&out, &ActivityOutput::caretToEnd);
        out.appendEcho(QStringLiteral("status"), QStringLiteral("\r\n12:00:00>status\r\n"));
        out.appendReply(QStringLiteral("one\r\n"));
        out.appendReply(QStringLiteral("two\r\n"));
        out.appendReply(QStringLiteral("three\r\n"));
        // Read at once by the parser, shown when events next run.
        QCOMPARE(out.text(), QStringLiteral("\r\n12:00:00>status\r\none\r\ntwo\r\nthree\r\n"));
        // No events may run between the first append and this check, or the waiting replies would
        // already have been signalled.
        QCOMPARE(shown(appended), QStringList{QStringLiteral("\r\n12:00:00>status\r\n")});
        // QTRY_COMPARE runs the event loop while it waits, which lets the three replies out as one
        // piece with one caret move.
        QTRY_COMPARE(caret.size(), 1);
        QCOMPARE(shown(appended),
                 (QStringList{QStringLiteral("\r\n12:00:00>status\r\n"), QStringLiteral("one\r\ntwo\r\nthree\r\n")}));
    }

    void noticeAfterARepliesFollowsIt()
    {
        ActivityOutput out;
        QSignalSpy appended(&out, &ActivityOutput::appended);
        QSignalSpy caret(&out, &ActivityOutput::caretToEnd);
        out.appendReply(QStringLiteral("reply\r\n"));
        out.append(QStringLiteral("notice\r\n"));
        // No events have run here: append itself sends the waiting reply first, as a piece of its
        // own.
        QCOMPARE(shown(appended), (QStringList{QStringLiteral("reply\r\n"), QStringLiteral("notice\r\n")}));
        QCOMPARE(caret.size(), 1);
        out.appendReply(QStringLiteral("late\r\n"));
        out.flushCaret();
        QCOMPARE(shown(appended).last(), QStringLiteral("late\r\n"));
        QCOMPARE(caret.size(), 2);
    }

    void clearedBeforeShownIsNeverShown()
    {
        ActivityOutput out;
        QSignalSpy appended(&out, &ActivityOutput::appended);
        QSignalSpy caret(&out, &ActivityOutput::caretToEnd);
        out.appendReply(QStringLiteral("gone\r\n"));
        out.clear();
        out.append(QStringLiteral("after\r\n"));
        // Gives a delivery still scheduled from before clear its chance to run, so a leftover
        // would show in the checks below.
        QCoreApplication::processEvents();
        QCOMPARE(shown(appended), QStringList{QStringLiteral("after\r\n")});
        // With no reply waiting, append signals its text but no caret move.
        QCOMPARE(caret.size(), 0);
        QCOMPARE(out.text(), QStringLiteral("after\r\n"));
    }
};

QTEST_MAIN(TestActivityOutput)
#include "tst_activityoutput.moc"
