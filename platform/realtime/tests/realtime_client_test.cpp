/*
 * Runs a real RealtimeClient against a RealtimeServer test double and judges it from both ends: by
 * the client's states and signals, and by the connections, commands and subscribers the server
 * counted. The fixture gives each test a fresh server, and its option builders register the tokens
 * they hand out, so the plain path works unless a test swaps a token, silences the server or
 * closes with a chosen code. Tests wait with waitUntil for a state or a count and then assert
 * exact numbers, which is how repeated commands and surplus reconnects show up.
 */
#include "platform/realtime/realtime_client.h"
#include "client_protocol.pb.h"
#include "platform/realtime/frame_codec.h"
#include "platform/realtime/protocol_fwd.h"
#include "platform/realtime/realtime_errors.h"
#include "platform/realtime/realtime_subscription.h"
#include "realtime_server.h"
#include "realtime_server_control.h"
#include "testing/support/wait_for.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace platform::realtime {
namespace {

using tandrell::testkit::RealtimeServer;
using tandrell::testkit::RealtimeServerOptions;

using tandrell::testkit::waitUntil;

// The first arg() fills both places marked %1 and the second fills %2, so the order of the calls
// matters. chanInfo(42, "chat:9") gives userId 42, username agent-42 and channel chat:9.
QByteArray chanInfo(int userId, const QString& channel) {
    return QStringLiteral(R"({"userId":%1,"type":"agent","username":"agent-%1","channel":"%2"})")
        .arg(userId)
        .arg(channel)
        .toUtf8();
}

class RealtimeClientTest : public ::testing::Test {
protected:
    void SetUp() override { startServer({}); }

    // May be called again within a test to get other options or zeroed counters. The new server
    // knows only conn-1, so client and subscription options have to be built after this call to
    // carry the new address and to register their tokens on it.
    void startServer(RealtimeServerOptions options) {
        server = std::make_unique<RealtimeServer>(options);
        ASSERT_TRUE(server->listen());
        server->addConnectToken(QStringLiteral("conn-1"), QStringLiteral("client-1"));
    }

    ClientOptions clientOptions() {
        ClientOptions options;
        options.url = server->url();
        options.token = QStringLiteral("conn-1");
        // Asked only when the client needs a token other than the one in its options. The answer
        // is empty until a test sets nextConnectToken, and an empty token stops a client, so tests
        // that expire or shorten tokens set it beforehand.
        options.getToken = [this]() -> QCoro::Task<QString> {
            ++connectTokenCalls;
            co_return nextConnectToken;
        };
        options.timeout = 5s;
        // Retries come after 5 to 50 ms, which lets a test sit through several of them without
        // slowing the suite.
        options.minReconnectDelay = 5ms;
        options.maxReconnectDelay = 50ms;
        return options;
    }

    SubscriptionOptions subscriptionOptions(const QString& channel) {
        // The token is derived from the channel name, as in sub-chat:1, so a test that replaces
        // the server can register the same token again without keeping the options.
        const QString token = QStringLiteral("sub-") + channel;
        server->addSubscriptionToken(token, channel, chanInfo(1, channel));
        SubscriptionOptions options;
        options.token = token;
        // Answers per channel; one without an entry in nextSubscriptionTokens gets an empty token.
        options.getToken = [this](QString channel) -> QCoro::Task<QString> {
            ++subscriptionTokenCalls;
            co_return nextSubscriptionTokens.value(channel);
        };
        options.minResubscribeDelay = 5ms;
        options.maxResubscribeDelay = 50ms;
        return options;
    }

    // Returns a value, and googletest allows its ASSERT macros only in functions returning void,
    // so a failed wait is recorded with EXPECT and the test continues with an unconnected client.
    std::unique_ptr<RealtimeClient> connectedClient(ClientOptions options) {
        auto c = std::make_unique<RealtimeClient>(std::move(options));
        c->connectToServer();
        EXPECT_TRUE(waitUntil([&] { return c->state() == RealtimeClient::State::Connected; }));
        return c;
    }

    // The returned pointer belongs to the client `c` and must not be used after that client is
    // gone. Handlers attached to it afterwards see nothing of what arrived before the subscription
    // was complete.
    RealtimeSubscription* subscribed(RealtimeClient& c, const QString& channel) {
        RealtimeSubscription* sub = c.newSubscription(channel, subscriptionOptions(channel));
        sub->subscribe();
        EXPECT_TRUE(waitUntil([&] { return sub->state() == RealtimeSubscription::State::Subscribed; }))
            << channel.toStdString();
        return sub;
    }

    // After one bad message: the client took the protocol's bad-message path, named the fault, reconnected
    // and resubscribed.
    void expectComebackAfterBadMessage(RealtimeSubscription& sub, const QSignalSpy& connecting,
                                       const QSignalSpy& errors, const QString& fault) {
        // Two accepted connections are the original and one reconnect, so the client under test
        // must be the only one this server has had. Waiting for the subscription as well matters,
        // because it is restored after the connection.
        ASSERT_TRUE(waitUntil([&] {
            return server->acceptedConnections() == 2 &&
                   sub.state() == RealtimeSubscription::State::Subscribed;
        }));
        // Later retries may add further signals, so only the first entry is judged, and the count
        // is checked before it is indexed.
        ASSERT_GE(connecting.count(), 1);
        EXPECT_EQ(connecting[0][0].toInt(), codes::kBadProtocol);
        ASSERT_GE(errors.count(), 1);
        EXPECT_EQ(errors[0][0].toString(), QStringLiteral("transport"));
        EXPECT_EQ(errors[0][1].toString(), fault);
    }

