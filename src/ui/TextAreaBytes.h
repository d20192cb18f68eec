#pragma once

#include "lists/ListText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

// What a text area holds as a list file's bytes. Its plain text would turn a no-break space
// (A0) into a blank, so the document's own text is taken.
inline QByteArray textAreaBytes(const QPlainTextEdit *edit)
{
    return ListText::toFile(edit->document()->toRawText());
}
