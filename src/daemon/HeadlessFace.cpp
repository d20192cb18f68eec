/*
 * Answers each dialog on the spot: the text goes to stderr in the local encoding, and the
 * callback, if one was given, runs before the call returns, inside the caller's own stack.
 */
#include "daemon/HeadlessFace.h"

#include <cstdio>

namespace {

void printLine(const QString &line)
{
    const QByteArray bytes = (QStringLiteral("Brimvale: ") + line + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void HeadlessDialogs::message(const QString &text, std::function<void()> closed)
{
    printLine(text);
    if (closed)
        closed();
}

void HeadlessDialogs::ask(const QString &text, std::function<void(bool)> answered)
{
    printLine(text + QStringLiteral(" [answered No]"));
    if (answered)
        answered(false);
}