    std::unique_ptr<RealtimeServer> server;
    // Counts the calls from every client built with clientOptions() in the same test. It starts at
    // zero for each test, since googletest creates a new fixture object for each.
    int connectTokenCalls = 0;
    QString nextConnectToken;
    int subscriptionTokenCalls = 0;
    QHash<QString, QString> nextSubscriptionTokens;
};

TEST_F(RealtimeClientTest, FiftyChannelsReceiveTheirPublicationsInOrder) {
    auto client = connectedClient(clientOptions());
    QHash<QString, QList<QByteArray>> received;
    QStringList channels;
    for (int i = 0; i < 50; ++i) {
        const QString channel = QStringLiteral("chat:%1").arg(i);
        channels << channel;
        RealtimeSubscription* sub = client->newSubscription(channel, subscriptionOptions(channel));
        // Connected before subscribe(), so no publication can slip in between the subscription and
        // its handler.
        QObject::connect(sub, &RealtimeSubscription::publication,
                         [&](const Publication& p) { received[p.channel].append(p.data); });
        sub->subscribe();
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(channels.begin(), channels.end(), [&](const QString& c) {
            return client->subscription(c)->state() == RealtimeSubscription::State::Subscribed;
        });
    }));
    constexpr int kPerChannel = 20;
    // Number n goes to all fifty channels before n + 1 goes to any, so the 1000 publications are
    // interleaved and a mix-up between channels would break the sequences checked below. The 1
    // expected from publish is the channel's single subscriber.
    for (int n = 0; n < kPerChannel; ++n) {
        for (const QString& channel : channels) {
            ASSERT_EQ(server->publish(channel, QByteArray::number(n)), 1);
        }
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(channels.begin(), channels.end(),
                           [&](const QString& c) { return received[c].size() >= kPerChannel; });
    }));
    for (const QString& channel : channels) {
        // The wait above accepts 20 or more; the exact size here is what catches a publication
        // delivered twice.
        ASSERT_EQ(received[channel].size(), kPerChannel) << channel.toStdString();
        for (int n = 0; n < kPerChannel; ++n) {
            EXPECT_EQ(received[channel][n], QByteArray::number(n)) << channel.toStdString();
        }
    }
    EXPECT_EQ(server->commandCount(QStringLiteral("subscribe")), 50);
}

TEST_F(RealtimeClientTest, SubscribingAgainDoesNothing) {
    auto client = connectedClient(clientOptions());
    RealtimeSubscription* sub =
        client->newSubscription(QStringLiteral("chat:1"), subscriptionOptions("chat:1"));
    // Two calls before the server can have answered and a third after it has, covering both the
    // Subscribing and the Subscribed state. Only one command may reach the server.
    sub->subscribe();
    sub->subscribe();
    ASSERT_TRUE(waitUntil([&] { return sub->state() == RealtimeSubscription::State::Subscribed; }));
    sub->subscribe();
    EXPECT_EQ(server->commandCount(QStringLiteral("subscribe")), 1);
    // A channel can be held by one subscription at a time, so asking for it again throws instead
    // of returning the existing one.
    EXPECT_THROW(client->newSubscription(QStringLiteral("chat:1"), {}), RealtimeDuplicateSubscriptionError);
}

TEST_F(RealtimeClientTest, JoinAndLeaveCarryTheChannelInformation) {
    auto client = connectedClient(clientOptions());
    RealtimeSubscription* sub = subscribed(*client, QStringLiteral("chat:9"));
    QList<ClientInfo> joins;
    QList<ClientInfo> leaves;
    QObject::connect(sub, &RealtimeSubscription::joined, [&](const ClientInfo& i) { joins.append(i); });
    QObject::connect(sub, &RealtimeSubscription::left, [&](const ClientInfo& i) { leaves.append(i); });

    const QByteArray agentInfo = chanInfo(42, QStringLiteral("chat:9"));
    ASSERT_EQ(
        server->join(QStringLiteral("chat:9"), {QStringLiteral("42"), QStringLiteral("c-42"), {}, agentInfo}),
        1);
    ASSERT_EQ(server->leave(QStringLiteral("chat:9"),
                            {QStringLiteral("42"), QStringLiteral("c-42"), {}, agentInfo}),
              1);
    // Waiting for the leave is enough: it was sent after the join on the same connection, so the
    // join has been delivered by then.
    ASSERT_TRUE(waitUntil([&] { return !leaves.isEmpty(); }));
    ASSERT_EQ(joins.size(), 1);
    EXPECT_EQ(joins[0].chanInfo, agentInfo);
    EXPECT_EQ(joins[0].user, QStringLiteral("42"));
    EXPECT_EQ(leaves[0].chanInfo, agentInfo);

    // A second connection on the channel is announced by the server itself, and so is its going.
    auto other = connectedClient(clientOptions());
    subscribed(*other, QStringLiteral("chat:9"));
    ASSERT_TRUE(waitUntil([&] { return joins.size() == 2; }));
    // Both clients connect with the same token and so are the same user; only the client id tells
    // which connection joined.
    EXPECT_EQ(joins[1].client, other->clientId());
    other->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return leaves.size() == 2; }));
    EXPECT_EQ(leaves[1].user, QStringLiteral("client-1"));
}

TEST_F(RealtimeClientTest, PublicationDataArrivesAsTheRawBytes) {
    auto client = connectedClient(clientOptions());
    RealtimeSubscription* sub = subscribed(*client, QStringLiteral("chat:call:abc"));
    QList<QByteArray> data;
    QObject::connect(sub, &RealtimeSubscription::publication,
                     [&](const Publication& p) { data.append(p.data); });
    // These nine bytes are not valid UTF-8, so a detour through text or JSON anywhere on the way
    // would alter them. The empty publication after them must still be delivered, not dropped as
    // if there were nothing to say.
    const QByteArray notJson("\xff\xfe{status", 9);
    server->publish(QStringLiteral("chat:call:abc"), notJson);
    server->publish(QStringLiteral("chat:call:abc"), QByteArray());
    ASSERT_TRUE(waitUntil([&] { return data.size() == 2; }));
    EXPECT_EQ(data[0], notJson);
    EXPECT_TRUE(data[1].isEmpty());
}

