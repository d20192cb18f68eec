#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>

// One queued console command: the request as the queue takes it.
struct SrvCmd
{
    QString Cmd;           // without prefix or password
    bool bShowT = false;   // echo it into the activity output when sent
    bool bRconCmd = false; // send it in the rcon form, with the password
    int intPause = 0;      // further seconds after the command delay
};

// A command as the transport sent it: what the activity box and the server log are told.
struct SentCommand
{
    QString Cmd;            // as given, without prefix or password
    QString brief;          // Cmd with any secret masked
    QString echo;           // "<time>><Cmd>" and its underline, as made
    bool bShowText = false; // echoed into the activity box
};

// A datagram the server sent, as the transport took it in.
struct ReplyDatagram
{
    QByteArray bytes;
    QHostAddress sender;
    quint16 senderPort = 0;
    QDateTime time; // when it was taken in
    // As shown and logged: the reply's text, or the "(no connection)" notice for a datagram of
    // fewer than two bytes.
    QString text;
    // From the send to this reply, in milliseconds; negative for the "(no connection)" notice.
    double responseMs = -1;
    bool isNotice() const { return bytes.size() < 2; }
};

// What came of a request: the reply that arrived for it during its wait, or a time-out.
struct SrvReply
{
    bool queued = false;   // false: the queue refused it (a drain held it, or it was full)
    bool answered = false; // a reply of the form the command gets arrived in its wait
    QString echo;          // the request's echo from the command on, as the activity box shows it
    QString text;          // the reply datagrams' text, as the activity box shows them, in order
    QList<ReplyDatagram> datagrams;
};
