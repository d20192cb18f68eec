/*
 * Keeps the state of a simulated game server in memory, console variables and connected players,
 * and answers console lines with the text a server would print. execute() splits a line, picks the
 * command and either renders the state or changes it; a line that is no command is tried as a
 * variable name. Players stay sorted by slot number, which gives the tables their order. The
 * lookups return positions in that list, not slot numbers, and a position holds only until the
 * next player is added or removed.
 */
#include "ServerModel.h"

#include "SimText.h"

#include <algorithm>

namespace {

QByteArray padRight(QByteArray text, qsizetype width)
{
    // Longer texts are not cut: they push the later columns right, as the server does.
    if (text.size() < width)
        text.append(QByteArray(width - text.size(), ' '));
    return text;
}

// Text wider than the column is returned whole: num(7, 3) gives two blanks and a 7, num(1234, 3)
// gives 1234.
QByteArray padLeft(const QByteArray &text, qsizetype width)
{
    return text.size() < width ? QByteArray(width - text.size(), ' ') + text : text;
}

QByteArray num(int value, qsizetype width) { return padLeft(QByteArray::number(value), width); }

// Makes the form in which kick() compares names loosely: "^1Bob" becomes "bob". A caret without a
// digit after it stays, also at the very end of the name.
QByteArray stripCaretCodes(const QByteArray &name)
{
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) == '^' && i + 1 < name.size() && name.at(i + 1) >= '0' && name.at(i + 1) <= '9') {
            ++i;
            continue;
        }
        out.append(name.at(i));
    }
    return out.toLower();
}

} // namespace

ServerModel::ServerModel()
{
    // The order here is the order in which serverInfoText() and statusResponse() list the
    // variables.
    m_cvars = {
        {"gamever", "1.11"},
        {"protocol", "8"},
        {"sv_hostname", "Loopback Test Server"},
        {"sv_maxclients", "20"},
        {"g_gametype", "1"},
        {"mapname", "dm/mohdm1"},
        {"cheats", "0"},
        {"sv_floodProtect", "1"},
    };
}

// An unknown key gives an empty value, the same as a variable that is set to nothing.
QByteArray ServerModel::cvar(const QByteArray &key) const
{
    for (const auto &kv : m_cvars)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
            return kv.second;
    return {};
}

// An existing variable keeps its place and its spelling, whatever case the caller used; a new one
// goes to the end.
void ServerModel::setCvar(const QByteArray &key, const QByteArray &value)
{
    for (auto &kv : m_cvars) {
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
            kv.second = value;
            return;
        }
    }
    m_cvars.append({key, value});
}

int ServerModel::indexOfSlot(int slot) const
{
    for (int i = 0; i < players.size(); ++i)
        if (players.at(i).num == slot)
            return i;
    return -1;
}

// A negative slot asks for the lowest free one: with 0, 1 and 3 taken the player gets 2. A slot
// that is already taken gives -1 and changes nothing.
int ServerModel::addPlayer(const QByteArray &name, int slot)
{
    if (slot < 0) {
        slot = 0;
        while (indexOfSlot(slot) >= 0)
            ++slot;
    } else if (indexOfSlot(slot) >= 0) {
        return -1;
    }
    SimPlayer p;
    p.num = slot;
    p.name = clientName(name);
    p.ip = "10.0." + QByteArray::number(slot / 200) + '.' + QByteArray::number(slot % 200 + 10);
    p.qport = 20000 + slot;
    // The first player with a higher slot marks the place, which keeps the list sorted. The search
    // itself relies on that order.
    const auto at = std::lower_bound(players.begin(), players.end(), slot,
                                     [](const SimPlayer &a, int n) { return a.num < n; });
    players.insert(at, p);
    return slot;
}

// "#12" means slot 12. Text after # that is no number finds no one and is not tried as a name.
// Names must match byte for byte, unlike in kick().
int ServerModel::find(const QByteArray &who) const
{
    if (who.startsWith('#')) {
        int slot = -1;
        return SimText::toInt(who.mid(1), &slot) ? indexOfSlot(slot) : -1;
    }
    for (int i = 0; i < players.size(); ++i)
        if (players.at(i).name == who)
            return i;
    return -1;
}

QByteArray ServerModel::statusText() const
{
    const char *headerEnd = paddedTable ? "  \n" : "\n";
    const char *dashesEnd = paddedTable ? " \n" : "\n";
    QByteArray out = "map: " + map() + '\n';
    out += "num score ping name            lastmsg address               qport rate" + QByteArray(headerEnd);
    out += "--- ----- ---- --------------- ------- --------------------- ----- -----" + QByteArray(dashesEnd);
    for (const SimPlayer &p : players) {
        out += num(p.num, 3) + ' ' + num(p.score, 5) + ' ';
        // Each case adds the four characters of the ping column and a blank, so the name starts at
        // the same place for states without a ping.
        switch (p.state) {
        case SimPlayer::State::Connecting: out += "CNCT "; break;
        case SimPlayer::State::Zombie: out += "ZMBI "; break;
        case SimPlayer::State::Active: out += num(p.ping, 4) + ' '; break;
        }
        // A name of 15 bytes or more is followed by one blank and pushes the rest right.
        out += padRight(p.name, 15) + ' ';
        out += num(p.lastmsg, 7) + ' ';
        // 21 is the longest IPv4 address with its port: 15 characters, a colon and 5 digits.
        out += padRight(p.ip + ':' + QByteArray::number(p.port), 21) + ' ';
        out += num(p.qport, 5) + ' ' + num(p.rate, 5) + '\n';
    }
    out += '\n';
    return out;
}

