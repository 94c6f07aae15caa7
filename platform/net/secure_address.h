#pragma once

// Addresses that carry secrets (tokens, pins) must not carry them in the clear: a WebSocket to another
// machine has to use TLS. This machine itself is trusted.

#include <QString>
#include <QUrl>

#include <stdexcept>

namespace platform::net {

// The refused address and why, in words a log reader understands; never the address's query or user.
class InsecureAddressError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "localhost", a name under ".localhost", 127.0.0.0/8 or ::1 (also as an IPv4-mapped address).
bool isLoopbackHost(const QString& host);
// wss://, or ws:// to this machine.
bool isSecureWebSocketUrl(const QUrl& url);
// Throws InsecureAddressError naming `what` ("the media gateway", ...) unless isSecureWebSocketUrl.
void requireSecureWebSocketUrl(const QUrl& url, const QString& what);

}  // namespace platform::net
