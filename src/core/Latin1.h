#pragma once

#include <QByteArray>
#include <QString>

// Text is 8-bit: every byte is one character (U+0000..U+00FF) and back.
namespace Latin1 {

inline QString fromBytes(const QByteArray &bytes) { return QString::fromLatin1(bytes); }
// Characters above U+00FF cannot come from outside; they become '?'.
inline QByteArray toBytes(const QString &text) { return text.toLatin1(); }

// Leading and trailing blanks (spaces) removed; tabs and other bytes stay.
QString trimBlanks(const QString &text);
// Upper case as the Windows-1252 code page has it: é -> É, š -> Š, ÿ -> Ÿ; others unchanged.
QString upper(const QString &text);

} // namespace Latin1