TEST_F(RealtimeClientTest, ConnectionTokenIsRefreshedAtTtlWithoutReconnecting) {
    // The one-second lifetime makes the client ask for a new token soon after connecting. It
    // starts with this token and gets the lasting one from getToken.
    server->addConnectToken(QStringLiteral("short"), QStringLiteral("client-1"), {}, 1s);
    server->addConnectToken(QStringLiteral("fresh"), QStringLiteral("client-1"));
    nextConnectToken = QStringLiteral("fresh");
    ClientOptions options = clientOptions();
    options.token = QStringLiteral("short");
    auto client = connectedClient(options);
    QSignalSpy connecting(client.get(), &RealtimeClient::connecting);
    ASSERT_TRUE(waitUntil([&] { return server->commandCount(QStringLiteral("refresh")) == 1; }));
    EXPECT_EQ(connectTokenCalls, 1);
    EXPECT_EQ(server->acceptedConnections(), 1);
    // A refresh has to travel over the open connection: one accepted connection and no connecting
    // signal rule out that the client simply dialled again with the new token.
    EXPECT_EQ(connecting.count(), 0);
    EXPECT_EQ(server->commands().last().token, QStringLiteral("fresh"));
    EXPECT_EQ(client->state(), RealtimeClient::State::Connected);
}

TEST_F(RealtimeClientTest, SubscriptionTokenIsRefreshedAtTtlWithoutResubscribing) {
    auto client = connectedClient(clientOptions());
    server->addSubscriptionToken(QStringLiteral("short"), QStringLiteral("chat:5"), {}, 1s);
    server->addSubscriptionToken(QStringLiteral("fresh"), QStringLiteral("chat:5"));
    nextSubscriptionTokens.insert(QStringLiteral("chat:5"), QStringLiteral("fresh"));
    // The helper registers and sets its own lasting token, which the next line replaces; left in
    // place, it would never need the refresh this test waits for.
    SubscriptionOptions options = subscriptionOptions(QStringLiteral("chat:5"));
    options.token = QStringLiteral("short");
    RealtimeSubscription* sub = client->newSubscription(QStringLiteral("chat:5"), options);
    sub->subscribe();
    ASSERT_TRUE(waitUntil([&] { return server->commandCount(QStringLiteral("sub_refresh")) == 1; }));
    EXPECT_EQ(subscriptionTokenCalls, 1);
    // The single subscribe command shows that the new token went out in sub_refresh and the
    // subscription itself was never sent again.
    EXPECT_EQ(server->commandCount(QStringLiteral("subscribe")), 1);
    EXPECT_EQ(sub->state(), RealtimeSubscription::State::Subscribed);
    EXPECT_EQ(server->commands().last().token, QStringLiteral("fresh"));
}

TEST_F(RealtimeClientTest, ExpiredTokensAreFetchedAgainOnReconnect) {
    auto client = connectedClient(clientOptions());
    RealtimeSubscription* sub = subscribed(*client, QStringLiteral("chat:3"));
    // Has to come before the new tokens are added, because it expires those the server knows at
    // that moment. The client still holds the old ones and finds out only when it presents them
    // after the disconnect.
    server->expireTokens();
    server->addConnectToken(QStringLiteral("conn-2"), QStringLiteral("client-1"));
    server->addSubscriptionToken(QStringLiteral("sub-2"), QStringLiteral("chat:3"));
    nextConnectToken = QStringLiteral("conn-2");
    nextSubscriptionTokens.insert(QStringLiteral("chat:3"), QStringLiteral("sub-2"));
    server->disconnectAll(3001, QStringLiteral("shutdown"));
    ASSERT_TRUE(waitUntil([&] {
        return server->connectionCount() == 1 && sub->state() == RealtimeSubscription::State::Subscribed;
    }));
    // One call each: the refusal of the old token leads to a single fetch, and the fetched token
    // is accepted at the first try.
    EXPECT_EQ(connectTokenCalls, 1);
    EXPECT_EQ(subscriptionTokenCalls, 1);
    EXPECT_EQ(server->commandCount(QStringLiteral("connect")), 3);  // first, refused as expired, refreshed
}

TEST_F(RealtimeClientTest, UnknownTokenStopsTheClient) {
    ClientOptions options = clientOptions();
    options.token = QStringLiteral("nobody");
    RealtimeClient client(options);
    QSignalSpy disconnected(&client, &RealtimeClient::disconnected);
    client.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return disconnected.count() == 1; }));
    // A token the server has never heard of is final, unlike an expired one, which sends the
    // client to getToken. The code reported is the server's own.
    EXPECT_EQ(disconnected[0][0].toInt(), RealtimeServer::kErrorUnauthorized);
    EXPECT_EQ(client.state(), RealtimeClient::State::Disconnected);
}

