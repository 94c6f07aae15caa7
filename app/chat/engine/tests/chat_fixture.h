/*
 * Lets tests drive a real chat engine against doubles of the API and of the real-time server. A
 * test fills the store, calls signIn, which logs in and makes the engine on its first call, and
 * then acts on the engine and waits for its state to follow. Failures are scripted at the double
 * per request path, so the engine meets them as ordinary answers or dropped connections. A manual
 * clock has to be in place before the first signIn.
 */
#pragma once

#include "accounts/tests/session_fixture.h"
#include "chat/engine/chat_cubit.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/realtime_subscription.h"

#include <memory>
#include <string>
#include <vector>

namespace tandrell::chat::testkit {

using tandrell::testkit::ApiReply;
using tandrell::testkit::RecordedRequest;
using tandrell::testkit::ScriptedFailure;
using Json = core::models::Json;
using platform::realtime::RealtimeClient;
using platform::realtime::RealtimeSubscription;

inline constexpr const char* kPassword = "Pass word 1";
inline constexpr int kAgent = 900;  // an agent without an account in the double

// The chat engine with the real session holder, against the API double and the real-time double it runs.
class ChatFixture : public accounts::testkit::SessionFixture {
protected:
    // Delays of 5 to 50 ms let a reconnect or a resubscription happen within the time a test waits
    // for it.
    static ChatCubit::Options fastOptions() {
        ChatCubit::Options options;
        options.minReconnectDelay = 5ms;
        options.maxReconnectDelay = 50ms;
        options.minResubscribeDelay = 5ms;
        options.maxResubscribeDelay = 50ms;
        return options;
    }

    // Signs the account in and makes the chat engine over its session.
    void signIn(const char* email = "ann@example.test") {
        // Can be called repeatedly: the session is started and the engine made just once, while
        // the login runs each time. Tables of failures use this to get back in after a case that
        // signed the account out.
        if (!cubit) {
            start();
        }
        const auto response = run(cubit->login(email, kPassword));
        // A failed assertion leaves this helper but not the calling test, which would then go on
        // without an engine if this was the first sign-in.
        ASSERT_TRUE(response);
        settle();
        if (!chat) {
            ChatCubit::Options options = fastOptions();
            options.clock = chatClock;
            chat = std::make_unique<ChatCubit>(*cubit, repository, logger, options);
        }
    }
    void signOut() {
        run(cubit->logout(false));
        settle();
        // The engine drops its real-time client some time after the logout, so returning earlier
        // could let a test still see the old connection.
        ASSERT_TRUE(waitUntil([this] { return chat->realtimeClient() == nullptr; }));
    }

    tandrell::testkit::ApiStore& store() { return server.store(); }
    tandrell::testkit::RealtimeServer& realtime() { return server.realtime(); }
    tandrell::testkit::RealtimeLink& link() { return server.realtimeLink(); }

