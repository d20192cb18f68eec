#include "core/ActivityOutput.h"

#include <utility>

void ActivityOutput::append(const QString &piece)
{
    if (!m_shown)
        return;
    flushCaret();
    m_text += piece;
    emit appended(piece);
}

void ActivityOutput::appendEcho(const QString &Cmd, const QString &piece)
{
    if (!m_shown)
        return;
    const qsizetype mark = piece.indexOf(u'>');
    m_echoes.append(Echo{Cmd, m_text.size(), m_text.size() + (mark < 0 ? 0 : mark + 1)});
    append(piece);
}

void ActivityOutput::appendReply(const QString &piece)
{
    if (!m_shown)
        return;
    if (m_text.size() >= Bound) {
        flushCaret();
        // Emptying the box whole would take the echo of the command being answered with it,
        // and the first part of a reply that comes in several datagrams.
        if (!m_echoes.isEmpty() && m_text.size() - m_echoes.last().start < KeptBound)
            keepFrom(m_echoes.last().start);
        else
            clear();
    }
    m_text += piece;
    // Showing text and moving the caret lay out the end of the box: a reply in several
    // datagrams is shown in one piece, and the caret moved once, after its last one. Anything
    // else appended first sees the box as it would have been.
    m_shownPending += piece;
    if (!m_caretPending) {
        m_caretPending = true;
        QMetaObject::invokeMethod(this, &ActivityOutput::flushCaret, Qt::QueuedConnection);
    }
}

void ActivityOutput::flushCaret()
{
    if (!m_caretPending)
        return;
    m_caretPending = false;
    if (!m_shownPending.isEmpty())
        emit appended(std::exchange(m_shownPending, QString()));
    emit caretToEnd();
}

void ActivityOutput::clear()
{
    // What is still to be shown goes with the rest: an empty box has its caret at the start.
    m_caretPending = false;
    m_shownPending.clear();
    m_text.resize(0);
    m_echoes.clear();
    emit cleared();
}

qsizetype ActivityOutput::echoAt(const QString &Cmd) const
{
    for (auto echo = m_echoes.crbegin(); echo != m_echoes.crend(); ++echo)
        if (echo->cmd == Cmd)
            return echo->at;
    return -1;
}

void ActivityOutput::keepFrom(qsizetype start)
{
    if (start <= 0)
        return;
    const QString kept = m_text.mid(start);
    QList<Echo> echoes;
    for (const Echo &echo : std::as_const(m_echoes))
        if (echo.start >= start)
            echoes.append(Echo{echo.cmd, echo.start - start, echo.at - start});
    m_text.resize(0);
    emit cleared();
    m_echoes = echoes;
    append(kept);
}