TEST_F(RealtimeClientTest, AnAddressInTheClearToAnotherMachineIsRefusedWithoutRetrying) {
    ClientOptions options = clientOptions();
    // The host is in a range reserved for documentation, so no real machine is contacted even if
    // the check were to fail. The token in the query is there to see whether it leaks into the
    // error text.
    options.url = QUrl(QStringLiteral("ws://198.51.100.7:8000/connection/websocket?token=conn-1"));
    RealtimeClient client(options);
    QSignalSpy disconnected(&client, &RealtimeClient::disconnected);
    QSignalSpy errors(&client, &RealtimeClient::errorOccurred);
    client.connectToServer();
    // Asserted without waiting: the refusal is reported from within connectToServer(), before a
    // socket is opened or a token is asked for.
    ASSERT_EQ(disconnected.count(), 1);
    EXPECT_EQ(disconnected[0][0].toInt(), codes::kInsecureAddress);
    const QString why = disconnected[0][1].toString();
    EXPECT_TRUE(why.contains(QStringLiteral("wss://"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("198.51.100.7"))) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("conn-1"))) << why.toStdString();
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toString(), QStringLiteral("transport"));
    EXPECT_EQ(client.state(), RealtimeClient::State::Disconnected);
    EXPECT_EQ(connectTokenCalls, 0);
    // This machine is trusted in the clear: the same client reaches the double on its loopback address.
    ASSERT_EQ(server->url().scheme(), QStringLiteral("ws"));
    RealtimeClient local(clientOptions());
    local.connectToServer();
    EXPECT_TRUE(waitUntil([&] { return local.state() == RealtimeClient::State::Connected; }));
    // The second client's connection took a while, and in that time the refused one neither
    // retried nor reported again.
    EXPECT_EQ(disconnected.count(), 1);
}

TEST_F(RealtimeClientTest, AStoppedClientConnectsAgainWithTheTokenItIsGiven) {
    ClientOptions options = clientOptions();
    options.token = QStringLiteral("nobody");
    // Without a callback the client has no way to replace the refused token itself, so the later
    // success can come only from setToken.
    options.getToken = {};
    RealtimeClient client(options);
    QSignalSpy disconnected(&client, &RealtimeClient::disconnected);
    client.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return disconnected.count() == 1; }));
    client.setToken(QStringLiteral("conn-1"));
    client.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return client.state() == RealtimeClient::State::Connected; }));
    QStringList tokens;
    // The server records commands of every kind, so the connects are picked out. Exactly two
    // tokens in this order also prove that the stopped client made no attempt of its own in
    // between.
    for (const auto& command : server->commands()) {
        if (command.method == QLatin1String("connect")) {
            tokens << command.token;
        }
    }
    EXPECT_EQ(tokens, QStringList({QStringLiteral("nobody"), QStringLiteral("conn-1")}));
}

TEST_F(RealtimeClientTest, KillAndRestartResubscribesEverythingOnce) {
    auto client = connectedClient(clientOptions());
    QHash<QString, int> counts;
    const QStringList channels{QStringLiteral("chat:1"), QStringLiteral("chat:2"),
                               QStringLiteral("chat:call:x")};
    for (const QString& channel : channels) {
        RealtimeSubscription* sub = subscribed(*client, channel);
        QObject::connect(sub, &RealtimeSubscription::publication,
                         [&](const Publication& p) { ++counts[p.channel]; });
    }
    // Read before the server closes, since the client keeps dialling the address in its options
    // and the restarted server has to be found there.
    const quint16 port = server->port();
    server->close();
    ASSERT_TRUE(waitUntil([&] { return client->state() == RealtimeClient::State::Connecting; }));
    // Same port, fresh state: the restarted server knows nothing of the old connection.
    server = std::make_unique<RealtimeServer>();
    // All tokens are registered before listen(). The client is retrying within milliseconds, and
    // if it got through to a server that did not know its token it would be refused for good.
    server->addConnectToken(QStringLiteral("conn-1"), QStringLiteral("client-1"));
    for (const QString& channel : channels) {
        server->addSubscriptionToken(QStringLiteral("sub-") + channel, channel);
    }
    ASSERT_TRUE(server->listen(port));
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(channels.begin(), channels.end(),
                           [&](const QString& c) { return server->subscriberCount(c) == 1; });
    }));
    for (const QString& channel : channels) {
        EXPECT_EQ(server->publish(channel, "after"), 1);
    }
    // Sent last on the one connection, so when chat:1 has counted both "after" and "marker",
    // whatever was sent to the other channels has arrived too. A doubled subscription would show
    // there as a count of 2.
    server->publish(QStringLiteral("chat:1"), "marker");
    ASSERT_TRUE(waitUntil([&] { return counts[QStringLiteral("chat:1")] == 2; }));
    EXPECT_EQ(counts[QStringLiteral("chat:2")], 1);
    EXPECT_EQ(counts[QStringLiteral("chat:call:x")], 1);
    // The counters belong to the restarted server and began at zero: three channels, three
    // commands, one connection.
    EXPECT_EQ(server->commandCount(QStringLiteral("subscribe")), 3);
    EXPECT_EQ(server->acceptedConnections(), 1);
}

