#include "core/ActivityOutput.h"

void ActivityOutput::append(const QString &piece)
{
    m_text += piece;
    emit appended(piece);
}

void ActivityOutput::appendReply(const QString &piece)
{
    if (m_text.size() >= Bound)
        clear();
    append(piece);
    emit caretToEnd();
}

void ActivityOutput::clear()
{
    m_text.clear();
    emit cleared();
}
