/*
 * Checks over real web sockets what a RealtimeServer sends and how it closes connections: token
 * errors, joins and leaves, kicks, pings and expiry. RawClient sends single protocol commands and
 * keeps each decoded reply, so a test can look at answers, pushes and the close code. Its socket
 * makes progress only while the event loop runs, which is why the tests wait through waitUntil
 * before they look. The fixture starts a server with one connect token and one subscription token;
 * a test that needs other options calls start again before it creates clients.
 */
#include "realtime_server.h"
#include "client_protocol.pb.h"
#include "platform/realtime/frame_codec.h"
#include "testing/support/wait_for.h"

#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <gtest/gtest.h>

#include <deque>

namespace tandrell::testkit {
namespace {

namespace proto = centrifugal::centrifuge::protocol;
using platform::realtime::FrameCodec;

// A bare protocol speaker, so that the double's answers are seen frame by frame.
class RawClient {
public:
    // The handlers are connected before the socket opens, so that no early message or close is
    // missed. The result of the wait is kept in opened, because a constructor cannot use the
    // ASSERT macros.
    explicit RawClient(const QUrl& url) {
        QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) {
            std::vector<proto::Reply> replies;
            // One message may hold several replies. A failed assertion leaves only this handler:
            // the test is marked as failed but goes on, without the replies of that message.
            ASSERT_EQ(FrameCodec::decode(bytes, replies), platform::realtime::FrameError::None);
            received.insert(received.end(), replies.begin(), replies.end());
        });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closeCode = socket_.closeCode(); });
        QWebSocketHandshakeOptions handshake;
        handshake.setSubprotocols({QStringLiteral("centrifuge-protobuf")});
        socket_.open(QNetworkRequest(url), handshake);
        opened = waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
    }

    // Numbers the command, sends it and waits for the reply with the same id. Ids start at 1, so
    // pushes and pings, whose id is 0, are never taken for an answer. Gives nullptr when the
    // connection closes or the wait runs out first, so a caller that expects an answer has to
    // check or be sure of it.
    const proto::Reply* send(proto::Command command) {
        command.set_id(++lastId_);
        socket_.sendBinaryMessage(FrameCodec::encode(command));
        const quint32 id = lastId_;
        const proto::Reply* reply = nullptr;
        waitUntil([&] {
            for (const auto& r : received) {
                if (r.id() == id) {
                    reply = &r;
                }
            }
            // A close ends the wait as well; otherwise a refused command would hold the test until
            // the deadline.
            return reply != nullptr || closeCode >= 0;
        });
        return reply;
    }

    const proto::Reply* connect(const QString& token) {
        proto::Command command;
        command.mutable_connect()->set_token(token.toStdString());
        return send(command);
    }

    const proto::Reply* subscribe(const QString& channel, const QString& token) {
        proto::Command command;
        command.mutable_subscribe()->set_channel(channel.toStdString());
        command.mutable_subscribe()->set_token(token.toStdString());
        return send(command);
    }

    // The first push matching the predicate, waiting for it.
    template <class Predicate>
    const proto::Push* push(Predicate predicate) {
        // Searches everything received so far, so a push that came before the call is found too.
        // Unlike in send, a close does not end this wait.
        const proto::Push* found = nullptr;
        waitUntil([&] {
            for (const auto& r : received) {
                if (r.has_push() && predicate(r.push())) {
                    found = &r.push();
                }
            }
            return found != nullptr;
        });
        return found;
    }

    QWebSocket& socket() { return socket_; }

    bool opened = false;
    // Stays at -1 while the connection is open, so a value of 0 or more means that it was closed.
    int closeCode = -1;
    // A deque, because adding at its end leaves references to the elements valid: send and push
    // hand out pointers into it that tests use after more replies have arrived.
    std::deque<proto::Reply> received;

private:
    // Declared after closeCode and received, which its handlers write, so it is destroyed before
    // them.
    QWebSocket socket_;
    quint32 lastId_ = 0;
};

class RealtimeServerTest : public ::testing::Test {
protected:
    // A second call replaces the server and registers the same tokens on the new one. Clients take
    // the url when they are created, so they have to come after it.
    void start(RealtimeServerOptions options = {}) {
        server = std::make_unique<RealtimeServer>(options);
        ASSERT_TRUE(server->listen());
        // The info given with each token comes back in join pushes: this one as conn_info, the one
        // of the subscription token as chan_info.
        server->addConnectToken(QStringLiteral("good"), QStringLiteral("7"), R"({"userId":7})");
        server->addSubscriptionToken(QStringLiteral("sub-1"), QStringLiteral("chat:1"),
                                     R"({"channel":"chat:1"})");
    }
    void SetUp() override { start(); }