// Reconnect-class closes come back; terminal ones stop. With no reconnect delay a wrong
// reconnect would happen before the probe connection below completes its handshake.
TEST_F(RealtimeClientTest, DisconnectCodesDecideWhetherToReconnect) {
    struct Case {
        const char* name;
        int code;
        bool push;
        bool reconnects;
    };
    // The cases take both sides of each range: 3001 and 3009 come back while 3500 and 3503 stop,
    // and 4000 comes back while 4501 stops. 1001 is the ordinary WebSocket code of an endpoint
    // going away. Both ways of ending a connection, a disconnect push and a close code, have to
    // lead to the same decision.
    const Case cases[] = {
        {"push shutdown", 3001, true, true},           {"push invalid token", 3500, true, false},
        {"close force reconnect", 3009, false, true},  {"close force no reconnect", 3503, false, false},
        {"close custom reconnect", 4000, false, true}, {"close custom terminal", 4501, false, false},
        {"close going away", 1001, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startServer({});
        ClientOptions options = clientOptions();
        options.minReconnectDelay = 0ms;
        options.maxReconnectDelay = 0ms;
        auto client = connectedClient(options);
        QSignalSpy disconnected(client.get(), &RealtimeClient::disconnected);
        if (c.push) {
            server->disconnectAll(c.code, QStringLiteral("kick"));
        } else {
            server->closeAll(c.code, QStringLiteral("kick"));
        }
        if (c.reconnects) {
            ASSERT_TRUE(waitUntil([&] {
                return server->acceptedConnections() == 2 &&
                       client->state() == RealtimeClient::State::Connected;
            }));
            // A connection that will be retried is announced by connecting; disconnected is kept
            // for the final stop.
            EXPECT_EQ(disconnected.count(), 0);
        } else {
            ASSERT_TRUE(waitUntil([&] { return disconnected.count() == 1; }));
            EXPECT_EQ(disconnected[0][0].toInt(), c.code);
            auto probe = connectedClient(clientOptions());
            // One connection from the stopped client and one from the probe. A third would mean
            // that the stopped client had dialled again.
            EXPECT_EQ(server->acceptedConnections(), 2);
            EXPECT_EQ(client->state(), RealtimeClient::State::Disconnected);
        }
    }
}

TEST_F(RealtimeClientTest, SilentServerTripsThePingWatchdog) {
    RealtimeServerOptions serverOptions;
    serverOptions.pingInterval = 1s;
    // Replaces the server made by SetUp, because the ping interval is set when a server is
    // created. clientOptions() is called after it to pick up the new address.
    startServer(serverOptions);
    ClientOptions options = clientOptions();
    options.maxServerPingDelay = 100ms;
    auto client = connectedClient(options);
    QSignalSpy connecting(client.get(), &RealtimeClient::connecting);
    // Pings arrive and are answered while the server talks.
    ASSERT_TRUE(waitUntil([&] { return server->commandCount(QStringLiteral("pong")) >= 1; }));
    // The socket stays open and only the traffic ends, so no close or error tells the client
    // anything; missing pings are its only clue. The pong awaited above makes sure that pings had
    // been flowing before.
    server->setSilent(true);
    ASSERT_TRUE(waitUntil([&] { return connecting.count() == 1; }));
    EXPECT_EQ(connecting[0][0].toInt(), codes::kNoPing);
    // Needed before the last wait: a silent server would leave the client's new connect command
    // unanswered as well.
    server->setSilent(false);
    ASSERT_TRUE(waitUntil([&] { return client->state() == RealtimeClient::State::Connected; }));
}

TEST_F(RealtimeClientTest, BadInputClosesAndReconnects) {
    proto::Reply unknownPush;
    // A push that names a channel but carries no publication, join, leave or other content. It
    // parses, so it tests the client's handling and not the codec's.
    unknownPush.mutable_push()->set_channel("chat:1");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"garbage", QByteArray("\x07garbage!!", 10)},
        {"length past the end", QByteArray("\x05\x08", 2)},
        {"oversized frame", QByteArray("\xff\xff\xff\x7f", 4)},
        {"unknown push", FrameCodec::encode(unknownPush)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startServer({});
        ClientOptions options = clientOptions();
        // The oversized case spells a length of 268435455 in four bytes, well over this 1 MiB, and
        // sends nothing after it. The client has to judge by the prefix instead of waiting for the
        // body.
        options.maxFrameSize = 1024 * 1024;
        auto client = connectedClient(options);
        RealtimeSubscription* sub = subscribed(*client, QStringLiteral("chat:1"));
        QSignalSpy connecting(client.get(), &RealtimeClient::connecting);
        server->sendRaw(c.bytes);
        ASSERT_TRUE(waitUntil([&] {
            return server->acceptedConnections() == 2 &&
                   sub->state() == RealtimeSubscription::State::Subscribed;
        }));
        ASSERT_GE(connecting.count(), 1);
        EXPECT_EQ(connecting[0][0].toInt(), codes::kBadProtocol);
    }
}

// The most memory this process has held (its peak resident size), in bytes.
qint64 peakResidentBytes() {
    // Exists on Linux only. Elsewhere the function returns 0 both times it is called, so the
    // difference the test checks is 0 and passes.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // The line reads like "VmHWM: 12345 kB": the six characters of the label are cut off,
            // the first word is the number, and 1024 turns it into bytes, here 12641280.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return 0;
}

// Found by fuzzing: 8 MiB of zeros are 8,388,608 empty frames; each was held as a reply and answered with a
// pong.
TEST_F(RealtimeClientTest, FloodOfEmptyFramesIsABadMessage) {
    auto client = connectedClient(clientOptions());
    RealtimeSubscription* sub = subscribed(*client, QStringLiteral("chat:1"));
    QSignalSpy connecting(client.get(), &RealtimeClient::connecting);
    QSignalSpy errors(client.get(), &RealtimeClient::errorOccurred);
    // Taken as a baseline, since the server may have pinged before. After the flood one more pong
    // is allowed for.
    const int pongs = server->commandCount(QStringLiteral("pong"));
    const qint64 peakBefore = peakResidentBytes();

    tandrell::testkit::RealtimeServerControl control(*server, [](const auto&) {});
    const auto answer = control.handle({{"op", "sendZeros"}, {"bytes", 8 * 1024 * 1024}});
    ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
    // The text names the number of frames, not the size: 8 MiB is within the default message
    // limit, so the frame count is what has to stop it.
    expectComebackAfterBadMessage(*sub, connecting, errors, QStringLiteral("too many frames in one message"));
    EXPECT_LE(server->commandCount(QStringLiteral("pong")) - pongs, 1);
    // The message itself passes through a few buffers; millions of decoded replies took most of a gigabyte.
    EXPECT_LT(peakResidentBytes() - peakBefore, qint64{256} * 1024 * 1024);
}

