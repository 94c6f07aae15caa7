// The real-time connection and the conversation channels, against the API double, the real-time double it
// runs and the real session holder.
#include "chat_fixture.h"

#include "core/api/api_exceptions.h"
#include "platform/async/when_all.h"

namespace tandrell::chat::testkit {
namespace {

using tandrell::testkit::RecordedCommand;

class ChatConnectionTest : public ChatFixture {
protected:
    // What the real-time double's commands of one kind carried, in order, from the command numbered `from`
    // on.
    QStringList carried(const char* method, QString RecordedCommand::*member, qsizetype from) {
        QStringList values;
        for (const auto& command : realtime().commands().mid(from)) {
            if (command.method == QLatin1String(method)) {
                values << command.*member;
            }
        }
        return values;
    }
    QStringList connectTokens(qsizetype from = 0) {
        return carried("connect", &RecordedCommand::token, from);
    }
    QStringList subscribedChannels(qsizetype from = 0) {
        return carried("subscribe", &RecordedCommand::channel, from);
    }
};

TEST_F(ChatConnectionTest, SignedOutNothingIsRequestedAndNoChannelIsMade) {
    start();
    chat = std::make_unique<ChatCubit>(*cubit, repository, logger, fastOptions());
    server.clearRequests();
    run(chat->initCentrifuge());
    run(chat->addSubscription(QStringLiteral("chat:1")));
    run(chat->addSubscriptionForChats({1, 2}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(chat->realtimeClient(), nullptr);
    EXPECT_EQ(realtime().acceptedConnections(), 0);
}

TEST_F(ChatConnectionTest, WithoutAUrlTheErrorIsLoggedAndTheNextActivationAsksAgain) {
    const int id = conversation(QStringLiteral("Help"));
    signIn();
    fail("/getChatServiceHost", ApiReply::data(Json{{"webSocketUrl", nullptr}}));
    run(chat->initCentrifuge());
    EXPECT_TRUE(logged("WebSocket URL is null"));
    EXPECT_EQ(chat->realtimeClient(), nullptr);
    EXPECT_EQ(count("/getChatConnectToken"), 0u);

    run(chat->activateConversation(id, true));
    EXPECT_EQ(count("/getChatServiceHost"), 2u);
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
}

TEST_F(ChatConnectionTest, TwoActivationsAtOnceMakeOneConnectionAndOneSubscriptionPerChannel) {
    const std::vector<int> ids = conversations(3);
    signIn();
    std::vector<QCoro::Task<void>> both;
    both.push_back(chat->activateConversations());
    both.push_back(chat->activateConversations(true));
    run(platform::async::whenAll(std::move(both)));
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(ids.begin(), ids.end(), [&](int id) { return subscribed(id); }); }));

    EXPECT_EQ(realtime().acceptedConnections(), 1);
    EXPECT_EQ(count("/getChatConnectToken"), 1u);
    QStringList expected;
    for (int id : ids) {
        expected << qchannel(id);
    }
    QStringList channels = subscribedChannels();
    channels.sort();
    expected.sort();
    EXPECT_EQ(channels, expected);

    // One set of listeners per channel: a publication is counted once. Both arrive on the one connection in
    // order, so a second delivery of the first would come before the marker.
    ASSERT_EQ(link().publish(ids[0], R"({"event":"typing","eventData":{}})"), 1);
    ASSERT_EQ(link().publish(ids[1], R"({"event":"marker","eventData":{}})"), 1);
    ASSERT_TRUE(waitUntil([&] { return chat->receivedPublications() >= 2; }));
    EXPECT_EQ(chat->receivedPublications(), 2);
}

TEST_F(ChatConnectionTest, AChannelMissingFromTheTokenMapGetsNoSubscriptionAndNoListeners) {
    const int kept = conversation(QStringLiteral("kept"));
    const int missing = conversation(QStringLiteral("missing"));
    signIn();
    const QString token = *link().issueSubscriptionToken(accountId, qchannel(kept));
    fail("/getChatSubscriptionTokenMap",
         ApiReply::data(Json{{"token", {{channelOf(kept), token.toStdString()}}}}));
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(kept); }));
    EXPECT_EQ(chat->realtimeClient()->subscription(qchannel(missing)), nullptr);
    EXPECT_FALSE(subscribedChannels().contains(qchannel(missing)));
}

