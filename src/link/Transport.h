#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include "core/Fault.h"
#include "link/SrvCmd.h"

class Clock;
class HostLookup;
class QHostInfo;
class Waits;
struct Settings;
class QUdpSocket;

// The rcon datagram transport on one bound UDP socket. It tells what it sends and takes in
// (commandSent, replyTaken, junkIgnored) and what fails; whoever shows, logs or counts it
// listens.
class Transport : public QObject
{
    Q_OBJECT
public:
    // waits: only to know when sending is over (closing, or a stop on its way). Server names
    // are looked up through hostLookup.
    Transport(const Settings &settings, const Clock &clock, const Waits &waits, HostLookup &hostLookup);
    ~Transport() override;

    // Bound once at load (0: any free port); false when the port cannot be bound. The socket is
    // bound to loopback while the server is on this machine, and connected to the server once
    // its address is known, so that the system drops datagrams from anyone else.
    bool bind(int localPort);
    bool isClosed() const;
    void close();
    // The local port the socket is bound to; 0 while closed.
    quint16 localPort() const;

    // Sends Cmd; returns its echo as made ("<time>><Cmd>" and the underline), whether shown or not.
    QString UDPClient_SendMessage(const QString &Cmd, bool bShowText = false, bool bRconCmd = false);

    // Replies are taken in only while one is awaited, and only in the form the last command gets:
    // the four FF bytes, then "print" for an rcon command, "statusResponse" for getStatus. Anything
    // else from the server's address (junk, a flood) is no reply: it is neither shown nor logged,
    // and the window notes how much of it came. Every send opens a window for them, and
    // anything that arrives while it is shut is dropped. A sender that waits for the reply holds
    // the window through its wait and ends it after; a send no one waits for (Say, Server Info)
    // keeps it DirectReplySecs, or CommandDelay when that is longer.
    static constexpr double DirectReplySecs = 1.0;
    void holdReplyWindow();
    // Takes in what has already arrived (a wait that let no event run leaves it unread), then
    // shuts the window.
    void endReplyWindow();
    bool replyAwaited() const;

    // Starts resolving the server address when Host has changed since the last call. A dotted
    // address is taken at once; a host name is looked up in the background, so the window never
    // waits on a name server. Sends fail until the lookup has answered.
    void resolveHost();
    // True once the current Host has an address to send to.
    bool hostResolved() const { return m_lookup == Lookup::Done; }

    // The server's port as typed; the datagrams go to it while it holds a port number.
    const QString &serverPort() const { return m_serverPort; }
    void setServerPort(const QString &typed) { m_serverPort = typed; }
    // Whether the last datagram taken in was a reply (not the "(no connection)" notice).
    bool gotReply() const { return m_gotReply; }
    void forgetReply() { m_gotReply = false; }

signals:
    // A host name lookup has answered, found or not.
    void hostLookupFinished();
    // A command has been sent (or its datagram could not go, which sendFailed tells).
    void commandSent(const SentCommand &command);
    // A datagram from the server has been taken in: no reply is awaited now. One of fewer
    // than two bytes is the "(no connection)" notice, no reply text.
    void replyTaken(const ReplyDatagram &datagram);
    // What came from the server's address during a window that was no reply: told once, when
    // the window shuts or the next command goes.
    void junkIgnored(const QString &note);
    // A datagram could not be sent; the rest goes on as usual.
    void sendFailed(const Fault &fault, const QString &strAppMsg);
    // Anything else that went wrong sending or reading.
    void failed(const Fault &fault, const QString &strAppMsg);

private:
    enum class Lookup { None, Pending, Done, Failed };
    enum class Window { Shut, Timed, Held };

    // Binds to the interface the server is reached by and connects to the server when both
    // its address and port are known.
    void followServer();
    bool bindTo(const QHostAddress &address, quint16 port);
    bool connectPeer(const QHostAddress &address, quint16 port);
    void disconnectPeer();
    void readPendingDatagrams();
    void UDPClient_DataArrival(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort);
    void lookedUp(const QHostInfo &info);
    void sendDatagram(const QByteArray &datagram);
    // Whether the datagram has the form of a reply to the last command.
    bool ofReplyForm(const QByteArray &datagram) const;
    // The note of the junk the window let pass by, once.
    void noteJunk();

    const Settings &m_settings;
    const Clock &m_clock;
    const Waits &m_waits;
    HostLookup &m_hostLookup;
    QUdpSocket *m_socket = nullptr;

    QString m_serverPort;
    double m_sentAt = 0; // seconds since midnight
    bool m_gotReply = false;

    // The server address as resolved for m_host.
    QString m_host;
    Lookup m_lookup = Lookup::None;
    int m_lookupId = -1;
    QHostAddress m_hostAddress;
    QString m_lookupError;

    // Where the last datagram went: only replies from there are taken in.
    QHostAddress m_sentTo;
    quint16 m_sentToPort = 0;
    bool m_sentOnce = false;

    // Where the socket is connected to; port 0 while it is not.
    QHostAddress m_peer;
    quint16 m_peerPort = 0;

    Window m_window = Window::Shut;
    QDeadlineTimer m_windowEnds;

    // What the last command's reply starts with after the four FF bytes (and one control byte);
    // empty: any connectionless datagram.
    QByteArray m_replyWord;
    QString m_junkFor; // the command the junk came during
    qint64 m_junkDatagrams = 0;
    qint64 m_junkBytes = 0;
};
