// A message and the values it may show through expandVariables. The result must be the
// left-to-right substitution of every variable in its order, and a player's name must never
// bring a double quote, a semicolon or a line break into a command.

#include "FuzzEngine.h"

#include "enforce/KickAction.h"

namespace fuzz_variables {

// Long values chained through later variables grow the text by their ratio at every step.
constexpr size_t MaxValue = 12;
constexpr size_t MaxText = 1024;

const QString Forbidden = QStringLiteral("\";\r\n");

bool holdsForbidden(const QString &text)
{
    for (const QChar c : text)
        if (Forbidden.contains(c))
            return true;
    return false;
}

QString withoutForbidden(QString text)
{
    for (const QChar c : Forbidden)
        text.remove(c);
    return text;
}

// The substitution as the messages are meant to read: one pass from the left, occurrences
// never overlap, and a text that would come out empty stays as it was.
QString referenceReplace(const QString &text, const QString &name, const QString &value)
{
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        if (QStringView(text).mid(i).startsWith(name)) {
            result += value;
            i += name.size();
        } else {
            result += text.at(i++);
        }
    }
    return result.isEmpty() ? text : result;
}

int testOneInput(const uint8_t *data, size_t size)
{
    // Name, address, ping, map and host; the counters and settings; the player; the message.
    FuzzInput in(data, size);
    FuzzEngine &fe = FuzzEngine::instance();
    fe.reset();
    Assembly &e = *fe;
    ServerState &server = e.server();
    server.PlayerCount = 1;
    PlayerRecord &p = server.Players[1];
    p.Name = in.text(MaxValue);
    p.IP = withoutForbidden(in.text(MaxValue));
    p.Ping = withoutForbidden(in.text(MaxValue));
    e.stats().map = withoutForbidden(in.text(MaxValue));
    e.settings().Host = withoutForbidden(in.text(MaxValue));
    e.stats().pingkicks = in.number();
    e.stats().bankicks = in.number();
    e.stats().checks = in.number();
    e.stats().players = in.pick(257);
    e.settings().CheckInt = in.number();
    e.settings().PingPasses = in.number();
    e.settings().Port = in.number();
    e.stats().startdate = e.clock().today().addDays(-(in.number() & 4095));
    e.stats().starttime = QTime::fromMSecsSinceStartOfDay(int(quint32(in.number()) % 86400000u));
    // -1 (no player), the player, a row past the roster, and indices no row stands behind.
    const int players[] = {-1, 1, 2, 0, 257, -7};
    const int player = players[in.pick(6)];
    fe.usedRows(2);
    const QString text = in.longText(MaxText);

    const QString result = e.variables().expandVariables(text, player);
    fe.checkNoFault();

    QString expected = text;
    if (player >= 1 && player <= ServerState::MaxPlayers) {
        const PlayerRecord &who = server.Players[player];
        expected = referenceReplace(expected, QStringLiteral("%name%"), withoutForbidden(who.Name));
        expected = referenceReplace(expected, QStringLiteral("%ip%"), who.IP);
        expected = referenceReplace(expected, QStringLiteral("%ping%"), who.Ping);
    }
    const Stats &st = e.stats();
    const Settings &s = e.settings();
    const auto n = [](qint64 v) { return QString::number(v); };
    // The formatted values are taken one by one: they hold no variable of their own.
    const auto formatted = [&](const char *name) { return e.variables().expandVariables(QString::fromLatin1(name), -1); };
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("%pingkicks%"), n(st.pingkicks)},
        {QStringLiteral("%bankicks%"), n(st.bankicks)},
        {QStringLiteral("%banadds%"), n(st.banadds)},
        {QStringLiteral("%map%"), st.map},
        {QStringLiteral("%players%"), n(st.players)},
        {QStringLiteral("%totalplayers%"), n(st.totalplayers)},
        {QStringLiteral("%checks%"), n(st.checks)},
        {QStringLiteral("%startdate%"), formatted("%startdate%")},
        {QStringLiteral("%starttime%"), formatted("%starttime%")},
        {QStringLiteral("%tkkicks%"), n(st.tkkicks)},
        {QStringLiteral("%totalmaps%"), n(st.totalmaps)},
        {QStringLiteral("%avgping%"), n(st.avgping)},
        {QStringLiteral("%uptime%"), formatted("%uptime%")},
        {QStringLiteral("%serverip%"), s.Host},
        {QStringLiteral("%serverport%"), n(s.Port)},
        {QStringLiteral("%pinglimit%"), n(s.MaxPing)},
        {QStringLiteral("%pingtime%"), formatted("%pingtime%")},
        {QStringLiteral("%numbanip%"), n(e.lists().BannedIPs.size())},
        {QStringLiteral("%numbanname%"), n(e.lists().BannedNames.size())},
    };
    for (const auto &[name, value] : values) {
        FUZZ_CHECK(!value.contains(u'%') || name == QStringLiteral("%map%") || name == QStringLiteral("%serverip%"));
        expected = referenceReplace(expected, name, value);
    }
    FUZZ_CHECK(result == expected);
    if (!text.contains(u'%'))
        FUZZ_CHECK(result == text);
    // Every other value is free of them here: only the name could have brought them in.
    if (!holdsForbidden(text))
        FUZZ_CHECK(!holdsForbidden(result));

    for (int i = 0; i < 4; ++i) {
        const QString name = in.text(8);
        const QString value = in.text(8);
        const QString subject = in.text(64);
        const QString replaced = MessageVariables::replaceText(subject, name, value);
        FUZZ_CHECK(replaced == (name.isEmpty() ? subject : referenceReplace(subject, name, value)));
    }
    return 0;
}

} // namespace fuzz_variables

#ifndef BRIMVALE_FUZZ_REPLAY
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEngine::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz_variables::testOneInput(data, size);
}
#endif
