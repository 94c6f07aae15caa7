/*
 * Tests the gateway helper against real janus processes: the network it runs in, token checks,
 * pausing and stopping. The JanusGatewayTest suite shares one gateway on the default ports, and
 * tests that pause or stop a gateway start their own on other ports. Client requests use a bare
 * WebSocket, while admin requests go through the gateway object.
 */
#include "janus_gateway.h"
#include "test_network.h"

#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <signal.h>

#include <map>
#include <stdexcept>

using nlohmann::ordered_json;
using tandrell::testkit::JanusGateway;
using tandrell::testkit::JanusGatewayOptions;
using tandrell::testkit::TestNetwork;

namespace {

constexpr std::chrono::milliseconds kReplyTimeout{10000};

// One request on a fresh client connection, without the client library under test.
ordered_json clientRequest(const QUrl& url, ordered_json request) {
    // A fixed id is enough, because the connection carries a single request and its first message
    // is taken as the reply.
    request["transaction"] = "t1";
    QWebSocket socket;
    QEventLoop loop;
    ordered_json reply;
    QObject::connect(&socket, &QWebSocket::connected,
                     [&] { socket.sendTextMessage(QString::fromStdString(request.dump())); });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        reply = ordered_json::parse(text.toStdString());
        loop.quit();
    });
    // A closed connection and the timeout both just end the loop. reply is then still null, which
    // becomes the exception below.
    QObject::connect(&socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(kReplyTimeout, &loop, &QEventLoop::quit);
    QWebSocketHandshakeOptions handshake;
    handshake.setSubprotocols({"janus-protocol"});
    socket.open(QNetworkRequest(url), handshake);
    loop.exec();
    if (reply.is_null())
        throw std::runtime_error("no reply from the gateway");
    return reply;
}

std::map<std::string, std::string> ipv4Addresses() {
    std::map<std::string, std::string> result;
    ifaddrs* list = nullptr;
    getifaddrs(&list);
    for (auto* entry = list; entry; entry = entry->ifa_next) {
        // Interfaces without an IPv4 address are left out, so the veth peer does not appear in the
        // map.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        result[entry->ifa_name] = text;
    }
    freeifaddrs(list);
    return result;
}

class JanusGatewayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gateway = new JanusGateway();
        gateway->start();
    }
    static void TearDownTestSuite() {
        delete gateway;
        gateway = nullptr;
    }
    static inline JanusGateway* gateway = nullptr;
};

TEST_F(JanusGatewayTest, TestNetworkHasOnlyLoopbackAndTheIceAddress) {
    ASSERT_TRUE(TestNetwork::entered());
    const auto addresses = ipv4Addresses();
    // Comparing the whole map also catches an interface of the machine that should not be visible
    // here.
    const std::map<std::string, std::string> expected{{"lo", "127.0.0.1"},
                                                      {TestNetwork::kInterface, "127.0.0.2"}};
    EXPECT_EQ(addresses, expected);
}

TEST_F(JanusGatewayTest, ClientRequestsNeedTheRegisteredToken) {
    struct Case {
        const char* name;
        std::optional<std::string> token;
        std::string expected;
    };
    const Case cases[] = {
        {"no token", std::nullopt, "error"},
        {"wrong token", std::string("not-the-token"), "error"},
        {"registered token", gateway->token().toStdString(), "success"},
    };
    for (const auto& c : cases) {
        ordered_json request{{"janus", "create"}};
        if (c.token)
            request["token"] = *c.token;
        const auto reply = clientRequest(gateway->url(), request);
        EXPECT_EQ(reply.value("janus", ""), c.expected) << c.name << ": " << reply.dump();
        if (c.expected == "error") {
            // A missing token and a wrong one give the same code.
            EXPECT_EQ(reply["error"]["code"], 403) << c.name;
        }
    }
    // The process is fresh, so the one token is the one start() registered, and the 3 matches the
    // plugin list in addToken().
    const auto tokens = gateway->admin({{"janus", "list_tokens"}});
    ASSERT_EQ(tokens["data"]["tokens"].size(), 1u);
    EXPECT_EQ(tokens["data"]["tokens"][0]["token"], gateway->token().toStdString());
    EXPECT_EQ(tokens["data"]["tokens"][0]["allowed_plugins"].size(), 3u);
}

TEST_F(JanusGatewayTest, PausedGatewayAnswersNothingUntilResumed) {
    JanusGatewayOptions options;
    // The ping to the paused gateway has to run into this timeout, so it is short. It also limits
    // each ping and the token registration during start().
    options.adminTimeout = std::chrono::milliseconds(300);
    // The suite's shared gateway still holds 8188 and 7188.
    options.port = 8190;
    options.adminPort = 7190;
    JanusGateway paused(options);
    paused.start();
    paused.pause();
    // The kernel can still accept a TCP connection for a stopped process, but nobody answers the
    // WebSocket handshake, so the call ends by timeout.
    EXPECT_THROW(paused.admin({{"janus", "ping"}}), std::runtime_error);
    paused.resume();
    // A new socket and a new transaction id, so a late answer to the first ping cannot be taken
    // for this one.
    EXPECT_EQ(paused.admin({{"janus", "ping"}})["janus"], "pong");
}

TEST(JanusGatewayLifetime, StopEndsTheProcessByPid) {
    JanusGatewayOptions options;
    options.port = 8191;
    options.adminPort = 7191;
    JanusGateway gateway(options);
    gateway.start();
    // Read before stop(), since pid() gives 0 afterwards.
    const auto pid = static_cast<pid_t>(gateway.pid());
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only checks that the pid exists.
    ASSERT_EQ(::kill(pid, 0), 0);
    gateway.stop();
    EXPECT_FALSE(gateway.running());
    // A zombie would still accept signal 0, so this also shows that stop() collected the child.
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_THROW(gateway.admin({{"janus", "ping"}}), std::runtime_error);
}

}  // namespace
