#pragma once

#include <QTcpServer>

// The status page's listening socket, with the bounds the HTTP module does not set itself: at
// most MaxConnections at once (more are closed unanswered), at most MaxRequestBytes of a
// request held, at most MaxUnsentBytes of answers waiting for a client that sends requests
// but does not read, and a connection that has not sent a whole request within the idle time
// (after it opened, or after its last answer went out) closed.
class WebListener : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr int MaxConnections = 32;
    static constexpr qint64 MaxRequestBytes = 8 * 1024;
    static constexpr qint64 MaxUnsentBytes = 1024 * 1024;
    static constexpr int IdleMs = 5000;

    struct Limits
    {
        int connections = MaxConnections;
        qint64 requestBytes = MaxRequestBytes;
        int idleMs = IdleMs;
    };

    explicit WebListener(Limits limits, QObject *parent = nullptr);
    WebListener() : WebListener(Limits{}) {}

    int openConnections() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Limits m_limits;
};
