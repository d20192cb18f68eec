#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class Engine;
class QUdpSocket;

// The rcon datagram transport on one bound UDP socket.
class Transport : public QObject
{
    Q_OBJECT
public:
    explicit Transport(Engine &engine);
    ~Transport() override;

    static QString strRconPrefix();  // FF FF FF FF 02
    static QString strReplyPrefix(); // FF FF FF FF 01 "print" LF
    static QString strReplyEnd();    // CR LF CR LF

    // Colour codes ^0..^7 removed in order, the reply prefix removed, LF -> CR LF.
    static QString StripColors(const QString &raw);

    // Bound once at load; false when the port cannot be bound.
    bool bind(int localPort);
    bool isClosed() const;
    void close();

    void UDPClient_SendMessage(const QString &Cmd, bool bShowText = false, bool bRconCmd = false);

    QString strLastCmd;
    double sngSendTime = 0;
    bool bGotReply = false;

private:
    void readPendingDatagrams();
    void UDPClient_DataArrival(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort);

    Engine &m_engine;
    QUdpSocket *m_socket = nullptr;
};
