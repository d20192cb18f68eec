#include "link/Transport.h"

#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/MainView.h"
#include "core/TextFormats.h"
#include "link/Framing.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

const QString SendSource = QStringLiteral("UDPClient_SendMessage");

Fault sendFault(const QString &description)
{
    return Fault(Fault::SendFailed, description, SendSource);
}

} // namespace

Transport::Transport(Engine &engine) : m_engine(engine) {}
Transport::~Transport()
{
    if (m_lookup == Lookup::Pending)
        QHostInfo::abortHostLookup(m_lookupId);
}

QString Transport::strRconPrefix() { return QString::fromLatin1("\xFF\xFF\xFF\xFF\x02", 5); }
QString Transport::strReplyPrefix() { return QString::fromLatin1("\xFF\xFF\xFF\xFF\x01print\n", 11); }
QString Transport::strReplyEnd() { return QStringLiteral("\r\n\r\n"); }

QString Transport::StripColors(const QString &raw) { return Framing::stripColors(raw); }

bool Transport::bind(int localPort)
{
    if (!m_socket) {
        m_socket = new QUdpSocket(this);
        connect(m_socket, &QUdpSocket::readyRead, this, &Transport::readPendingDatagrams);
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->close();
    if (localPort < 0 || localPort > 65535)
        return false;
    // Not shared: a second program on the same port would take our replies.
    if (!m_socket->bind(QHostAddress::AnyIPv4, static_cast<quint16>(localPort), QAbstractSocket::DontShareAddress))
        return false;
    resolveHost();
    return true;
}

bool Transport::isClosed() const
{
    return !m_socket || m_socket->state() == QAbstractSocket::UnconnectedState;
}

void Transport::close()
{
    if (m_socket)
        m_socket->close();
}

quint16 Transport::localPort() const
{
    return isClosed() ? 0 : m_socket->localPort();
}

void Transport::resolveHost()
{
    const QString host = Latin1::trimBlanks(m_engine.settings.Host);
    if (host == m_host && m_lookup != Lookup::None)
        return;
    if (m_lookup == Lookup::Pending)
        QHostInfo::abortHostLookup(m_lookupId);
    m_host = host;
    m_hostAddress.clear();
    m_lookupError.clear();
    if (host.isEmpty()) {
        m_lookup = Lookup::Failed;
        m_lookupError = QStringLiteral("no server address");
        return;
    }
    QHostAddress address;
    if (address.setAddress(host)) {
        // 0.0.0.0 (the untouched default 000.000.000.000) names no server; the system would
        // deliver it to this machine instead.
        if (address.isEqual(QHostAddress(QHostAddress::AnyIPv4), QHostAddress::TolerantConversion)) {
            m_lookup = Lookup::Failed;
            m_lookupError = QStringLiteral("not a server address");
        } else {
            m_lookup = Lookup::Done;
            m_hostAddress = address;
        }
        return;
    }
    m_lookup = Lookup::Pending;
    m_lookupId = QHostInfo::lookupHost(host, this, &Transport::lookedUp);
}

void Transport::lookedUp(const QHostInfo &info)
{
    if (m_lookup != Lookup::Pending || info.lookupId() != m_lookupId)
        return;
    m_lookup = Lookup::Failed;
    if (info.error() != QHostInfo::NoError) {
        m_lookupError = info.errorString();
    } else {
        // The socket is bound to an IPv4 address, so only an IPv4 address can be reached.
        for (const QHostAddress &address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                m_hostAddress = address;
                m_lookup = Lookup::Done;
                break;
            }
        }
        if (m_lookup != Lookup::Done)
            m_lookupError = QStringLiteral("no IPv4 address");
    }
    emit hostLookupFinished();
}

void Transport::sendDatagram(const QByteArray &datagram)
{
    if (isClosed())
        throw sendFault(QStringLiteral("The UDP socket is not bound"));
    resolveHost();
    int port = 0;
    if (!Latin1::toInt32(m_engine.txtPort, &port) || port < 1 || port > 65535)
        throw sendFault(QStringLiteral("Not a port number: ") + m_engine.txtPort);
    if (m_lookup == Lookup::Pending)
        throw sendFault(QStringLiteral("Still looking up the address of ") + m_host);
    if (m_lookup != Lookup::Done) {
        const QString host = m_host;
        const QString error = m_lookupError;
        // A name server that failed once may answer next time: look it up again for the next send.
        m_lookup = Lookup::None;
        resolveHost();
        throw sendFault(QStringLiteral("Host not found: ") + host + QStringLiteral(" (") + error + u')');
    }
    m_sentTo = m_hostAddress;
    m_sentToPort = static_cast<quint16>(port);
    m_sentOnce = true;
    if (m_socket->writeDatagram(datagram, m_sentTo, m_sentToPort) != datagram.size())
        throw sendFault(m_socket->errorString());
}

void Transport::UDPClient_SendMessage(const QString &Cmd, bool bShowText, bool bRconCmd)
{
    // A check may still be running inside a wait when the window closes: once closing, the
    // socket is gone and nothing more is sent.
    if (m_engine.closing())
        return;
    const QString strAppMsg = QStringLiteral("Error sending via UDP (UDPClient_SendMessage)");
    try {
        const Settings &s = m_engine.settings;
        const QString password = Latin1::trimBlanks(s.Pwd);
        const QString strEcho = Framing::echo(TextFormats::longTime(m_engine.clock().timeOfDay()), Cmd);
        try {
            sendDatagram(Framing::commandDatagram(Cmd, password, bRconCmd));
        } catch (const Fault &fault) {
            // A datagram that could not be sent is recorded and the rest goes on as usual.
            if (fault.number != Fault::SendFailed)
                throw;
            m_engine.errors.LogRecurring(fault, strAppMsg);
        }
        sngSendTime = m_engine.clock().secondsSinceMidnight();
        strLastCmd = Cmd;
        if (bShowText)
            m_engine.output.append(QStringLiteral("\r\n") + strEcho);
        if (s.SaveLog)
            m_engine.serverLog.WriteServerLog(s.LogBrief ? Framing::masked(Cmd) : strEcho, false);
    } catch (...) {
        m_engine.errors.LogError(Fault::current(SendSource), true, strAppMsg);
    }
}

void Transport::readPendingDatagrams()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break; // a read error; whatever is still pending raises readyRead again
        UDPClient_DataArrival(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}

void Transport::UDPClient_DataArrival(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort)
{
    try {
        if (!m_sentOnce || fromPort != m_sentToPort || !from.isEqual(m_sentTo, QHostAddress::TolerantConversion))
            return;
        const Settings &s = m_engine.settings;
        QString piece;
        if (datagram.size() < 2) {
            piece = QStringLiteral("(no connection)\r\n");
            bGotReply = false;
        } else {
            m_engine.view().setResponseTime(Framing::responseTime(sngSendTime, m_engine.clock().secondsSinceMidnight()));
            const QString raw = Latin1::fromBytes(datagram);
            m_engine.health.replyArrived(raw);
            piece = StripColors(raw);
            bGotReply = true;
        }
        m_engine.output.appendReply(piece);
        if (s.SaveLog && !s.LogBrief)
            m_engine.serverLog.WriteServerReply(piece);
        m_engine.queue.bWaitReply = false;
    } catch (...) {
        m_engine.errors.LogError(Fault::current(QStringLiteral("UDPClient_DataArrival")), true,
                                 QStringLiteral("Error reading UDP (UDPClient_DataArrival)"));
    }
}