TEST_F(RealtimeClientTest, ManyPingsInOneMessageGetOnePong) {
    auto client = connectedClient(clientOptions());
    const int pongs = server->commandCount(QStringLiteral("pong"));
    // The answer is counted per message, not per ping: five pings that arrived together prove the
    // connection alive once.
    server->sendRaw(QByteArray(5, '\0'));  // five empty replies: five pings
    ASSERT_TRUE(waitUntil([&] { return server->commandCount(QStringLiteral("pong")) > pongs; }));
    // The double reads a connection's commands in order: a subscription it has seen follows every pong before
    // it.
    subscribed(*client, QStringLiteral("chat:1"));
    EXPECT_EQ(server->commandCount(QStringLiteral("pong")), pongs + 1);
    EXPECT_EQ(client->state(), RealtimeClient::State::Connected);
}

TEST_F(RealtimeClientTest, MessageOverTheSizeLimitIsABadMessage) {
    ClientOptions options = clientOptions();
    options.maxFrameSize = 64 * 1024;
    options.maxMessageSize = 64 * 1024 + 16;
    auto client = connectedClient(options);
    RealtimeSubscription* sub = subscribed(*client, QStringLiteral("chat:1"));
    QSignalSpy connecting(client.get(), &RealtimeClient::connecting);
    QSignalSpy errors(client.get(), &RealtimeClient::errorOccurred);
    QByteArray publications;
    // Each frame is little more than 1024 bytes, far below the 65536 allowed, but a hundred of
    // them exceed 102400 while the message limit is 65552. Only the check of the whole message can
    // refuse this.
    for (int i = 0; i < 100; ++i) {
        proto::Reply publication;
        publication.mutable_push()->set_channel("chat:1");
        publication.mutable_push()->mutable_pub()->set_data(std::string(1024, 'x'));
        FrameCodec::append(publications, publication);  // each frame small, the message too big
    }
    server->sendRaw(publications);
    expectComebackAfterBadMessage(*sub, connecting, errors, QStringLiteral("message exceeds the size limit"));
}

// libprotobuf logs one line for each text field that is not UTF-8; it reaches our log at debug level.
TEST_F(RealtimeClientTest, ProtobufDiagnosticsGoToTheDebugLog) {
    // Static because the handler below must be a plain function pointer, and a lambda converts to
    // one only if it captures nothing. It outlives the test for the same reason and is cleared in
    // case the test is repeated.
    static QStringList lines;
    lines.clear();
    // Debug output of a category may be switched off by default, and a line that is filtered out
    // never gets to the message handler.
    QLoggingCategory::setFilterRules(QStringLiteral("tandrell.realtime.debug=true"));
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtDebugMsg && context.category &&
                QLatin1String(context.category) == "tandrell.realtime") {
                lines.append(text);
            }
        });
    auto client = connectedClient(clientOptions());
    QSignalSpy connecting(client.get(), &RealtimeClient::connecting);
    // A push whose channel (a text field) is the byte 0xFF.
    server->sendRaw(QByteArray("\x05\x22\x03\x12\x01\xff", 6));
    ASSERT_TRUE(waitUntil([&] { return connecting.count() >= 1; }));
    // The handler and the filter rules belong to the whole process, so both are put back before
    // the checks that could leave the test early.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(connecting[0][0].toInt(), codes::kBadProtocol);
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("protobuf: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("UTF-8"))) << lines[0].toStdString();
}

// Mutated real server traffic through the whole client: whatever it does with each message
// (deliver, ignore, reconnect, stop), it must not crash and must come back when asked.
TEST_F(RealtimeClientTest, SurvivesMutatedServerMessages) {
    QByteArray seed;
    proto::Reply publication;
    publication.mutable_push()->set_channel("chat:1");
    publication.mutable_push()->mutable_pub()->set_data(R"({"event":"typing"})");
    FrameCodec::append(seed, publication);
    proto::Reply join;
    join.mutable_push()->set_channel("chat:1");
    join.mutable_push()->mutable_join()->mutable_info()->set_chan_info(R"({"userId":1})");
    FrameCodec::append(seed, join);
    proto::Reply leave;
    leave.mutable_push()->set_channel("chat:1");
    leave.mutable_push()->mutable_leave()->mutable_info()->set_user("42");
    FrameCodec::append(seed, leave);
    FrameCodec::append(seed, proto::Reply());  // a ping
    // A subscribe reply, not a push. Each round starts with the subscription complete, so the
    // client meets an answer it is not waiting for.
    proto::Reply answer;
    answer.set_id(2);
    answer.mutable_subscribe()->set_expires(true);
    answer.mutable_subscribe()->set_ttl(60);
    FrameCodec::append(seed, answer);

    ClientOptions options = clientOptions();
    // With no delay, rounds that cost the connection are as quick as the others, which keeps 150
    // of them affordable.
    options.minReconnectDelay = 0ms;
    options.maxReconnectDelay = 0ms;
    auto client = connectedClient(options);
    RealtimeSubscription* sub = subscribed(*client, QStringLiteral("chat:1"));
    QByteArray lastSeen;
    QObject::connect(sub, &RealtimeSubscription::publication,
                     [&](const Publication& p) { lastSeen = p.data; });
    std::mt19937 random(7);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        QByteArray bytes = seed;
        for (int edit = 0; edit < 3; ++edit) {
            // Flips one bit and keeps the length, so many results are still plausible frames and
            // get past the codec into the client's own handling. The three edits may hit the same
            // byte.
            const auto at = static_cast<qsizetype>(random() % static_cast<quint32>(bytes.size()));
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
        }
        // Read before the bytes are sent; taken afterwards, it might already include the reconnect
        // they cause, and the wait below would miss it.
        const int accepted = server->acceptedConnections();
        // Numbered per round, so neither an earlier marker nor a publication from the mutated
        // bytes can be mistaken for this one.
        const QByteArray marker = "marker-" + QByteArray::number(round);
        server->sendRaw(bytes);
        server->publish(QStringLiteral("chat:1"), marker);
        // Done when the marker behind the message arrived, or the message ended the connection
        // or the subscription.
        ASSERT_TRUE(waitUntil([&] {
            return lastSeen == marker || server->acceptedConnections() > accepted ||
                   client->state() == RealtimeClient::State::Disconnected ||
                   sub->state() == RealtimeSubscription::State::Unsubscribed;
        }));
        // Code 3001 is one the client reconnects after, so the connection returns by itself and
        // only the subscription has to be asked for again.
        if (sub->state() == RealtimeSubscription::State::Unsubscribed) {
            server->closeAll(3001, QStringLiteral("reset"));  // the server still counts it subscribed
            sub->subscribe();
        }
        if (client->state() == RealtimeClient::State::Disconnected) {
            client->connectToServer();
        }
        // Both sides must agree before the next round. If the server had no subscriber yet, the
        // next marker would be published to nobody and its wait would run out.
        ASSERT_TRUE(waitUntil([&] {
            return client->state() == RealtimeClient::State::Connected &&
                   sub->state() == RealtimeSubscription::State::Subscribed &&
                   server->subscriberCount("chat:1") == 1;
        }));
    }
}

