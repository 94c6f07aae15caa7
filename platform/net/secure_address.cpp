/*
 * Decides whether a WebSocket address may carry secrets, and refuses it with an exception if not.
 * The decision rests on the URL's text alone; no name is looked up.
 */
#include "platform/net/secure_address.h"

#include <QHostAddress>

namespace platform::net {

bool isLoopbackHost(const QString& host) {
    const QString name = host.toLower();
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"))) {
        return true;
    }
    // Only literal addresses parse here, so other host names end as not loopback. Brackets are cut
    // off first: "[::1]" becomes "::1".
    QHostAddress address;
    if (!address.setAddress(name.startsWith(u'[') ? name.mid(1, name.size() - 2) : name)) {
        return false;
    }
    bool mapped = false;
    const QHostAddress v4(address.toIPv4Address(&mapped));
    return address.isLoopback() || (mapped && v4.isLoopback());
}

bool isSecureWebSocketUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    return scheme == QLatin1String("wss") || (scheme == QLatin1String("ws") && isLoopbackHost(url.host()));
}

void requireSecureWebSocketUrl(const QUrl& url, const QString& what) {
    if (isSecureWebSocketUrl(url)) {
        return;
    }
    const QString shown =
        url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // The two-argument arg() fills both places in one pass, so a "%2" inside `what` is not
    // replaced.
    throw InsecureAddressError(QStringLiteral("refusing %1 at \"%2\": an address that carries secrets must "
                                              "use wss:// (TLS) unless it is on this machine")
                                   .arg(what, shown)
                                   .toStdString());
}

}  // namespace platform::net