    std::unique_ptr<RealtimeServer> server;
};

TEST_F(RealtimeServerTest, ChecksConnectTokens) {
    server->addConnectToken(QStringLiteral("old"), QStringLiteral("7"));
    // Affects the tokens known at this moment, so the order matters: "old" is refused as expired
    // with 109, while "new", added afterwards, is accepted.
    server->expireTokens();
    server->addConnectToken(QStringLiteral("new"), QStringLiteral("7"), {}, 60s);
    struct Case {
        const char* token;
        int error;
    };
    for (const Case c : {Case{"unknown", 101}, Case{"old", 109}, Case{"new", 0}}) {
        RawClient client(server->url());
        ASSERT_TRUE(client.opened);
        const proto::Reply* reply = client.connect(QString::fromLatin1(c.token));
        ASSERT_NE(reply, nullptr) << c.token;
        // An accepted connect carries no error, and protobuf then reads the code as 0, so one
        // comparison serves for success and failure.
        EXPECT_EQ(reply->error().code(), static_cast<quint32>(c.error)) << c.token;
        if (c.error == 0) {
            EXPECT_FALSE(reply->connect().client().empty());
            EXPECT_TRUE(reply->connect().expires());
            EXPECT_EQ(reply->connect().ttl(), 60u);
            EXPECT_EQ(reply->connect().ping(), 25u);
            EXPECT_TRUE(reply->connect().pong());
        }
    }
}

TEST_F(RealtimeServerTest, ChecksSubscriptionTokens) {
    server->addSubscriptionToken(QStringLiteral("stale"), QStringLiteral("chat:2"), {}, 60s);
    server->expireTokens();
    server->addSubscriptionToken(QStringLiteral("sub-2"), QStringLiteral("chat:2"));
    // Added after expireTokens so that this connect succeeds whatever became of the fixture's
    // "good".
    server->addConnectToken(QStringLiteral("good-2"), QStringLiteral("7"));
    RawClient client(server->url());
    ASSERT_EQ(client.connect(QStringLiteral("good-2"))->error().code(), 0u);
    struct Case {
        const char* channel;
        const char* token;
        int error;
    };
    // The rows run in order on one connection, which has to survive the refusals. "sub-1" was
    // issued for chat:1 and gives 103 on chat:2. The last two rows are the same request: the first
    // subscribes, so the second gets 105 for being subscribed already.
    const Case cases[] = {
        {"chat:2", "unknown", 101}, {"chat:2", "sub-1", 103}, {"chat:2", "stale", 109},
        {"", "sub-2", 107},         {"chat:2", "sub-2", 0},   {"chat:2", "sub-2", 105},
    };
    for (const Case& c : cases) {
        const proto::Reply* reply =
            client.subscribe(QString::fromLatin1(c.channel), QString::fromLatin1(c.token));
        ASSERT_NE(reply, nullptr) << c.token;
        EXPECT_EQ(reply->error().code(), static_cast<quint32>(c.error)) << c.channel << " " << c.token;
    }
}

TEST_F(RealtimeServerTest, CommandsBeforeConnectAreABadRequest) {
    RawClient client(server->url());
    // No reply comes; send returns nullptr because the server closes the connection.
    EXPECT_EQ(client.subscribe(QStringLiteral("chat:1"), QStringLiteral("sub-1")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return client.closeCode >= 0; }));
    EXPECT_EQ(client.closeCode, RealtimeServer::kDisconnectBadRequest);
    // The reason is also sent as a push, which the client keeps in received after the close.
    ASSERT_NE(client.push([](const proto::Push& p) { return p.has_disconnect(); }), nullptr);
}

