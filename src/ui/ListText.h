#pragma once

#include <QByteArray>
#include <QString>

class QPlainTextEdit;

// A list file's bytes as a text area shows them, and back: CR LF inside the files, line feeds in
// the widget. Every byte 01-FF is one character both ways; a bare CR, which the text area would
// take for a line end, is shown as the symbol for it and stays inside its entry.
namespace ListText {

QString toEditor(const QByteArray &bytes);
QByteArray toFile(const QString &text);
// What the text area holds as a file's bytes. Its plain text would turn a no-break space
// (A0) into a blank, so the document's own text is taken.
QByteArray toFile(const QPlainTextEdit *edit);

} // namespace ListText
