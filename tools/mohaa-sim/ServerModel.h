#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One client slot of the simulated server.
struct SimPlayer
{
    enum class State { Active, Connecting, Zombie };

    int num = 0;
    QByteArray name;
    int ping = 50;
    int score = 0;
    QByteArray ip;
    int port = 12203;
    int qport = 0;
    int rate = 25000;
    int lastmsg = 0;
    bool bot = false;
    State state = State::Active;
};

// The game state the console reports on, and the console commands that change it.
class ServerModel
{
public:
    ServerModel();

    QList<SimPlayer> players; // kept in slot order

    QByteArray password;
    // The current server pads the status header and its dash line to 73 characters; off gives
    // the older layout of 71 and 72.
    bool paddedTable = true;

    // The server keeps at most 31 bytes of a name.
    static constexpr int MaxNameBytes = 31;
    static QByteArray clientName(const QByteArray &name) { return name.left(MaxNameBytes); }

    QByteArray map() const { return cvar("mapname"); }
    void setMap(const QByteArray &name) { setCvar("mapname", name); }
    QByteArray cvar(const QByteArray &key) const;
    void setCvar(const QByteArray &key, const QByteArray &value);

    // A new player in the given slot (-1: the lowest free one) with default address, qport
    // and rate; returns the slot, -1 when it is taken.
    int addPlayer(const QByteArray &name, int num = -1);
    // By "#N" (the slot) or by exact name; -1 when no one matches.
    int find(const QByteArray &who) const;
    int indexOfSlot(int num) const;
    void removeAt(int index) { players.removeAt(index); }

    // The console text of an rcon command (the password already checked).
    QByteArray execute(const QByteArray &command);
    // The full datagram that answers a getstatus query.
    QByteArray statusResponse() const;

    QByteArray statusText() const;
    QByteArray serverInfoText() const;

private:
    QByteArray kickAt(int index);
    QByteArray kick(const QByteArray &arg);

    QList<QPair<QByteArray, QByteArray>> m_cvars; // in the order the info string lists them
};
