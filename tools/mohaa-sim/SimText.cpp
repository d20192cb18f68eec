/*
 * Cuts control lines and console commands into words, and turns raw bytes into printable text and
 * back. The two splitters follow different rules: splitControl() decodes escapes in quoted
 * sections through readQuoted() and can fail with an error, whereas splitConsole() knows no
 * escapes and accepts whatever it gets. Both record where a word begins and ends in the input, so
 * a caller can return to the untouched bytes after it. What escape() writes, readQuoted() decodes
 * to the same bytes.
 */
#include "SimText.h"

namespace SimText {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// -1 marks a character that is no hex digit; readQuoted() uses the same value for a digit past the
// end of the line.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one quoted section starting at line[i] == '"'; leaves i after the closing quote.
bool readQuoted(const QByteArray &line, qsizetype &i, QByteArray *out, QString *error)
{
    ++i;
    while (i < line.size()) {
        const char c = line.at(i);
        if (c == '"') {
            ++i;
            return true;
        }
        if (c != '\\') {
            out->append(c);
            ++i;
            continue;
        }
        // A backslash as the last byte has nothing to escape, so it ends in the error for a
        // missing closing quote.
        if (i + 1 >= line.size())
            break;
        const char e = line.at(i + 1);
        i += 2;
        switch (e) {
        case '\\': out->append('\\'); break;
        case '"': out->append('"'); break;
        case 'n': out->append('\n'); break;
        case 'r': out->append('\r'); break;
        case 't': out->append('\t'); break;
        case '0': out->append('\0'); break;
        case 'x': {
            const int hi = i < line.size() ? hexValue(line.at(i)) : -1;
            const int lo = i + 1 < line.size() ? hexValue(line.at(i + 1)) : -1;
            if (hi < 0 || lo < 0) {
                *error = QStringLiteral("\\x needs two hex digits");
                return false;
            }
            // For \x4A, hi is 4 and lo is 10, which gives byte 74, the letter J.
            out->append(static_cast<char>(hi * 16 + lo));
            i += 2;
            break;
        }
        default:
            *error = QStringLiteral("unknown escape \\") + QChar::fromLatin1(e);
            return false;
        }
    }
    *error = QStringLiteral("missing closing quote");
    return false;
}

} // namespace

bool splitControl(const QByteArray &line, QList<Token> *tokens, QString *error)
{
    tokens->clear();
    qsizetype i = 0;
    while (true) {
        while (i < line.size() && isBlank(line.at(i)))
            ++i;
        if (i >= line.size())
            return true;
        Token token;
        token.begin = i;
        while (i < line.size() && !isBlank(line.at(i))) {
            if (line.at(i) == '"') {
                // The decoded part joins the word in progress, so ip="a b" becomes the single word
                // ip=a b, and "" on its own still gives an empty word.
                if (!readQuoted(line, i, &token.text, error))
                    return false;
            } else {
                token.text.append(line.at(i++));
            }
        }
        token.end = i;
        tokens->append(token);
    }
}

bool restOfLine(const QByteArray &line, qsizetype from, QByteArray *text, QString *error)
{
    qsizetype i = from;
    while (i < line.size() && isBlank(line.at(i)))
        ++i;
    text->clear();
    if (i < line.size() && line.at(i) == '"') {
        if (!readQuoted(line, i, text, error))
            return false;
        while (i < line.size() && isBlank(line.at(i)))
            ++i;
        if (i < line.size()) {
            *error = QStringLiteral("text after the closing quote");
            return false;
        }
        return true;
    }
    // Trailing blanks count as text here; only carriage returns at the end are cut.
    QByteArray rest = line.mid(i);
    while (rest.endsWith('\r'))
        rest.chop(1);
    *text = rest;
    return true;
}

QList<Token> splitConsole(const QByteArray &command)
{
    QList<Token> tokens;
    qsizetype i = 0;
    while (true) {
        // Compared as unsigned because, where char is signed, bytes from 0x80 up are negative and
        // would count as white space.
        while (i < command.size() && static_cast<unsigned char>(command.at(i)) <= ' ')
            ++i;
        if (i >= command.size())
            return tokens;
        Token token;
        token.begin = i;
        // A quote groups words only at the start of one: a"b c" gives a"b and c". A quote left
        // open takes everything to the end.
        if (command.at(i) == '"') {
            ++i;
            while (i < command.size() && command.at(i) != '"')
                token.text.append(command.at(i++));
            if (i < command.size())
                ++i;
        } else {
            while (i < command.size() && static_cast<unsigned char>(command.at(i)) > ' ')
                token.text.append(command.at(i++));
        }
        token.end = i;
        tokens.append(token);
    }
}

QByteArray escape(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out.append('\\').append(c);
        } else if (u >= 0x20 && u < 0x7F) {
            out.append(c);
        } else {
            out.append("\\x").append(digits[u >> 4]).append(digits[u & 15]);
        }
    }
    return out;
}

QByteArray quote(const QByteArray &bytes) { return '"' + escape(bytes) + '"'; }

// Leaves value untouched when the text is not a decimal number that fits an int, as with empty
// text or 12x.
bool toInt(const QByteArray &text, int *value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

} // namespace SimText