TEST_F(RealtimeClientTest, ServerUnsubscribeCodesDecideWhetherToResubscribe) {
    struct Case {
        int code;
        bool resubscribes;
    };
    // 2000 ends the subscription and 2500 only interrupts it. A new server for each keeps the
    // subscribe counts separate.
    for (const Case c : {Case{2000, false}, Case{2500, true}}) {
        SCOPED_TRACE(c.code);
        startServer({});
        auto client = connectedClient(clientOptions());
        RealtimeSubscription* sub = subscribed(*client, QStringLiteral("chat:1"));
        QSignalSpy unsubscribed(sub, &RealtimeSubscription::unsubscribed);
        server->unsubscribe(QStringLiteral("chat:1"), c.code, QStringLiteral("server"));
        if (c.resubscribes) {
            ASSERT_TRUE(waitUntil([&] { return server->subscriberCount(QStringLiteral("chat:1")) == 1; }));
            EXPECT_EQ(server->commandCount(QStringLiteral("subscribe")), 2);
            // An interrupted subscription goes back to subscribing and never reports unsubscribed;
            // its users need not react. The second subscribe command is the client's own doing.
            EXPECT_EQ(unsubscribed.count(), 0);
        } else {
            ASSERT_TRUE(waitUntil([&] { return unsubscribed.count() == 1; }));
            EXPECT_EQ(unsubscribed[0][0].toInt(), c.code);
        }
    }
}

