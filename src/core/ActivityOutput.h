#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The activity box's text: a view of the commands sent, the replies taken in and the notices,
// told to it as they happen. The window listens to the signals and appends; nothing replaces
// the whole text. No check reads it back: each request gets its own reply from the queue.
class ActivityOutput : public QObject
{
    Q_OBJECT
public:
    // How much text the box keeps: past Bound, the next reply first cuts it back.
    static constexpr qsizetype Bound = 24000;
    // A cut keeps the latest exchange in view, its echo and its reply so far, while that is
    // shorter than this: a reply is never shown without its start, and only a server that will
    // not stop talking has its reply cut away.
    static constexpr qsizetype KeptBound = 4 * Bound;

    // Room for a full box and a reply from the start: the box is filled and cut back all day,
    // and keeps its buffer, so a reply never waits for the text before it to be copied.
    ActivityOutput() { m_text.reserve(2 * Bound); }

    // Without a box to show it (brimvaled) nothing reads the text: it is neither kept nor told.
    void setShown(bool shown) { m_shown = shown; }

    const QString &text() const { return m_text; }
    qsizetype size() const { return m_text.size(); }

    // A notice: appended as is, no bound check, the caret stays.
    void append(const QString &piece);
    // The echo of a sent command (piece holds Cmd after the first '>'): appended like a notice,
    // and its place is kept, so that the bound spares the exchange it starts.
    void appendEcho(const QString &Cmd, const QString &piece);
    // A reply datagram's text. When the box holds Bound characters or more it is first cut
    // back to the latest echo (emptied when there is none, or when what follows the echo has
    // reached KeptBound). The window is handed the text and the caret moves to the end
    // afterwards: once for datagrams that come one after another, before anything else is
    // appended, or when events next run.
    void appendReply(const QString &piece);
    // Shows a reply still waiting to be shown and moves the caret now.
    void flushCaret();
    void clear();

    // Where Cmd begins in its latest echo still in the box; -1 when there is none. Read only by
    // the force kick's reply, until that comes from its own request.
    qsizetype echoAt(const QString &Cmd) const;

signals:
    void appended(const QString &piece);
    void cleared();
    void caretToEnd();

private:
    struct Echo
    {
        QString cmd;
        qsizetype start = 0; // where the echo's piece begins
        qsizetype at = 0;    // where Cmd begins
    };

    void keepFrom(qsizetype start);

    QString m_text;
    QList<Echo> m_echoes; // in the order appended, all still in the box
    bool m_shown = true;
    bool m_caretPending = false;
    QString m_shownPending; // reply text appended but not yet handed to the window
};
