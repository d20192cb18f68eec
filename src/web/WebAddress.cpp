/*
 * Reads an IP address or "localhost" from settings text and gives the URL host for an address,
 * with no name lookup either way.
 */
#include "web/WebAddress.h"

namespace WebAddress {

// Surrounding blanks are ignored. On false, *address is left as it was.
bool parse(const QString &text, QHostAddress *address)
{
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        *address = QHostAddress(QHostAddress::LocalHost);
        return true;
    }
    QHostAddress parsed;
    if (!parsed.setAddress(t))
        return false;
    *address = parsed;
    return true;
}

QString urlHost(const QHostAddress &address)
{
    if (address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::Any))
        return QStringLiteral("127.0.0.1");
    if (address == QHostAddress(QHostAddress::AnyIPv6))
        return QStringLiteral("[::1]");
    // Unbracketed, the colons of an IPv6 address would run into the one before a URL's port.
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return u'[' + address.toString() + u']';
    return address.toString();
}

} // namespace WebAddress