TEST_F(RealtimeClientTest, RemovedSubscriptionIsGoneOnTheServer) {
    auto client = connectedClient(clientOptions());
    RealtimeSubscription* sub = subscribed(*client, QStringLiteral("chat:call:u1"));
    bool done = false;
    // The lambda captures nothing and takes pointers instead, because the closure is destroyed at
    // the end of this statement while the coroutine is still suspended; captures would dangle.
    // QCoro starts a task at once and lets it run on after the Task object is dropped, so `done`
    // is how its end is noticed.
    [](RealtimeClient* c, RealtimeSubscription* s, bool* flag) -> QCoro::Task<> {
        co_await c->removeSubscription(s);
        *flag = true;
    }(client.get(), sub, &done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Read without a wait: once removeSubscription completes, the server must already have let go
    // of the channel. From here on `sub` may not be used.
    EXPECT_EQ(server->subscriberCount(QStringLiteral("chat:call:u1")), 0);
    EXPECT_EQ(client->subscription(QStringLiteral("chat:call:u1")), nullptr);
    // The channel can be taken again later, as the next call does.
    subscribed(*client, QStringLiteral("chat:call:u1"));
}

TEST_F(RealtimeClientTest, ReadyWaitsForTheConnectionAndFailsWhenItStops) {
    RealtimeClient client(clientOptions());
    client.connectToServer();
    // 0 means still waiting, 1 that ready() completed, 2 that it failed with RealtimeClosedError.
    int outcome = 0;
    [](RealtimeClient* c, int* result) -> QCoro::Task<> {
        co_await c->ready(10s);
        *result = 1;
    }(&client, &outcome);
    ASSERT_TRUE(waitUntil([&] { return outcome == 1; }));

    // 3500 is a terminal code, so the client stays stopped and the second ready() has no
    // connection to hope for.
    server->disconnectAll(3500, QStringLiteral("invalid token"));
    ASSERT_TRUE(waitUntil([&] { return client.state() == RealtimeClient::State::Disconnected; }));
    outcome = 0;
    [](RealtimeClient* c, int* result) -> QCoro::Task<> {
        try {
            co_await c->ready(10s);
            *result = 1;
        } catch (const RealtimeClosedError&) {
            *result = 2;
        }
    }(&client, &outcome);
    // Waits for either outcome, so that a ready() that wrongly succeeds is reported as 1 instead
    // of as a wait that ran out. A timeout error is not caught and would leave the 0.
    ASSERT_TRUE(waitUntil([&] { return outcome != 0; }));
    EXPECT_EQ(outcome, 2);
}

TEST_F(RealtimeClientTest, TokenCallbackOutcomesOnAnExpiredToken) {
    enum class Then { Connects, Stops };
    struct Case {
        const char* name;
        std::function<QString(int call)> answer;  // throws to fail
        Then then;
    };
    // An ordinary exception counts as a passing failure and the callback is asked again. An empty
    // token or RealtimeUnauthorizedError is a final answer and stops the client.
    const Case cases[] = {
        {"fresh token", [](int) { return QStringLiteral("conn-2"); }, Then::Connects},
        {"fails once, then fresh",
         [](int call) {
             if (call == 1) {
                 throw std::runtime_error("offline");
             }
             return QStringLiteral("conn-2");
         },
         Then::Connects},
        {"empty token", [](int) { return QString(); }, Then::Stops},
        {"unauthorized", [](int) -> QString { throw RealtimeUnauthorizedError(); }, Then::Stops},
    };
    server->addConnectToken(QStringLiteral("expired"), QStringLiteral("client-1"));
    // Expires only the token added so far; conn-2, registered on the next line, stays valid for
    // every case.
    server->expireTokens();
    server->addConnectToken(QStringLiteral("conn-2"), QStringLiteral("client-1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        ClientOptions options = clientOptions();
        options.token = QStringLiteral("expired");
        // Captures `calls` and `c` by reference. Both are declared before the client and so
        // outlive it, and with it every use of the callback. Numbering starts at 1, which is the
        // call the second case fails on.
        options.getToken = [&]() -> QCoro::Task<QString> {
            co_return c.answer(++calls);
        };
        RealtimeClient client(options);
        QSignalSpy disconnected(&client, &RealtimeClient::disconnected);
        client.connectToServer();
        if (c.then == Then::Connects) {
            ASSERT_TRUE(waitUntil([&] { return client.state() == RealtimeClient::State::Connected; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return disconnected.count() == 1; }));
            EXPECT_EQ(disconnected[0][0].toInt(), codes::kUnauthorized);
        }
    }
}

TEST_F(RealtimeClientTest, SubscriptionsMadeBeforeConnectingAreSentOnConnect) {
    RealtimeClient client(clientOptions());
    RealtimeSubscription* first =
        client.newSubscription(QStringLiteral("chat:1"), subscriptionOptions("chat:1"));
    RealtimeSubscription* second =
        client.newSubscription(QStringLiteral("chat:2"), subscriptionOptions("chat:2"));
    first->subscribe();
    second->subscribe();
    // The state changes at once although there is no connection yet: the wish is kept and sent
    // when the client connects.
    EXPECT_EQ(first->state(), RealtimeSubscription::State::Subscribing);
    // One more made and subscribed while the client announces the connection.
    RealtimeSubscription* third = nullptr;
    // Subscribing inside this handler could send the command twice, once directly and once when
    // the client goes through its subscriptions after connecting. The count of exactly 3 at the
    // end rules that out.
    QObject::connect(&client, &RealtimeClient::connected, [&] {
        third = client.newSubscription(QStringLiteral("chat:3"), subscriptionOptions("chat:3"));
        third->subscribe();
    });
    client.connectToServer();
    ASSERT_TRUE(waitUntil([&] {
        return first->state() == RealtimeSubscription::State::Subscribed &&
               second->state() == RealtimeSubscription::State::Subscribed && third &&
               third->state() == RealtimeSubscription::State::Subscribed;
    }));
    EXPECT_EQ(server->commandCount(QStringLiteral("subscribe")), 3);
}

TEST_F(RealtimeClientTest, UnansweredConnectTimesOutAndRetries) {
    ClientOptions options = clientOptions();
    options.timeout = 50ms;
    // The server still accepts sockets but answers nothing, so the connect command runs into the
    // 50 ms timeout.
    server->setSilent(true);
    RealtimeClient client(options);
    QSignalSpy errors(&client, &RealtimeClient::errorOccurred);
    client.connectToServer();
    // A second connection shows that the first attempt was given up and retried, so the timeout
    // error has been reported by now and can be indexed.
    ASSERT_TRUE(waitUntil([&] { return server->acceptedConnections() >= 2; }));
    EXPECT_EQ(errors[0][0].toString(), QStringLiteral("timeout"));
    server->setSilent(false);
    ASSERT_TRUE(waitUntil([&] { return client.state() == RealtimeClient::State::Connected; }));
}

TEST_F(RealtimeClientTest, DestroyingTheClientOrTheSubscriptionFailsThoseWhoWaitForItAtOnce) {
    struct Case {
        const char* name;
        bool subscription;  // the one destroyed: the subscription, else the client
        const char* message;
    };
    for (const Case& c :
         {Case{"client", false, "client destroyed"}, Case{"subscription", true, "subscription removed"}}) {
        SCOPED_TRACE(c.name);
        server->setSilent(true);  // nothing is ever answered: only the destruction can end the wait
        ClientOptions options = clientOptions();
        // Both this and the ready() limit are an hour, so no timeout can end the wait in place of
        // the destruction.
        options.timeout = 1h;
        auto client = std::make_unique<RealtimeClient>(options);
        RealtimeSubscription* sub =
            client->newSubscription(QStringLiteral("chat:1"), subscriptionOptions("chat:1"));
        client->connectToServer();
        sub->subscribe();
        // The wait has to begin before its owner is destroyed. The task is kept here and stays
        // valid afterwards, as it needs nothing of the owner while suspended.
        QCoro::Task<> waiting = c.subscription ? sub->ready(1h) : client->ready(1h);
        ASSERT_TRUE(waitUntil([&] { return server->acceptedConnections() >= 1; }));
        if (c.subscription) {
            // The client owns the subscription and is itself destroyed further down, so it has to
            // forget the object at this point or it would be deleted twice.
            delete sub;
        } else {
            client.reset();
        }
        try {
            tandrell::testkit::waitFor(std::move(waiting));
            ADD_FAILURE() << "the wait ended without a failure";
        } catch (const RealtimeClosedError& error) {
            // The text tells whose end it was, so a subscription that failed merely because its
            // client went away would not pass for a removed one.
            EXPECT_STREQ(error.what(), c.message);
        }
        // Does nothing in the client case. In the other, the client has to go before the server is
        // replaced, or it would start reconnecting to an address that no longer answers.
        client.reset();
        server->setSilent(false);
        startServer({});
    }
}

}  // namespace
}  // namespace platform::realtime
