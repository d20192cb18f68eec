#pragma once

#include <QByteArray>
#include <QString>

// A list file's bytes as a text area shows them, and back: CR LF inside the files, line feeds in
// the widget. Every byte is one character both ways.
namespace ListText {

QString toEditor(const QByteArray &bytes);
QByteArray toFile(const QString &text);

} // namespace ListText