TEST_F(RealtimeServerTest, JoinsAndLeavesReachEverySubscriberWhateverTheyAskedFor) {
    RawClient first(server->url());
    first.connect(QStringLiteral("good"));
    // The subscribe command sets just the channel and the token and does not ask for joins and
    // leaves, yet the pushes below have to arrive.
    ASSERT_EQ(first.subscribe(QStringLiteral("chat:1"), QStringLiteral("sub-1"))->error().code(), 0u);
    ASSERT_NE(first.push([](const proto::Push& p) { return p.has_join(); }), nullptr);  // its own join
    RawClient second(server->url());
    const std::string secondId = second.connect(QStringLiteral("good"))->connect().client();
    second.subscribe(QStringLiteral("chat:1"), QStringLiteral("sub-1"));
    // Both clients connect with the same token and so as the same user; only the client id tells
    // this join from the first client's own.
    const proto::Push* join = first.push(
        [&](const proto::Push& p) { return p.has_join() && p.join().info().client() == secondId; });
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->channel(), "chat:1");
    EXPECT_EQ(join->join().info().chan_info(), R"({"channel":"chat:1"})");
    EXPECT_EQ(join->join().info().conn_info(), R"({"userId":7})");
    // Closes without an unsubscribe command, so the leave has to follow from the lost connection
    // alone.
    second.socket().close();
    ASSERT_NE(first.push([&](const proto::Push& p) {
        return p.has_leave() && p.leave().info().client() == secondId;
    }),
              nullptr);
}

TEST_F(RealtimeServerTest, KicksOneClientOrAll) {
    RawClient first(server->url());
    const QString firstId = QString::fromStdString(first.connect(QStringLiteral("good"))->connect().client());
    RawClient second(server->url());
    second.connect(QStringLiteral("good"));
    // The client id limits the kick to the first connection; the count of 1 below shows that the
    // second one was left alone.
    server->disconnectAll(3001, QStringLiteral("shutdown"), firstId);
    ASSERT_TRUE(waitUntil([&] { return first.closeCode >= 0; }));
    EXPECT_EQ(first.closeCode, 3001);
    EXPECT_EQ(server->connectionCount(), 1);
    server->closeAll(4000, QStringLiteral("custom"));
    ASSERT_TRUE(waitUntil([&] { return second.closeCode >= 0; }));
    EXPECT_EQ(second.closeCode, 4000);
    // A raw close carries no disconnect push (all data precedes the close frame).
    EXPECT_TRUE(std::none_of(second.received.begin(), second.received.end(),
                             [](const proto::Reply& r) { return r.push().has_disconnect(); }));
}

TEST_F(RealtimeServerTest, DropsClientsThatDoNotAnswerPings) {
    RealtimeServerOptions options;
    // RawClient never answers a ping, so with these options the close is due about 1050 ms after
    // connecting, one interval plus the pong timeout.
    options.pingInterval = 1s;
    options.pongTimeout = 50ms;
    start(options);
    RawClient client(server->url());
    client.connect(QStringLiteral("good"));
    ASSERT_TRUE(waitUntil([&] { return client.closeCode >= 0; }));
    EXPECT_EQ(client.closeCode, RealtimeServer::kDisconnectNoPong);
    // The ping came first: an empty reply.
    EXPECT_TRUE(std::any_of(client.received.begin(), client.received.end(),
                            [](const proto::Reply& r) { return r.ByteSizeLong() == 0; }));
}

TEST_F(RealtimeServerTest, ExpiredConnectionsAndSubscriptionsAreDropped) {
    RealtimeServerOptions options;
    options.expiredCloseDelay = 10ms;
    start(options);
    // Valid for one second. RawClient sends no refresh, so the subscription runs out while the
    // test waits for the push.
    server->addSubscriptionToken(QStringLiteral("brief-sub"), QStringLiteral("chat:1"), {}, 1s);
    RawClient client(server->url());
    client.connect(QStringLiteral("good"));
    ASSERT_EQ(client.subscribe(QStringLiteral("chat:1"), QStringLiteral("brief-sub"))->subscribe().ttl(), 1u);
    const proto::Push* unsubscribe = client.push([](const proto::Push& p) { return p.has_unsubscribe(); });
    ASSERT_NE(unsubscribe, nullptr);
    EXPECT_EQ(unsubscribe->unsubscribe().code(), static_cast<quint32>(RealtimeServer::kUnsubscribeExpired));

    // The second half does the same with a connect token. It uses a client of its own, so that the
    // first one can show that losing a subscription does not close the connection.
    server->addConnectToken(QStringLiteral("brief"), QStringLiteral("7"), {}, 1s);
    RawClient brief(server->url());
    ASSERT_TRUE(brief.connect(QStringLiteral("brief"))->connect().expires());
    ASSERT_TRUE(waitUntil([&] { return brief.closeCode >= 0; }));
    EXPECT_EQ(brief.closeCode, RealtimeServer::kDisconnectExpired);
    EXPECT_EQ(client.closeCode, -1);  // the one with a lasting token stays
}

}  // namespace
}  // namespace tandrell::testkit