QByteArray ServerModel::statusResponse() const
{
    // The size is given explicitly, less the terminating zero that sizeof counts. The 0x01 escape
    // ends before the s, which is not a hex digit.
    static const char prefix[] = "\xFF\xFF\xFF\xFF\x01statusResponse\n";
    QByteArray out(prefix, sizeof prefix - 1);
    for (const auto &kv : m_cvars)
        out += '\\' + kv.first + '\\' + kv.second;
    out += '\n';
    for (const SimPlayer &p : players) {
        // Zombies still appear in statusText(), but not in this reply.
        if (p.state == SimPlayer::State::Zombie)
            continue;
        const int ping = p.state == SimPlayer::State::Connecting ? 999 : p.ping;
        out += QByteArray::number(ping) + " \"" + p.name + "\"\n";
    }
    return out;
}

QByteArray ServerModel::serverInfoText() const
{
    QByteArray out = "Server info settings:\n";
    for (const auto &kv : m_cvars)
        out += padRight(kv.first, 20) + kv.second + '\n';
    return out;
}

// The index must be valid. The name is copied first because removal destroys the entry, and later
// players move down by one. The reply holds a backslash and an n inside the quotes, then a real
// line break.
QByteArray ServerModel::kickAt(int index)
{
    const QByteArray name = players.at(index).name;
    players.removeAt(index);
    return "broadcast: print \"" + name + " was kicked\\n\"\n";
}

// Tries the readings in a fixed order: slot number, exact name, loose name, then the words for
// everyone. A player whose name is all digits can therefore only be reached by slot.
QByteArray ServerModel::kick(const QByteArray &arg)
{
    // Digits only (or nothing at all) name a client slot, whoever is on it.
    if (std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int slot = 0;
        // An empty argument leaves slot at 0 and so means the player on slot 0. Digits that
        // toInt() rejects count as a bad slot.
        const int index = arg.isEmpty() || SimText::toInt(arg, &slot) ? indexOfSlot(slot) : -1;
        if (index < 0)
            return "Bad client slot: " + arg + '\n';
        return kickAt(index);
    }
    int index = -1;
    // A pass of its own, so that an exact match wins over an earlier loose one: with "BOB" before
    // "bob", kicking "bob" removes the second.
    for (int i = 0; i < players.size() && index < 0; ++i)
        if (players.at(i).name == arg)
            index = i;
    // Then as the server also matches: colour codes left out, case ignored.
    for (int i = 0; i < players.size() && index < 0; ++i)
        if (stripCaretCodes(players.at(i).name) == stripCaretCodes(arg))
            index = i;
    if (index >= 0)
        return kickAt(index);
    // No one bears the name: "all" and "allbots" empty the server of players or of bots.
    const QByteArray lower = arg.toLower();
    if (lower == "all" || lower == "allbots") {
        QByteArray out;
        // Goes from the back so that removals do not shift the positions still to come; prepending
        // puts the messages back in slot order.
        for (int i = int(players.size()) - 1; i >= 0; --i)
            if (lower == "all" || players.at(i).bot)
                out.prepend(kickAt(i));
        return out;
    }
    return "Player " + arg + " is not on the server\n";
}

QByteArray ServerModel::execute(const QByteArray &command)
{
    const QList<SimText::Token> args = SimText::splitConsole(command);
    if (args.isEmpty())
        return {};
    const QByteArray verb = args.at(0).text.toLower();
    // Everything after the command word, as typed.
    QByteArray rest = command.mid(args.at(0).end);
    // Compared as unsigned, since bytes above 0x7F are negative where char is signed and would be
    // dropped as blanks.
    while (!rest.isEmpty() && static_cast<unsigned char>(rest.at(0)) <= ' ')
        rest.remove(0, 1);

    if (verb == "status")
        return statusText();
    if (verb == "serverinfo")
        return serverInfoText();
    if (verb == "say") {
        // One enclosing pair of quotes is removed. The length check keeps a lone quote from
        // counting as both ends.
        if (rest.size() >= 2 && rest.startsWith('"') && rest.endsWith('"'))
            rest = rest.mid(1, rest.size() - 2);
        return "console: " + rest + '\n';
    }
    if (verb == "clientkick") {
        if (args.size() < 2)
            return "Usage: clientkick <client number>\n";
        const QByteArray slotText = args.at(1).text;
        int slot = -1;
        // Accepts only a number; there is no fallback to names as in kick().
        const int index = SimText::toInt(slotText, &slot) ? indexOfSlot(slot) : -1;
        if (index < 0)
            return "Bad client slot: " + slotText + '\n';
        return kickAt(index);
    }
    if (verb == "kick") {
        if (args.size() < 2)
            return "Usage: kick <player name>\n";
        return kick(args.at(1).text);
    }
    if (verb == "map") {
        if (args.size() < 2)
            return "Usage: map <mapname>\n";
        setMap(args.at(1).text);
        return {};
    }
    // Reached only when no command matched. The name alone prints the value, as in "g_gametype"
    // is:"1"; with an argument the variable is set and the reply is empty. Unknown names do not
    // create a variable.
    for (const auto &kv : m_cvars) {
        if (kv.first.compare(args.at(0).text, Qt::CaseInsensitive) != 0)
            continue;
        if (args.size() < 2)
            return '"' + kv.first + "\" is:\"" + kv.second + "\"\n";
        setCvar(kv.first, args.at(1).text);
        return {};
    }
    return "Unknown command \"" + args.at(0).text + "\"\n";
}
