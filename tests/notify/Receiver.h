#pragma once

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>

// A webhook of the test's own on loopback, read by Qt's HTTP server: it keeps every request
// and answers 204, answers 500, or never answers (holding the connection open).
class Receiver : public QAbstractHttpServer
{
public:
    enum class Mode { Answer, Fail, Hang };

    struct Request
    {
        QHttpServerRequest::Method method;
        QString path;  // with the query
        QByteArray contentType;
        QByteArray body;
    };

    // tls: https with the certificate of tests/data/webhook-localhost.crt (for 127.0.0.1).
    explicit Receiver(Mode mode = Mode::Answer, bool tls = false) : m_mode(mode), m_tls(tls)
    {
        if (tls)
            sslSetup(certificate(), key());
        m_port = listen(QHostAddress::LocalHost, 0);
    }

    static QSslCertificate certificate()
    {
        return QSslCertificate::fromPath(QStringLiteral(BRIMVALE_TEST_DATA "/webhook-localhost.crt")).value(0);
    }
    static QSslKey key()
    {
        QFile file(QStringLiteral(BRIMVALE_TEST_DATA "/webhook-localhost.key"));
        return file.open(QIODevice::ReadOnly) ? QSslKey(&file, QSsl::Rsa) : QSslKey();
    }

    quint16 port() const { return m_port; }
    // http://127.0.0.1:PORT + path (https with tls)
    QString url(const QString &path = QStringLiteral("/hook")) const
    {
        return (m_tls ? QStringLiteral("https") : QStringLiteral("http")) + QStringLiteral("://127.0.0.1:")
               + QString::number(m_port) + path;
    }

    QList<Request> requests;
    // The bodies, in the order they came.
    QList<QByteArray> bodies() const
    {
        QList<QByteArray> result;
        for (const Request &r : requests)
            result << r.body;
        return result;
    }
    // Hang: the connections held without an answer that the sender has not yet closed.
    int held() const
    {
        int open = 0;
        for (const QPointer<QTcpSocket> &socket : m_held)
            open += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open;
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        requests << Request{request.method(), request.url().path() + (request.url().hasQuery() ? u'?' + request.url().query() : QString()),
                            request.value("Content-Type"), request.body()};
        if (m_mode == Mode::Hang) {
            m_held << socket;
            return true;
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.write(m_mode == Mode::Fail ? QHttpServerResponder::StatusCode::InternalServerError
                                             : QHttpServerResponder::StatusCode::NoContent);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    Mode m_mode;
    bool m_tls = false;
    quint16 m_port = 0;
    QList<QPointer<QTcpSocket>> m_held;
};

// A receiver that closes every connection the moment it is made, before reading a byte.
class ClosingReceiver : public QTcpServer
{
public:
    ClosingReceiver()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                socket->abort();
                socket->deleteLater();
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:") + QString::number(serverPort()) + QStringLiteral("/hook"); }

    int connections = 0;
};
