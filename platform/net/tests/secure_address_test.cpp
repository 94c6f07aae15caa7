/*
 * Checks the address rule from both sides: a table of URLs goes through the yes-or-no check and
 * the throwing one, which must agree, and a refusal's text is compared word for word.
 */
#include "platform/net/secure_address.h"

#include <gtest/gtest.h>

namespace platform::net {
namespace {

TEST(SecureAddressTest, OnlyTlsOrThisMachineCarriesSecrets) {
    struct Case {
        const char* url;
        bool secure;
    };
    const Case cases[] = {
        {"wss://gateway.example.test/janus", true},
        {"WSS://gateway.example.test:8989", true},
        {"ws://127.0.0.1:8188", true},
        {"ws://127.0.0.2:8188/janus", true},
        {"ws://localhost:8000/connection/websocket", true},
        {"ws://gw.localhost:8188", true},
        {"ws://[::1]:8188", true},
        {"ws://[::ffff:127.0.0.1]:8188", true},
        // In the clear to another machine: the gateway token, the room pin, the connection token.
        {"ws://gateway.example.test/janus", false},
        {"ws://192.0.2.2:8188", false},
        {"ws://10.0.0.4:8188", false},
        {"ws://[fd00::2]:8188", false},
        {"ws://localhost.example.test:8188", false},
        {"http://127.0.0.1:8188", false},
        {"https://gateway.example.test", false},
        {"wss://", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(isSecureWebSocketUrl(url), c.secure) << c.url;
        if (c.secure) {
            EXPECT_NO_THROW(requireSecureWebSocketUrl(url, QStringLiteral("the media gateway"))) << c.url;
        } else {
            EXPECT_THROW(requireSecureWebSocketUrl(url, QStringLiteral("the media gateway")),
                         InsecureAddressError)
                << c.url;
        }
    }
}

TEST(SecureAddressTest, TheRefusalSaysWhatAndWhyButNotTheQuery) {
    try {
        requireSecureWebSocketUrl(
            QUrl(QStringLiteral("ws://user:pw@gateway.example.test:8188/janus?token=t-81")),
            QStringLiteral("the media gateway"));
        // Reached only if nothing was thrown; without it a missing refusal would pass unnoticed.
        FAIL() << "not refused";
    } catch (const InsecureAddressError& error) {
        const std::string text = error.what();
        // The whole text is compared, so user, password and token are shown to be absent, while
        // host, port and path remain.
        EXPECT_EQ(text,
                  "refusing the media gateway at \"ws://gateway.example.test:8188/janus\": an address that "
                  "carries secrets must use wss:// (TLS) unless it is on this machine");
    }
}

}  // namespace
}  // namespace platform::net