    // A conversation of the signed-in client with the given agents.
    int conversation(const QString& name, std::vector<int> agents = {kAgent}, bool isGroup = false,
                     int client = 0) {
        // A client of 0 stands for the signed-in account.
        return store().addConversation(name, {client ? client : accountId}, std::move(agents), isGroup);
    }
    std::vector<int> conversations(int count) {
        std::vector<int> ids;
        for (int i = 0; i < count; ++i) {
            ids.push_back(conversation(QStringLiteral("c%1").arg(i)));
        }
        return ids;
    }
    // A message of the agent, `minute` minutes after a fixed start in the past.
    int message(int conversationId, int minute, const std::string& content = "hi") {
        // The minute is padded to two digits, so 1 becomes 10:01:00. It has to stay within 0 to 59
        // for the text to be a valid time, and a larger minute makes the message newer.
        const QString at = QStringLiteral("2020-01-02T10:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0'));
        return store()
            .addMessage(conversationId, Json{{"content", content},
                                             {"createdAt", at.toStdString()},
                                             {"senderAgentId", kAgent},
                                             {"messageType", "text"}})
            .id;
    }

    // Opens a conversation and waits until the read mark that opening sends has come back as its summary.
    void open(int conversationId) {
        // Gives the opening something to mark. The refresh brings the count of 1 into the engine's
        // state, so that the later 0 can only come from the read mark; starting from 0, the wait
        // would end at once.
        store().conversation(conversationId)->unreadBy[accountId] = 1;
        run(chat->updateConversation(conversationId));
        ASSERT_EQ(chat->state().conversations.at(conversationId).unreadCount, 1);
        chat->selectConversation(chat->state().conversations.at(conversationId));
        ASSERT_TRUE(
            waitUntil([&] { return chat->state().conversations.at(conversationId).unreadCount == 0; }));
    }

    static std::string channelOf(int conversationId) { return "chat:" + std::to_string(conversationId); }
    static QString qchannel(int conversationId) { return QString::fromStdString(channelOf(conversationId)); }

    std::vector<RecordedRequest> sent(const char* path) const {
        return server.requestsTo(QString::fromLatin1(path));
    }
    std::size_t count(const char* path) const { return sent(path).size(); }
    // Keeps the next request to the path unanswered until the test releases it, to act while the
    // request is under way.
    void hold(const char* path) {
        ScriptedFailure held;
        held.hold = true;
        server.script(QString::fromLatin1(path), held);
    }
    // Despite its name it scripts whatever reply it is given, and the list tests also pass
    // successful pages. By default it serves one request, after which the double answers by itself
    // again.
    void fail(const char* path, ApiReply reply, int times = 1) {
        answer(QString::fromLatin1(path), reply, times);
    }

    // The API failures the chat engine tells apart, provoked at the double for the next request to `path`.
    enum class Provoked {
        refreshTokenExpired,
        networkRefresh,
        unauthorized,
        forbidden,
        serverError,
        offline
    };
    // The two refresh kinds do not use the path: they expire the access tokens, so that the next
    // request needs a refresh, and script the answer to that refresh. A 401 there ends the
    // session, a 503 does not. The other kinds act on the path itself.
    void provoke(Provoked kind, const char* path) {
        switch (kind) {
            case Provoked::refreshTokenExpired:
                store().expireAccessTokens();
                fail("/refreshToken", ApiReply::message(401, QStringLiteral("refresh token expired")));
                break;
            case Provoked::networkRefresh:
                store().expireAccessTokens();
                fail("/refreshToken", ApiReply::message(503, QStringLiteral("refresh store down")));
                break;
            case Provoked::unauthorized:
                fail(path, ApiReply::message(401, QStringLiteral("Token not found")));
                break;
            case Provoked::forbidden:
                fail(path, ApiReply::message(403, QStringLiteral("Not yours")));
                break;
            case Provoked::serverError:
                fail(path, ApiReply::message(500, QStringLiteral("chat store down")));
                break;
            case Provoked::offline: {
                // Until the scripts are cleared: the client retries a dropped request.
                ScriptedFailure drop;
                drop.drop = true;
                // No limit on the number of times, so the script stays in force until the test
                // clears it.
                drop.times = -1;
                server.script(QString::fromLatin1(path), drop);
                break;
            }
        }
    }

    bool subscribed(int conversationId) {
        // Asks both sides, as the client may believe it is subscribed before or after the server
        // does. Exactly one subscriber also rules out a channel that was subscribed twice.
        RealtimeClient* client = chat->realtimeClient();
        RealtimeSubscription* subscription =
            client ? client->subscription(qchannel(conversationId)) : nullptr;
        return subscription != nullptr && subscription->state() == RealtimeSubscription::State::Subscribed &&
               realtime().subscriberCount(qchannel(conversationId)) == 1;
    }
    bool connected() {
        return chat->realtimeClient() != nullptr &&
               chat->realtimeClient()->state() == RealtimeClient::State::Connected;
    }

    // The typing indicators' clock; the system's when null.
    ChatClock* chatClock = nullptr;
    std::unique_ptr<ChatCubit> chat;
};

}  // namespace tandrell::chat::testkit
