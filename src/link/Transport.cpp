#include "link/Transport.h"

#include "core/Clock.h"
#include "core/Fault.h"
#include "core/Latin1.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/TextFormats.h"
#include "core/Waits.h"
#include "link/Framing.h"
#include "link/HostLookup.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

const QString SendSource = QStringLiteral("UDPClient_SendMessage");

// Datagrams read per wake-up: the rest wait for the next turn of the event loop, so a flood
// cannot hold off the timers and a stop.
constexpr int DatagramsPerWake = 32;
// Room for the largest datagram IPv4 carries.
constexpr qint64 LargestDatagram = 65536;

Fault sendFault(const QString &description)
{
    return Fault(Fault::SendFailed, description, SendSource);
}

} // namespace

Transport::Transport(const Settings &settings, const Clock &clock, const Waits &waits, HostLookup &hostLookup)
    : m_settings(settings), m_clock(clock), m_waits(waits), m_hostLookup(hostLookup)
{
}
Transport::~Transport()
{
    if (m_lookup == Lookup::Pending)
        m_hostLookup.abort(m_lookupId);
}

bool Transport::bind(int localPort)
{
    if (!m_socket) {
        m_socket = new QUdpSocket(this);
        connect(m_socket, &QUdpSocket::readyRead, this, &Transport::readPendingDatagrams);
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->close();
    m_peerPort = 0;
    if (localPort < 0 || localPort > 65535)
        return false;
    // A dotted address is known at once and decides the interface.
    resolveHost();
    const bool local = m_lookup == Lookup::Done && m_hostAddress.isLoopback();
    if (!bindTo(local ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::AnyIPv4),
                static_cast<quint16>(localPort)))
        return false;
    followServer();
    return true;
}

bool Transport::bindTo(const QHostAddress &address, quint16 port)
{
    // Not shared: a second program on the same port would take our replies.
    return m_socket->bind(address, port, QAbstractSocket::DontShareAddress);
}

void Transport::followServer()
{
    if (isClosed())
        return;
    const bool known = m_lookup == Lookup::Done && m_hostAddress.protocol() == QAbstractSocket::IPv4Protocol;
    const QHostAddress wanted = known && m_hostAddress.isLoopback() ? QHostAddress(QHostAddress::LocalHost)
                                                                    : QHostAddress(QHostAddress::AnyIPv4);
    if (m_socket->localAddress() != wanted) {
        // The same port on the other interface; failing that, back where it was.
        const QHostAddress was = m_socket->localAddress();
        const quint16 port = m_socket->localPort();
        m_socket->close();
        m_peerPort = 0;
        if (!bindTo(wanted, port) && !bindTo(was, port))
            return; // closed: the next send reports it
    }
    int port = 0;
    if (known && Numbers::toInt32(m_serverPort, &port) && port >= 1 && port <= 65535)
        connectPeer(m_hostAddress, static_cast<quint16>(port));
    else
        disconnectPeer();
}

bool Transport::connectPeer(const QHostAddress &address, quint16 port)
{
    if (m_peerPort == port && m_peer == address)
        return true;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address.toIPv4Address());
    if (::connect(static_cast<int>(m_socket->socketDescriptor()), reinterpret_cast<const sockaddr *>(&peer),
                  sizeof peer)
        != 0) {
        disconnectPeer();
        return false;
    }
    m_peer = address;
    m_peerPort = port;
    return true;
}

void Transport::disconnectPeer()
{
    if (m_peerPort == 0 || isClosed())
        return;
    sockaddr none{};
    none.sa_family = AF_UNSPEC;
    ::connect(static_cast<int>(m_socket->socketDescriptor()), &none, sizeof none);
    m_peer.clear();
    m_peerPort = 0;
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
    const QString host = Latin1::trimBlanks(m_settings.Host);
    if (host == m_host && m_lookup != Lookup::None)
        return;
    if (m_lookup == Lookup::Pending)
        m_hostLookup.abort(m_lookupId);
    m_host = host;
    m_hostAddress.clear();
    m_lookupError.clear();
    // Until the new address is known, the socket is tied to no server.
    disconnectPeer();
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
            followServer();
        }
        return;
    }
    m_lookup = Lookup::Pending;
    m_lookupId = m_hostLookup.lookUp(host, this, [this](const QHostInfo &info) { lookedUp(info); });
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
        else
            followServer();
    }
    emit hostLookupFinished();
}

void Transport::sendDatagram(const QByteArray &datagram)
{
    if (isClosed())
        throw sendFault(QStringLiteral("The UDP socket is not bound"));
    resolveHost();
    int port = 0;
    if (!Numbers::toInt32(m_serverPort, &port) || port < 1 || port > 65535)
        throw sendFault(QStringLiteral("Not a port number: ") + m_serverPort);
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
    // The port box may have changed since the socket was connected.
    if (m_sentTo.protocol() == QAbstractSocket::IPv4Protocol)
        connectPeer(m_sentTo, m_sentToPort);
    // A connected socket keeps the report of an earlier datagram that found no one listening
    // (the server down or restarting), and the next send would fail on it: take it first.
    int pending = 0;
    socklen_t length = sizeof pending;
    ::getsockopt(static_cast<int>(m_socket->socketDescriptor()), SOL_SOCKET, SO_ERROR, &pending, &length);
    const qint64 written = m_socket->writeDatagram(datagram, m_sentTo, m_sentToPort);
    if (written != datagram.size())
        throw sendFault(m_socket->errorString());
}

