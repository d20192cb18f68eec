#include "web/WebListener.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

WebListener::WebListener(Limits limits, QObject *parent) : QTcpServer(parent), m_limits(limits) {}

int WebListener::openConnections() const
{
    return int(findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly).size());
}

void WebListener::incomingConnection(qintptr descriptor)
{
    // Counted as they live: whatever closes a connection, its socket is deleted.
    const int open = openConnections();
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor) || open >= m_limits.connections) {
        socket->abort();
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The HTTP module keeps a request's bytes in the socket's buffer until the request is
    // whole; capped, the socket stops reading from the system once a request outgrows it.
    socket->setReadBufferSize(m_limits.requestBytes + 1);

    // Bytes of the request under way: the module reads inside a transaction, so what is
    // available at each readyRead is the new part of the same request.
    auto pending = std::make_shared<qint64>(0);
    // Connected before the module's own handler, so it runs first.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, pending] {
        if (!socket->isTransactionStarted())
            *pending = 0;
        *pending += socket->bytesAvailable();
        // More requests from a client that leaves its answers unread would pile them up here.
        if (*pending > m_limits.requestBytes || socket->bytesToWrite() > MaxUnsentBytes) {
            // After the module's handler has seen the partial request, not under it; the
            // module is not asked to read a closed socket.
            QMetaObject::invokeMethod(
                socket,
                [socket] {
                    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                    socket->abort();
                },
                Qt::QueuedConnection);
        }
    });

    // A request must arrive whole within the idle time of the connection's start or of its
    // last answer; a slow sender and an idle keep-alive are both closed. A reader too slow to
    // take an answer is cut off the next time round.
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_limits.idleMs);
    connect(idle, &QTimer::timeout, socket, [socket] {
        if (socket->state() == QAbstractSocket::ClosingState || socket->bytesToWrite() > 0)
            socket->abort();
        else
            socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::bytesWritten, idle, [socket, idle] {
        if (socket->bytesToWrite() == 0)
            idle->start();
    });
    connect(socket, &QTcpSocket::disconnected, idle, &QTimer::stop);
    idle->start();
    addPendingConnection(socket);
}
