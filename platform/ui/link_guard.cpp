/*
 * Decides from the text of a URL, host or address alone, without network access, what may be
 * opened or fetched. The link checks look at scheme and host, and openLink repeats the check
 * before handing over. The host check settles names by suffix and passes literal addresses on to
 * the address check.
 */
#include "platform/ui/link_guard.h"

#include <QtGui/QDesktopServices>
#include <QtNetwork/QHostAddress>

namespace platform::ui {

bool isOpenableLink(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto link has no host; its recipient is the path, so a bare "mailto:" is refused.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool openLink(const QUrl& url) {
    if (!isOpenableLink(url))
        return false;
    return QDesktopServices::openUrl(url);
}

bool isFetchableUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool isPrivateHost(const QString& host) {
    QString name = host.toLower();
    while (name.endsWith(u'.')) name.chop(1);
    // An empty host, including one made only of dots, counts as private.
    if (name.isEmpty() || name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")) ||
        name.endsWith(QLatin1String(".local")) || name.endsWith(QLatin1String(".internal")))
        return true;
    QHostAddress address;
    // An IPv6 literal loses its brackets first: "[::1]" has 5 characters, so mid(1, 3) gives
    // "::1".
    if (!address.setAddress(name.startsWith(u'[') ? name.mid(1, name.size() - 2) : name))
        return false;
    return isPrivateAddress(address);
}

bool isPrivateAddress(const QHostAddress& original) {
    QHostAddress address = original;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        bool mapped = false;
        const QHostAddress v4(address.toIPv4Address(&mapped));
        if (mapped)
            address = v4;
    }
    if (address.isNull() || address.isLoopback() || address.isLinkLocal() || address.isSiteLocal() ||
        address.isUniqueLocalUnicast() || address.isMulticast() || address.isBroadcast() ||
        address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6)
        return true;
    const auto subnets = {
        std::pair{QStringLiteral("10.0.0.0"), 8},     std::pair{QStringLiteral("172.16.0.0"), 12},
        std::pair{QStringLiteral("192.168.0.0"), 16}, std::pair{QStringLiteral("100.64.0.0"), 10},
        std::pair{QStringLiteral("0.0.0.0"), 8},      std::pair{QStringLiteral("169.254.0.0"), 16}};
    for (const auto& [network, bits] : subnets)
        if (address.isInSubnet(QHostAddress(network), bits))
            return true;
    return false;
}

}  // namespace platform::ui