TEST_F(ChatConnectionTest, ManagingAConversationOutsideThePagesMakesWiresAndSubscribesItsChannel) {
    const std::vector<int> ids = conversations(31);
    signIn();
    run(chat->activateConversations());
    EXPECT_FALSE(chat->state().conversations.contains(ids.back()));
    ASSERT_TRUE(waitUntil([&] { return subscribed(ids.front()); }));

    server.clearRequests();
    run(chat->activateConversation(ids.back(), true));
    EXPECT_EQ(count("/getPresenceInfo"), 1u);
    ASSERT_EQ(count("/getChatSubscriptionToken"), 1u);
    EXPECT_EQ(sent("/getChatSubscriptionToken")[0].json->at("channel"), channelOf(ids.back()));
    ASSERT_TRUE(waitUntil([&] { return subscribed(ids.back()); }));
    const int before = chat->receivedPublications();
    ASSERT_EQ(link().publish(ids.back(), R"({"event":"typing","eventData":{}})"), 1);
    ASSERT_TRUE(waitUntil([&] { return chat->receivedPublications() == before + 1; }));
}

TEST_F(ChatConnectionTest, GuardedRequestsAbsorbTheSessionFailuresOnly) {
    struct Case {
        const char* name;
        Provoked provoked;
        bool absorbed;
        bool signedOut;
        const char* logLine;
    };
    const Case cases[] = {
        {"refresh token expired", Provoked::refreshTokenExpired, true, true,
         "Chat: refresh token expired (server rejected): "},
        {"network failure during refresh", Provoked::networkRefresh, true, false,
         "Chat: network error during token refresh (not logging out): "},
        {"unconfirmed 401", Provoked::unauthorized, true, false,
         "Chat: 401 unauthorized (not confirmed expiry, not logging out): "},
        {"forbidden", Provoked::forbidden, false, false, nullptr},
        {"server error", Provoked::serverError, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        lines.clear();
        provoke(c.provoked, "/getChatConnectToken");
        std::function<QCoro::Task<std::string>()> request = [this] {
            return repository.getChatConnectToken();
        };
        if (c.absorbed) {
            EXPECT_EQ(run(chat->guardedCall(std::move(request))), std::nullopt);
        } else {
            EXPECT_TRUE(failureOf(chat->guardedCall(std::move(request))));
        }
        EXPECT_EQ(cubit->state().isLoggedIn, !c.signedOut);
        if (c.logLine) {
            EXPECT_TRUE(logged(c.logLine));
        }
        server.clearScripts();
    }
    signIn();
    std::function<QCoro::Task<std::string>()> request = [this] {
        return repository.getChatConnectToken();
    };
    const auto token = run(chat->guardedCall(std::move(request)));
    ASSERT_TRUE(token);
    EXPECT_TRUE(token->starts_with("rt-connect-"));
}

TEST_F(ChatConnectionTest, AClientThatEndedForGoodConnectsAgainWithAFreshToken) {
    const int id = conversation(QStringLiteral("Help"));
    signIn();
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
    realtime().disconnectAll(3501, QStringLiteral("bad request"));
    ASSERT_TRUE(
        waitUntil([&] { return chat->realtimeClient()->state() == RealtimeClient::State::Disconnected; }));

    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
    EXPECT_EQ(count("/getChatConnectToken"), 2u);
    const QStringList tokens = connectTokens();
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_NE(tokens[0], tokens[1]);
    EXPECT_TRUE(tokens[1].startsWith(QStringLiteral("rt-connect-%1-").arg(accountId)));
}

TEST_F(ChatConnectionTest, AnExpiredConnectTokenIsRenewedThroughTheApi) {
    const int id = conversation(QStringLiteral("Help"));
    signIn();
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
    realtime().expireTokens();
    realtime().closeAll(3000, QStringLiteral("restart"));
    ASSERT_TRUE(waitUntil([&] { return connectTokens().size() == 3 && subscribed(id); }));
    EXPECT_EQ(count("/getChatConnectToken"), 2u);
    EXPECT_EQ(connectTokens()[0], connectTokens()[1]);
    EXPECT_NE(connectTokens()[2], connectTokens()[0]);
}

TEST_F(ChatConnectionTest, AConnectTokenRequestThatMeetsAnExpiredSessionSignsOutOthersAreRetried) {
    const int id = conversation(QStringLiteral("Help"));
    signIn();
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));

    // The server refuses the token in hand, and the first request for a new one fails: the client asks again.
    fail("/getChatConnectToken", ApiReply::message(500, QStringLiteral("token service down")));
    realtime().expireTokens();
    realtime().closeAll(3000, QStringLiteral("restart"));
    ASSERT_TRUE(waitUntil([&] { return count("/getChatConnectToken") == 3 && subscribed(id); }));
    EXPECT_TRUE(cubit->state().isLoggedIn);

    // Now the session itself has expired: the callback signs out, as the guarded requests do.
    lines.clear();
    realtime().expireTokens();
    provoke(Provoked::refreshTokenExpired, "/getChatConnectToken");
    realtime().closeAll(3000, QStringLiteral("restart"));
    ASSERT_TRUE(waitUntil([&] { return !cubit->state().isLoggedIn && chat->realtimeClient() == nullptr; }));
    EXPECT_TRUE(logged("Chat: refresh token expired (server rejected): "));
    EXPECT_EQ(chat->state(), ChatState{});
    ASSERT_TRUE(waitUntil([&] { return realtime().connectionCount() == 0; }));
}

