#include "core/StoreFormat.h"

#include "core/Latin1.h"

#include <QIODevice>
#include <QList>
#include <QMap>
#include <optional>

namespace {

// What Qt's INI writer makes of a text: a leading "@" doubled, backslashes and double quotes
// escaped, characters beyond ASCII in UTF-8, quotes around it when it holds ";", "," or "="
// or starts or ends with a blank. Nothing for a text with control characters, which no box of
// Brimvale could hold and which Qt would have escaped in ways not taken back here.
std::optional<QByteArray> qtForm(const QString &text)
{
    QString escaped;
    bool quotes = false;
    if (text.startsWith(u'@'))
        escaped += u'@';
    for (QChar ch : text) {
        if (ch.unicode() < 0x20)
            return std::nullopt;
        if (ch == u';' || ch == u',' || ch == u'=')
            quotes = true;
        if (ch == u'"' || ch == u'\\')
            escaped += u'\\';
        escaped += ch;
    }
    QByteArray bytes = escaped.toUtf8();
    if (quotes || bytes.startsWith(' ') || bytes.endsWith(' '))
        bytes = '"' + bytes + '"';
    return bytes;
}

// The text Qt's INI writer would have written as these bytes, when there is one.
std::optional<QString> fromQtForm(const QByteArray &bytes)
{
    QByteArray body = bytes;
    if (body.size() >= 2 && body.startsWith('"') && body.endsWith('"'))
        body = body.mid(1, body.size() - 2);
    QByteArray plain;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body.at(i);
        if (c == '"')
            return std::nullopt;
        if (c == '\\') {
            if (i + 1 == body.size() || (body.at(i + 1) != '\\' && body.at(i + 1) != '"'))
                return std::nullopt;
            ++i;
        }
        plain += body.at(i);
    }
    QString text = QString::fromUtf8(plain);
    if (text.toUtf8() != plain)
        return std::nullopt; // not UTF-8
    if (text.startsWith(QStringLiteral("@@")))
        text.remove(0, 1);
    else if (text.startsWith(u'@'))
        return std::nullopt;
    // Only the one form Qt writes counts; anything else is taken as it stands.
    if (qtForm(text) != bytes)
        return std::nullopt;
    return text;
}

bool needsLookingAt(const QByteArray &bytes)
{
    if (bytes.startsWith('@'))
        return true;
    for (char c : bytes)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

QByteArray trimmedBlanks(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && (bytes.at(begin) == ' ' || bytes.at(begin) == '\t'))
        ++begin;
    while (end > begin && (bytes.at(end - 1) == ' ' || bytes.at(end - 1) == '\t'))
        --end;
    return bytes.mid(begin, end - begin);
}

const QString generalGroup = QStringLiteral("General");

} // namespace

namespace StoreFormat {

QSettings::Format format()
{
    static const QSettings::Format registered = QSettings::registerFormat(QStringLiteral("ini"), read, write);
    return registered;
}

QString valueText(const QByteArray &bytes)
{
    if (needsLookingAt(bytes)) {
        if (const std::optional<QString> text = fromQtForm(bytes))
            return *text;
    }
    return Latin1::fromBytes(bytes);
}

QByteArray valueBytes(const QString &text)
{
    // A line feed would end the line; no box can hold one.
    QString line = text;
    line.replace(u'\n', u' ');
    const QByteArray bytes = Latin1::toBytes(line);
    if (valueText(bytes) == line)
        return bytes;
    // Bytes that would read as something else (they look like what Qt wrote, or the text
    // holds characters beyond 8 bits) are written the way Qt would, which reads back exactly.
    if (const std::optional<QByteArray> qt = qtForm(line); qt && valueText(*qt) == line)
        return *qt;
    return bytes;
}

bool read(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    QString group;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = trimmedBlanks(line);
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            group = Latin1::fromBytes(trimmed.mid(1, trimmed.size() - 2));
            if (group == generalGroup)
                group.clear();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QString key = Latin1::fromBytes(trimmedBlanks(line.left(equals)));
        if (key.isEmpty())
            continue;
        map.insert(group.isEmpty() ? key : group + u'/' + key, valueText(line.mid(equals + 1)));
    }
    return true;
}

bool write(QIODevice &device, const QSettings::SettingsMap &map)
{
    // Keys without a group first, under [General], then each group in turn.
    QMap<QString, QList<std::pair<QString, QString>>> groups;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString group = slash < 0 ? QString() : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        groups[group].append({key, it.value().toString()});
    }
    QByteArray out;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (!out.isEmpty())
            out += '\n';
        out += '[' + Latin1::toBytes(it.key().isEmpty() ? generalGroup : it.key()) + "]\n";
        for (const auto &[key, value] : it.value())
            out += Latin1::toBytes(key) + '=' + valueBytes(value) + '\n';
    }
    return device.write(out) == out.size();
}

} // namespace StoreFormat
