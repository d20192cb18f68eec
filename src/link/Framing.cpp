#include "link/Framing.h"

#include "core/Numbers.h"

#include <algorithm>

namespace Framing {

QString strRconPrefix() { return QString::fromLatin1("\xFF\xFF\xFF\xFF\x02", 5); }
QString strReplyPrefix() { return QString::fromLatin1("\xFF\xFF\xFF\xFF\x01print\n", 11); }
QString strReplyEnd() { return QStringLiteral("\r\n\r\n"); }

QByteArray commandDatagram(const QString &Cmd, const QString &password, bool bRconCmd)
{
    const QString message = bRconCmd ? QStringLiteral("rcon ") + password + u' ' + Cmd : Cmd;
    return (strRconPrefix() + message).toLatin1();
}

QString masked(const QString &Cmd)
{
    // The console splits words at blanks and tabs.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype at = 0;
    const auto nextWord = [&]() {
        while (at < Cmd.size() && blank(Cmd.at(at)))
            ++at;
        const qsizetype start = at;
        while (at < Cmd.size() && !blank(Cmd.at(at)))
            ++at;
        return Cmd.mid(start, at - start);
    };
    QString name = nextWord();
    for (const char *setter : {"set", "seta", "sets", "setu"}) {
        if (name.compare(QLatin1String(setter), Qt::CaseInsensitive) == 0) {
            name = nextWord();
            break;
        }
    }
    if (!name.endsWith(QLatin1String("password"), Qt::CaseInsensitive))
        return Cmd;
    const qsizetype nameEnd = at;
    while (at < Cmd.size() && blank(Cmd.at(at)))
        ++at;
    if (at == Cmd.size())
        return Cmd; // no value: the command only asks for it
    return Cmd.left(nameEnd) + u' ' + QStringLiteral("********");
}

QString echo(const QString &timeOfDay, const QString &Cmd)
{
    const QString line = timeOfDay + u'>' + masked(Cmd);
    return line + QStringLiteral("\r\n") + QString(line.size(), u'=') + QStringLiteral("\r\n");
}

QString replyText(const QString &raw)
{
    QString text = raw;
    // Most replies hold no caret at all: eight passes over them would find nothing.
    if (text.contains(u'^')) {
        for (char digit = '0'; digit <= '7'; ++digit)
            text.replace(QStringLiteral("^") + QChar::fromLatin1(digit), QString());
    }
    // A light status reply starts with the connectionless prefix (four FF and a byte) but no
    // "print": shown without it, as a full reply is.
    if (text.startsWith(QStringView(u"\xFF\xFF\xFF\xFF"))) {
        const qsizetype word = text.size() > 4 && text.at(4).unicode() < 0x20 ? 5 : 4;
        if (QStringView(text).sliced(word).startsWith(u"statusResponse"))
            text.remove(0, word);
    }
    // One pass takes out the prefix wherever it stands and makes each LF a CR LF, as the two
    // replaces in turn would: left to right, and a prefix that the removal brings together stays.
    const QString prefix = strReplyPrefix();
    const QStringView in(text);
    QString out;
    out.reserve(in.size() + in.size() / 32 + 2);
    // The string search goes many characters a step; the prefix begins with 0xFF.
    qsizetype from = 0;
    qsizetype lf = in.indexOf(u'\n');
    qsizetype ff = in.indexOf(QChar(0xFF));
    while (lf >= 0 || ff >= 0) {
        const qsizetype i = lf < 0 ? ff : ff < 0 ? lf : std::min(lf, ff);
        if (i == lf) {
            out.append(in.sliced(from, i - from));
            out.append(u"\r\n");
            from = i + 1;
        } else if (in.sliced(i).startsWith(prefix)) {
            out.append(in.sliced(from, i - from));
            from = i + prefix.size();
        }
        const qsizetype next = std::max(from, i + 1);
        if (lf >= 0 && lf < next)
            lf = in.indexOf(u'\n', next);
        if (ff >= 0 && ff < next)
            ff = in.indexOf(QChar(0xFF), next);
    }
    out.append(in.sliced(from));
    return out;
}

QString responseTime(double sngSendTime, double secondsNow)
{
    constexpr double SecondsPerDay = 86400.0;
    constexpr double Largest = 32767.0;
    double elapsed = secondsNow - sngSendTime;
    if (elapsed < 0)
        elapsed += SecondsPerDay; // midnight passed between the send and the reply
    const double ms = Numbers::roundHalfEven(elapsed * 1000.0);
    if (ms > Largest)
        return QStringLiteral(">32767 ms");
    return QString::number(static_cast<int>(ms)) + QStringLiteral(" ms");
}

} // namespace Framing