TEST_F(ChatConnectionTest, SignOutEndsTheSessionAndTheNextAccountGetsOnlyItsOwnChannels) {
    const int annChat = conversation(QStringLiteral("Ann's"));
    const int bob = store().addAccount(QStringLiteral("bob@example.test"), QString::fromLatin1(kPassword),
                                       QStringLiteral("Bob"));
    const int bobChat = conversation(QStringLiteral("Bob's"), {kAgent}, false, bob);
    signIn();
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(annChat); }));
    open(annChat);
    link().agentJoins(annChat, kAgent);
    ASSERT_TRUE(waitUntil(
        [&] { return chat->state().activeParticipantMap.contains(participantKey(kAgent, "agent")); }));

    // A page of the old session that arrives after the sign-out is dropped.
    hold("/getChats");
    auto late = chat->loadConversations(false);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChats")) == 1; }));
    signOut();
    ASSERT_TRUE(waitUntil([&] { return realtime().connectionCount() == 0; }));
    EXPECT_EQ(chat->state(), ChatState{});
    server.releaseHeld(QStringLiteral("/getChats"));
    EXPECT_TRUE(run(std::move(late)).empty());
    EXPECT_EQ(chat->state(), ChatState{});

    const qsizetype mark = realtime().commands().size();
    signIn("bob@example.test");
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(bobChat); }));
    EXPECT_EQ(subscribedChannels(mark), QStringList{qchannel(bobChat)});
    EXPECT_EQ(realtime().subscriberCount(qchannel(annChat)), 0);
    ASSERT_EQ(chat->state().conversations.size(), 1u);
    EXPECT_TRUE(chat->state().conversations.contains(bobChat));
    ASSERT_EQ(connectTokens(mark).size(), 1);
    EXPECT_TRUE(connectTokens(mark).front().startsWith(QStringLiteral("rt-connect-%1-").arg(bob)));
}

TEST_F(ChatConnectionTest, AfterAReconnectTheListAndTheOpenThreadCatchUpOnce) {
    const int id = conversation(QStringLiteral("Help"));
    message(id, 1, "before");
    signIn();
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
    open(id);
    run(chat->loadMessages());
    ASSERT_EQ(chat->state().selectedConversationMessages.size(), 1u);

    // Nobody hears the announcement: every connection is closing.
    realtime().closeAll(3000, QStringLiteral("restart"));
    const int missed = link().postAgentMessage(id, kAgent, QStringLiteral("during the outage")).id;
    const core::models::JsonValue missedId{Json(missed)};
    ASSERT_TRUE(waitUntil([&] {
        const auto& s = chat->state();
        const auto& thread = s.selectedConversationMessages;
        const GetChatItem* listed = s.conversations.find(id);
        return thread.size() == 2 && thread.back().id == missedId && listed && listed->lastMessage &&
               listed->lastMessage->id == missedId;
    }));
    EXPECT_EQ(chat->receivedPublications(), 0);
    EXPECT_EQ(count("/getChats"), 2u);
    EXPECT_EQ(realtime().acceptedConnections(), 2);
}

}  // namespace
}  // namespace tandrell::chat::testkit
