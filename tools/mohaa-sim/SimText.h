#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Splitting and quoting of the simulator's control lines and of the console commands it receives.
namespace SimText {

struct Token
{
    QByteArray text;    // decoded
    qsizetype begin = 0; // first byte in the line
    qsizetype end = 0;   // one past the last byte in the line
};

// Control lines: words split at blanks and tabs; "..." groups words and may be part of a word
// (ip="10.0.0.1"); inside quotes \\ \" \n \r \t \0 and \xHH stand for one byte.
bool splitControl(const QByteArray &line, QList<Token> *tokens, QString *error);

// The text argument at the end of a control line: one quoted string (escapes decoded) when it
// starts with a double quote, otherwise the rest of the line exactly as it stands.
bool restOfLine(const QByteArray &line, qsizetype from, QByteArray *text, QString *error);

// A console command as the server splits it: words at white space, "..." groups words, no escapes.
QList<Token> splitConsole(const QByteArray &command);

// Printable ASCII as is, \\ for a backslash, \" for a quote, \xHH for every other byte.
QByteArray escape(const QByteArray &bytes);
QByteArray quote(const QByteArray &bytes); // escape() inside double quotes

bool toInt(const QByteArray &text, int *value);

} // namespace SimText
