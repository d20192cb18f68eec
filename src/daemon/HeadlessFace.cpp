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

void HeadlessDialogs::message(const QString &text) { printLine(text); }

bool HeadlessDialogs::ask(const QString &text)
{
    printLine(text + QStringLiteral(" [answered No]"));
    return false;
}
