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

namespace {

bool blank(QChar c) { return c == u' ' || c == u'\t'; }

bool passwordName(QStringView name) { return name.endsWith(u"password", Qt::CaseInsensitive); }

// One console command (no separator in it), masked.
QString maskedCommand(QStringView cmd)
{
    qsizetype at = 0;
    // The next word, quoted or not, as the console reads it (quotes dropped).
    const auto nextWord = [&]() -> QStringView {
        while (at < cmd.size() && blank(cmd.at(at)))
            ++at;
        if (at < cmd.size() && cmd.at(at) == u'"') {
            const qsizetype start = ++at;
            while (at < cmd.size() && cmd.at(at) != u'"')
                ++at;
            const QStringView word = cmd.sliced(start, at - start);
            if (at < cmd.size())
                ++at;
            return word;
        }
        const qsizetype start = at;
        while (at < cmd.size() && !blank(cmd.at(at)))
            ++at;
        return cmd.sliced(start, at - start);
    };
    QStringView name = nextWord();
    for (const char16_t *setter : {u"set", u"seta", u"sets", u"setu"}) {
        if (name.compare(QStringView(setter), Qt::CaseInsensitive) == 0) {
            name = nextWord();
            break;
        }
    }
    if (!passwordName(name))
        return cmd.toString();
    const qsizetype nameEnd = at;
    while (at < cmd.size() && blank(cmd.at(at)))
        ++at;
    if (at == cmd.size())
        return cmd.toString(); // no value: the command only asks for it
    return cmd.left(nameEnd).toString() + u' ' + QStringLiteral("********");
}

} // namespace

QString masked(const QString &Cmd)
{
    // The console runs each command of a line on its own: split where it does, at a ';' outside
    // quotes and at a line break, and keep the separators as typed.
    QString out;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i <= Cmd.size(); ++i) {
        const QChar c = i < Cmd.size() ? Cmd.at(i) : QChar();
        if (i < Cmd.size() && c == u'"')
            quoted = !quoted;
        const bool end = i == Cmd.size() || c == u'\n' || c == u'\r' || (!quoted && c == u';');
        if (!end)
            continue;
        out += maskedCommand(QStringView(Cmd).sliced(start, i - start));
        if (i < Cmd.size())
            out += c;
        if (c == u'\n' || c == u'\r')
            quoted = false;
        start = i + 1;
    }
    return out;
}

QString maskedReply(const QString &text)
{
    // A cvar's query answers "NAME" is:"VALUE" (and on some builds default:"VALUE" after it):
    // for a password cvar every quoted value after the name, to the end of the line, is hidden.
    static const QString is = QStringLiteral("\" is:\"");
    qsizetype at = text.indexOf(is);
    if (at < 0)
        return text;
    QString out;
    qsizetype done = 0;
    for (; at >= 0; at = text.indexOf(is, at + 1)) {
        const qsizetype open = text.lastIndexOf(u'"', at - 1);
        if (open < done || open < 0 || !passwordName(QStringView(text).sliced(open + 1, at - open - 1)))
            continue;
        qsizetype lineEnd = text.indexOf(u'\n', at);
        if (lineEnd < 0)
            lineEnd = text.size();
        out += QStringView(text).sliced(done, at + 1 - done);
        bool inQuotes = false;
        for (const QChar c : QStringView(text).sliced(at + 1, lineEnd - at - 1)) {
            if (c == u'"') {
                out += c;
                inQuotes = !inQuotes;
                if (inQuotes)
                    out += QStringLiteral("********");
            } else if (!inQuotes) {
                out += c;
            }
        }
        done = lineEnd;
        at = lineEnd - 1;
        if (at < 0 || lineEnd >= text.size())
            break;
    }
    out += QStringView(text).sliced(done);
    return out;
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
    // Shown and logged: a password cvar's value never.
    return maskedReply(out);
}

double responseMs(double sngSendTime, double secondsNow)
{
    constexpr double SecondsPerDay = 86400.0;
    double elapsed = secondsNow - sngSendTime;
    if (elapsed < 0)
        elapsed += SecondsPerDay; // midnight passed between the send and the reply
    return Numbers::roundHalfEven(elapsed * 1000.0);
}

QString responseTime(double sngSendTime, double secondsNow)
{
    return responseCaption(responseMs(sngSendTime, secondsNow));
}

QString responseCaption(double ms)
{
    constexpr double Largest = 32767.0;
    if (ms > Largest)
        return QStringLiteral(">32767 ms");
    return QString::number(static_cast<int>(ms)) + QStringLiteral(" ms");
}

} // namespace Framing
