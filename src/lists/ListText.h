#pragma once

#include <QByteArray>
#include <QString>

// A list file's bytes as a text area shows them, and back: CR LF inside the files, line feeds in
// the widget. Every byte 01-FF is one character both ways; a bare CR, which the text area would
// take for a line end, is shown as the symbol for it and stays inside its entry.
namespace ListText {

QString toEditor(const QByteArray &bytes);
// Paragraph and line separators (a text area's own line ends) count as line feeds too.
QByteArray toFile(const QString &text);

} // namespace ListText
