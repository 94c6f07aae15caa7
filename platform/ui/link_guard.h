#pragma once

#include <QtCore/QUrl>

class QHostAddress;

namespace platform::ui {

// Links from other people's messages open only in these schemes: http, https and mailto.
bool isOpenableLink(const QUrl& url);
// Hands an openable link to the system's default handler; refuses every other link. Returns whether it
// was handed over.
bool openLink(const QUrl& url);

// Addresses media and page fetches may reach: http(s) with a host.
bool isFetchableUrl(const QUrl& url);
// Whether the host is loopback, private, link-local or otherwise not on the public internet, by name
// ("localhost", any case, trailing dots ignored) or by literal address. Names are not resolved here: the
// media fetcher resolves them and checks every address.
bool isPrivateHost(const QString& host);
// The same for one address; an IPv4 address mapped into IPv6 counts as itself.
bool isPrivateAddress(const QHostAddress& address);

}  // namespace platform::ui
