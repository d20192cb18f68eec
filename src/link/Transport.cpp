// Placeholder until the transport lands.
#include "link/Transport.h"

#include <QUdpSocket>

Transport::Transport(Engine &engine) : m_engine(engine) {}
Transport::~Transport() = default;
QString Transport::strRconPrefix() { return QString::fromLatin1("\xFF\xFF\xFF\xFF\x02", 5); }
QString Transport::strReplyPrefix() { return QString::fromLatin1("\xFF\xFF\xFF\xFF\x01print\n", 11); }
QString Transport::strReplyEnd() { return QStringLiteral("\r\n\r\n"); }
QString Transport::StripColors(const QString &raw) { return raw; }
bool Transport::bind(int) { return true; }
bool Transport::isClosed() const { return true; }
void Transport::close() {}
void Transport::UDPClient_SendMessage(const QString &, bool, bool) {}
void Transport::readPendingDatagrams() {}
void Transport::UDPClient_DataArrival(const QByteArray &, const QHostAddress &, quint16) {}