QString Transport::UDPClient_SendMessage(const QString &Cmd, bool bShowText, bool bRconCmd)
{
    // A check may still be running inside a wait when the window closes: once closing, the
    // socket is gone and nothing more is sent; nor once a stop is on its way.
    if (m_waits.closing() || m_waits.stopPending())
        return {};
    const QString strAppMsg = QStringLiteral("Error sending via UDP (UDPClient_SendMessage)");
    QString strEcho;
    try {
        const Settings &s = m_settings;
        const QString password = Latin1::trimBlanks(s.Pwd);
        strEcho = Framing::echo(TextFormats::longTime(m_clock.timeOfDay()), Cmd);
        // What came during the window before this one is told before this command's echo.
        noteJunk();
        try {
            sendDatagram(Framing::commandDatagram(Cmd, password, bRconCmd));
        } catch (const Fault &fault) {
            // A datagram that could not be sent is recorded and the rest goes on as usual.
            if (fault.number != Fault::SendFailed)
                throw;
            emit sendFailed(fault, strAppMsg);
        }
        m_sentAt = m_clock.secondsSinceMidnight();
        if (bRconCmd)
            m_replyWord = QByteArrayLiteral("print");
        else if (Latin1::trimBlanks(Cmd).compare(QStringLiteral("getstatus"), Qt::CaseInsensitive) == 0)
            m_replyWord = QByteArrayLiteral("statusResponse");
        else
            m_replyWord.clear();
        m_junkFor = Cmd;
        m_window = Window::Timed;
        const double windowSecs = std::clamp(s.CommandDelay, DirectReplySecs, 86400.0); // NaN gives the least
        m_windowEnds.setRemainingTime(qint64(windowSecs * 1000), Qt::PreciseTimer);
        emit commandSent(SentCommand{Cmd, Framing::masked(Cmd), strEcho, bShowText});
    } catch (...) {
        emit failed(Fault::current(SendSource), strAppMsg);
    }
    return strEcho;
}

bool Transport::ofReplyForm(const QByteArray &datagram) const
{
    static const QByteArray OutOfBand("\xFF\xFF\xFF\xFF", 4);
    if (!datagram.startsWith(OutOfBand))
        return false;
    QByteArrayView rest = QByteArrayView(datagram).sliced(4);
    // The server puts one byte of its own before the word (01).
    if (!rest.isEmpty() && static_cast<unsigned char>(rest.front()) < 0x20)
        rest = rest.sliced(1);
    return rest.startsWith(m_replyWord);
}

void Transport::noteJunk()
{
    if (m_junkDatagrams == 0)
        return;
    const QString note = QStringLiteral("Ignored %1 datagrams (%2 bytes) from the server's address that were no reply to ")
                             .arg(m_junkDatagrams)
                             .arg(m_junkBytes)
        + Framing::masked(m_junkFor);
    m_junkDatagrams = m_junkBytes = 0;
    emit junkIgnored(note);
}

void Transport::holdReplyWindow()
{
    if (m_window != Window::Shut)
        m_window = Window::Held;
}

void Transport::endReplyWindow()
{
    if (m_window == Window::Shut)
        return;
    m_window = Window::Held;
    readPendingDatagrams();
    m_window = Window::Shut;
    noteJunk();
}

bool Transport::replyAwaited() const
{
    return m_window == Window::Held || (m_window == Window::Timed && !m_windowEnds.hasExpired());
}

void Transport::readPendingDatagrams()
{
    for (int n = 0; n < DatagramsPerWake && !isClosed(); ++n) {
        // Read until the socket has nothing, with room for the largest datagram: only a read
        // lets the socket announce the next one, and a connected socket's error report makes a
        // peek (hasPendingDatagrams()) answer no while a datagram may still be queued. The one
        // empty read at the end costs what a peek after every datagram would.
        const QNetworkDatagram datagram = m_socket->receiveDatagram(LargestDatagram);
        if (!datagram.isValid())
            break; // nothing there, or an error; whatever is still pending raises readyRead again
        UDPClient_DataArrival(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}

void Transport::UDPClient_DataArrival(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort)
{
    try {
        if (!m_sentOnce || fromPort != m_sentToPort || !from.isEqual(m_sentTo, QHostAddress::TolerantConversion))
            return;
        // UDP replies cannot be authenticated: what comes while no reply is awaited is not one.
        if (!replyAwaited())
            return;
        ReplyDatagram taken{datagram, from, fromPort, m_clock.now(), {}, -1};
        if (datagram.size() < 2) {
            taken.text = QStringLiteral("(no connection)\r\n");
            m_gotReply = false;
        } else if (!ofReplyForm(datagram)) {
            // Not console text of the form the command gets: no reply, and no one is told of it
            // but the note at the window's end.
            ++m_junkDatagrams;
            m_junkBytes += datagram.size();
            return;
        } else {
            taken.responseMs = Framing::responseMs(m_sentAt, m_clock.secondsSinceMidnight());
            taken.text = Framing::replyText(Latin1::fromBytes(datagram));
            m_gotReply = true;
        }
        emit replyTaken(taken);
    } catch (...) {
        emit failed(Fault::current(QStringLiteral("UDPClient_DataArrival")),
                    QStringLiteral("Error reading UDP (UDPClient_DataArrival)"));
    }
}
