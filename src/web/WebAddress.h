#pragma once

#include <QHostAddress>
#include <QString>

// WebAddress, the address the status page listens on: an IP address (no name is looked up),
// or "localhost".
namespace WebAddress {

bool parse(const QString &text, QHostAddress *address);
// The host part of a URL that reaches the address from this machine: loopback for "any",
// brackets around IPv6.
QString urlHost(const QHostAddress &address);

} // namespace WebAddress
