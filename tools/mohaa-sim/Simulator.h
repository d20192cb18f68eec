#pragma once

#include "ServerModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QSocketNotifier;
class QUdpSocket;

// The remote console on a loopback UDP port, driven by control lines from a scenario file
// and from standard input.
class Simulator : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        quint16 port = 12203;
        QByteArray password;
        QString scenario;
        QString commandLog;
        QString datagramLog;
        int split = 8000;
        bool rateLimit = false;
        bool paddedTable = true;
        int delayMs = 0;
        bool exitOnEof = false;
        bool verbose = false;
    };

    explicit Simulator(const Options &options);

    // Binds the port and runs the untimed lines of the scenario; false (with a message on
    // standard error) when either fails.
    bool start();
    quint16 port() const;

    // One control line; *answer gets what follows "ok" (may be empty). False with *answer the
    // reason when the line is not understood.
    bool control(const QByteArray &line, QByteArray *answer);

private:
    struct Bucket
    {
        double tokens = 10;
        qint64 lastMs = 0;
    };

    void readDatagrams();
    void handle(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort);
    void reply(const QByteArray &datagram, const QHostAddress &to, quint16 toPort);
    QList<QByteArray> printDatagrams(const QByteArray &text) const;
    void sendTo(QUdpSocket *socket, const QList<QByteArray> &datagrams, const QHostAddress &to, quint16 toPort,
                bool delayed);
    bool allowedByRate(const QHostAddress &from);
    void logLine(QFile &file, const QByteArray &line);
    void readStdin();
    bool schedule(const QByteArray &verb, const QList<QByteArray> &args, const QByteArray &line, qsizetype restFrom,
                  QByteArray *answer);
    bool setFields(int index, const QList<QByteArray> &assignments, bool allowNum, QByteArray *answer);

    Options m_options;
    ServerModel m_model;
    QUdpSocket *m_socket = nullptr;
    QUdpSocket *m_foreign = nullptr;
    QFile m_commandLog;
    QFile m_datagramLog;
    QElapsedTimer m_uptime;
    QHash<quint32, Bucket> m_buckets;

    bool m_silent = false;
    int m_dropNext = 0;
    int m_held = 0; // replies that delay still holds back
    QList<QList<QByteArray>> m_nextReplies; // whole datagrams that answer the next requests
    QList<QByteArray> m_statusPrints;       // console text that answers the next getstatus queries
    QHostAddress m_lastClient;
    quint16 m_lastClientPort = 0;

    QSocketNotifier *m_stdin = nullptr;
    QByteArray m_stdinBuffer;
};
