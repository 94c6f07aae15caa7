// The real-time connection and the conversation channels, against the API double, the real-time double it
// runs and the real session holder.
#include "chat_fixture.h"

#include "core/api/api_exceptions.h"
#include "platform/async/spawn.h"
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
        // Passing an earlier commands().size() as `from` leaves out what was recorded before that
        // moment, which is how the sign-out test separates Bob's commands from Ann's.
        for (const auto& command : realtime().commands().mid(from)) {
            if (command.method == QLatin1String(method)) {
                values << command.*member;
            }
        }
        return values;
    }
    // There is one token for each connect command, so the length of the list also tells how often
    // the client tried to connect, refused attempts included.
    QStringList connectTokens(qsizetype from = 0) {
        return carried("connect", &RecordedCommand::token, from);
    }
    QStringList subscribedChannels(qsizetype from = 0) {
        return carried("subscribe", &RecordedCommand::channel, from);
    }
    // Ann signed in with her conversation open, and Bob, another account on the same machine, with his own.
    struct TwoAccounts {
        int annChat = 0;
        int bobChat = 0;
    };
    // Only Ann signs in here. Bob's conversation is made under his own account id, so it must not
    // turn up while Ann is signed in, nor hers after he has taken over.
    TwoAccounts annOpenBesideBob() {
        TwoAccounts made;
        made.annChat = conversation(QStringLiteral("Ann's"));
        const int bob = store().addAccount(QStringLiteral("bob@example.test"), QString::fromLatin1(kPassword),
                                           QStringLiteral("Bob"));
        made.bobChat = conversation(QStringLiteral("Bob's"), {kAgent}, false, bob);
        signIn();
        run(chat->activateConversations());
        EXPECT_TRUE(waitUntil([&] { return subscribed(made.annChat); }));
        open(made.annChat);
        return made;
    }
};

TEST_F(ChatConnectionTest, SignedOutNothingIsRequestedAndNoChannelIsMade) {
    start();
    // The engine is made directly with nobody signed in, so the three calls below have no session
    // to work with.
    chat = std::make_unique<ChatCubit>(*cubit, repository, logger, fastOptions());
    // Drops what the start itself may have requested, so that the empty list below speaks for the
    // three calls alone.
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
    // The reply is valid but its URL is null. The connection is given up at that point, before a
    // connect token is asked for.
    fail("/getChatServiceHost", ApiReply::data(Json{{"webSocketUrl", nullptr}}));
    run(chat->initCentrifuge());
    EXPECT_TRUE(logged("WebSocket URL is null"));
    EXPECT_EQ(chat->realtimeClient(), nullptr);
    EXPECT_EQ(count("/getChatConnectToken"), 0u);

    run(chat->activateConversation(id, true));
    // One host request from the attempt that got no URL and one from this activation: the missing
    // URL is not remembered as an answer.
    EXPECT_EQ(count("/getChatServiceHost"), 2u);
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
}

TEST_F(ChatConnectionTest, TwoActivationsAtOnceMakeOneConnectionAndOneSubscriptionPerChannel) {
    const std::vector<int> ids = conversations(3);
    signIn();
    // Both tasks are already running when whenAll gathers them, since QCoro tasks start at once.
    // The second activation therefore meets the first one's connection half made and has to share
    // it.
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
    // The order of subscribing does not matter, so both lists are sorted. They are not reduced to
    // sets, because a channel subscribed twice must make them differ.
    channels.sort();
    expected.sort();
    EXPECT_EQ(channels, expected);

    // One set of listeners per channel: a publication is counted once. Both arrive on the one connection in
    // order, so a second delivery of the first would come before the marker.
    ASSERT_EQ(link().publish(ids[0], R"({"event":"typing","eventData":{}})"), 1);
    ASSERT_EQ(link().publish(ids[1], R"({"event":"marker","eventData":{}})"), 1);
    // Waiting for at least two lets the wait end even when too many arrive; the equality after it
    // then catches a duplicate as 3 instead of a timeout.
    ASSERT_TRUE(waitUntil([&] { return chat->receivedPublications() >= 2; }));
    EXPECT_EQ(chat->receivedPublications(), 2);
}

TEST_F(ChatConnectionTest, AChannelMissingFromTheTokenMapGetsNoSubscriptionAndNoListeners) {
    const int kept = conversation(QStringLiteral("kept"));
    const int missing = conversation(QStringLiteral("missing"));
    signIn();
    // A token issued by the real-time double itself, so that it accepts the kept channel. The
    // scripted map simply leaves the other channel out.
    const QString token = *link().issueSubscriptionToken(accountId, qchannel(kept));
    fail("/getChatSubscriptionTokenMap",
         ApiReply::data(Json{{"token", {{channelOf(kept), token.toStdString()}}}}));
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(kept); }));
    // Checked on both sides: the client holds no subscription object for the channel, and the
    // server has recorded no subscribe command for it.
    EXPECT_EQ(chat->realtimeClient()->subscription(qchannel(missing)), nullptr);
    EXPECT_FALSE(subscribedChannels().contains(qchannel(missing)));
}

TEST_F(ChatConnectionTest, ManagingAConversationOutsideThePagesMakesWiresAndSubscribesItsChannel) {
    // One more than the thirty conversations of a page, so ids.back() lies outside the first page.
    const std::vector<int> ids = conversations(31);
    signIn();
    run(chat->activateConversations());
    EXPECT_FALSE(chat->state().conversations.contains(ids.back()));
    ASSERT_TRUE(waitUntil([&] { return subscribed(ids.front()); }));

    // From here on the counts belong to the single activation. The channel was not part of the
    // first page's token map, so its token has to come from the request for one channel.
    server.clearRequests();
    run(chat->activateConversation(ids.back(), true));
    EXPECT_EQ(count("/getPresenceInfo"), 1u);
    ASSERT_EQ(count("/getChatSubscriptionToken"), 1u);
    EXPECT_EQ(sent("/getChatSubscriptionToken")[0].json->at("channel"), channelOf(ids.back()));
    ASSERT_TRUE(waitUntil([&] { return subscribed(ids.back()); }));
    // Being subscribed is not enough: the count must also rise, which shows that the listeners
    // were attached. It is read before publishing, because a delivery already included in it would
    // leave the wait below without an end.
    const int before = chat->receivedPublications();
    ASSERT_EQ(link().publish(ids.back(), R"({"event":"typing","eventData":{}})"), 1);
    ASSERT_TRUE(waitUntil([&] { return chat->receivedPublications() == before + 1; }));
}

TEST_F(ChatConnectionTest, GuardedRequestsAbsorbTheSessionFailuresOnly) {
    // `absorbed` means that guardedCall yields nullopt instead of failing, and `signedOut` that
    // the session is over afterwards. A null `logLine` leaves the log unchecked.
    struct Case {
        const char* name;
        Provoked provoked;
        bool absorbed;
        bool signedOut;
        const char* logLine;
    };
    // Of the three absorbed failures only the rejected refresh token signs out. A network failure
    // or an unconfirmed 401 does not prove that the session has ended, so the user stays signed
    // in. The last two are no session matter and reach the caller.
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
        // The first case ends signed out, so each round signs in again. Clearing the lines after
        // that keeps a message of an earlier round from satisfying this one.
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
        // Removes the provoked failure, so that the next sign-in and the plain request after the
        // loop get the server's ordinary answers.
        server.clearScripts();
    }
    signIn();
    std::function<QCoro::Task<std::string>()> request = [this] {
        return repository.getChatConnectToken();
    };
    // With nothing provoked, the guard passes the value through inside the optional.
    const auto token = run(chat->guardedCall(std::move(request)));
    ASSERT_TRUE(token);
    EXPECT_TRUE(token->starts_with("rt-connect-"));
}

TEST_F(ChatConnectionTest, AClientThatEndedForGoodConnectsAgainWithAFreshToken) {
    const int id = conversation(QStringLiteral("Help"));
    signIn();
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
    // After this code the client settles in Disconnected and does not return by itself. The closes
    // with 3000 in the tests below are followed by a reconnect of its own.
    realtime().disconnectAll(3501, QStringLiteral("bad request"));
    ASSERT_TRUE(
        waitUntil([&] { return chat->realtimeClient()->state() == RealtimeClient::State::Disconnected; }));

    // Another activation has to notice that the client has ended and connect it again. The old
    // token is not reused: the API is asked a second time and the two connect commands carry
    // different tokens.
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
    EXPECT_EQ(count("/getChatConnectToken"), 2u);
    const QStringList tokens = connectTokens();
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_NE(tokens[0], tokens[1]);
    // The token's prefix holds the account id, and the dash after it keeps account 1 from matching
    // a token of account 12.
    EXPECT_TRUE(tokens[1].startsWith(QStringLiteral("rt-connect-%1-").arg(accountId)));
}

TEST_F(ChatConnectionTest, AnExpiredConnectTokenIsRenewedThroughTheApi) {
    const int id = conversation(QStringLiteral("Help"));
    signIn();
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
    // Expiry comes before the close, so the reconnect starts with a token that is already refused.
    // That makes three connect commands, the first connection, the retry with the same token and
    // the one with the renewed token, but only two token requests to the API.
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
    // Three requests: the first connection's, the one that fails and the repeat that succeeds. A
    // failing token service is no reason to sign out.
    ASSERT_TRUE(waitUntil([&] { return count("/getChatConnectToken") == 3 && subscribed(id); }));
    EXPECT_TRUE(cubit->state().isLoggedIn);

    // Now the session itself has expired: the callback signs out, as the guarded requests do.
    lines.clear();
    realtime().expireTokens();
    // Provoked before the connections close, because the reconnect may ask for a token straight
    // away.
    provoke(Provoked::refreshTokenExpired, "/getChatConnectToken");
    realtime().closeAll(3000, QStringLiteral("restart"));
    // The sign-out comes from a callback of the client, not from a call made here, so both the end
    // of the session and the removal of the client have to be waited for.
    ASSERT_TRUE(waitUntil([&] { return !cubit->state().isLoggedIn && chat->realtimeClient() == nullptr; }));
    EXPECT_TRUE(logged("Chat: refresh token expired (server rejected): "));
    EXPECT_EQ(chat->state(), ChatState{});
    // Dropping the client object must also close its connection at the server, which may learn of
    // it a little later.
    ASSERT_TRUE(waitUntil([&] { return realtime().connectionCount() == 0; }));
}

TEST_F(ChatConnectionTest, SignOutEndsTheSessionAndTheNextAccountGetsOnlyItsOwnChannels) {
    const auto [annChat, bobChat] = annOpenBesideBob();
    const int bob = store().accountByEmail(QStringLiteral("bob@example.test"))->id;
    // Gives the state a participant as well as a list, so that the comparison with an empty
    // ChatState has more to prove.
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
    // The held page is released after the state was cleared. The call ends with an empty list
    // instead of a failure, and the state is compared once more because a late page could have
    // filled it again.
    EXPECT_TRUE(run(std::move(late)).empty());
    EXPECT_EQ(chat->state(), ChatState{});

    // Ann's commands end here; the channels and tokens read from this mark on are Bob's.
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
    // The thread and the list entry both have to show the missed message before the counts below
    // are read, since the catch-up may bring them at different moments. `listed` is null while the
    // conversation is not in the list, hence the check before it is used.
    ASSERT_TRUE(waitUntil([&] {
        const auto& s = chat->state();
        const auto& thread = s.selectedConversationMessages;
        const GetChatItem* listed = s.conversations.find(id);
        return thread.size() == 2 && thread.back().id == missedId && listed && listed->lastMessage &&
               listed->lastMessage->id == missedId;
    }));
    // No publication was received, so the message can only have come from the catch-up's own
    // requests.
    EXPECT_EQ(chat->receivedPublications(), 0);
    // One request from the activation and one from the catch-up; a catch-up that ran twice would
    // make it 3.
    EXPECT_EQ(count("/getChats"), 2u);
    EXPECT_EQ(realtime().acceptedConnections(), 2);
}

TEST_F(ChatConnectionTest, AReconnectKeepsTheLoadedPagesAndTheOpenConversationOnTheSecondPage) {
    const std::vector<int> ids = conversations(31);
    const int open = ids.back();  // the first page holds the thirty before it
    message(open, 1, "before");
    signIn();
    run(chat->activateConversations());
    // The second page adds the thirty-first conversation, the one this test opens.
    run(chat->loadMoreConversations());
    ASSERT_EQ(chat->state().conversations.size(), 31u);
    ASSERT_TRUE(waitUntil([&] { return subscribed(open); }));
    // The local `open` hides the fixture's method of that name, hence `this->`.
    this->open(open);
    run(chat->loadMessages());

    // The connection drops; what is said meanwhile comes back with the catch-up.
    realtime().closeAll(3000, QStringLiteral("restart"));
    const int missed = link().postAgentMessage(open, kAgent, QStringLiteral("during the outage")).id;
    ASSERT_TRUE(waitUntil([&] {
        const auto& thread = chat->state().selectedConversationMessages;
        return realtime().acceptedConnections() == 2 && subscribed(open) && !thread.empty() &&
               thread.back().id == core::models::JsonValue{Json(missed)};
    }));
    EXPECT_EQ(chat->state().conversations.size(), 31u) << "the list keeps its length";
    // With 31 conversations in pages of thirty, an offset of 30 means that the second page still
    // counts as loaded. Falling back to the first page alone would lose the open conversation.
    EXPECT_EQ(chat->state().conversationOffset, 30);
    ASSERT_TRUE(chat->state().conversations.contains(open));
    EXPECT_EQ(chat->state().conversations.at(open).lastMessage->id, core::models::JsonValue{Json(missed)});

    // The agent's next message arrives live, and the client's own send takes its server id.
    const int live = link().postAgentMessage(open, kAgent, QStringLiteral("after the outage")).id;
    ASSERT_TRUE(waitUntil([&] {
        return chat->state().selectedConversationMessages.back().id == core::models::JsonValue{Json(live)};
    }));
    run(chat->sendChatMessage("thanks", open));
    // A sent message carries a text id of the client's own until the server's numeric id replaces
    // it, so a number here marks the send as confirmed.
    ASSERT_TRUE(waitUntil(
        [&] { return chat->state().selectedConversationMessages.back().id.json().is_number_integer(); }));
    EXPECT_EQ(chat->state().selectedConversationMessages.back().content, "thanks");
    // This line would show that a live message had met a list without the open conversation.
    EXPECT_FALSE(logged("Received message for unknown conversation"));
}

// Whatever meets the refusal first, the session ends once, with a notice, and nothing the client says is
// lost.
TEST_F(ChatConnectionTest, ARefusedSessionEndsOnceWithANoticeWhateverMeetsItFirst) {
    struct Case {
        const char* name;
        bool realtimeToo;  // the real-time server forgets the connect token as well
        // Runs after the tokens are revoked. It does nothing in the real-time case, where the
        // refusal by the real-time server has to end the session unaided.
        std::function<void(ChatCubit&, int)> trigger;
    };
    const Case cases[] = {
        {"the real-time server refuses the token", true,
         [](ChatCubit&, int) {
         }},
        {"the read receipt meets a refused refresh", false,
         [](ChatCubit& chat, int) {
             // Spawned and not awaited: the test follows the end of the session, whatever becomes
             // of the task that ran into it.
             platform::async::spawn(chat.markMessagesAsRead(), "read");
         }},
        {"a conversation refresh meets a refused refresh", false,
         [](ChatCubit& chat, int id) {
             platform::async::spawn(chat.updateConversation(id), "refresh");
         }},
        {"a page load meets a refused refresh", false,
         [](ChatCubit& chat, int) {
             platform::async::spawn(chat.loadConversations(false), "page");
         }},
    };
    const int id = conversation(QStringLiteral("Help"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        run(chat->activateConversations());
        ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
        open(id);
        // Cleared after the setup, so that the exact comparison below counts the notices of this
        // ending alone.
        notifier.notices.clear();
        if (c.realtimeToo) {
            // revokeSession makes the real-time server refuse the client as well. revokeTokens
            // affects the API's tokens, so there a request has to run into the refusal first.
            link().revokeSession(accountId);
        } else {
            store().revokeTokens(accountId);
        }
        c.trigger(*chat, id);
        ASSERT_TRUE(
            waitUntil([&] { return !cubit->state().isLoggedIn && chat->realtimeClient() == nullptr; }));
        // The notice can follow the sign-out by a moment, so it gets a wait of its own.
        ASSERT_TRUE(waitUntil([&] { return !notifier.notices.empty(); }));
        EXPECT_EQ(notifier.notices, (std::vector<std::pair<QString, QString>>{
                                        {QStringLiteral("error"), QStringLiteral("tr:sessionEnded")}}));
        // Lets the ended session come to rest before the next case signs in on the same fixture.
        settle();
    }
}

TEST_F(ChatConnectionTest, AMessageTypedWhileTheSessionEndsWaitsAsFailedForTheNextSignIn) {
    const int id = conversation(QStringLiteral("Help"));
    signIn();
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
    open(id);
    run(chat->loadMessages());
    notifier.notices.clear();

    // The server revokes the session; the client has just typed a message.
    link().revokeSession(accountId);
    // Returns without throwing although the session has been revoked: the message is kept as
    // failed instead of being reported to the caller as an error.
    run(chat->sendChatMessage("typed as it ended", id));
    ASSERT_TRUE(waitUntil([&] { return !cubit->state().isLoggedIn && chat->realtimeClient() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !notifier.notices.empty(); }));
    // Gives a second notice the time to appear; counting at once could find one and miss the
    // other.
    settle();
    EXPECT_EQ(notifier.notices.size(), 1u) << "one sign-out, one notice";

    // Signed in again: the message is there as failed, and a retry sends it; the agent is heard again.
    lines.clear();
    signIn();
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
    chat->selectConversation(chat->state().conversations.at(id));
    run(chat->loadMessages());
    const auto& thread = chat->state().selectedConversationMessages;
    // The server never took this message, so the single entry comes from what was kept over the
    // sign-out and not from the loaded history.
    ASSERT_EQ(thread.size(), 1u);
    EXPECT_EQ(thread.back().content, "typed as it ended");
    ASSERT_EQ(chat->state().failedMessageIds.size(), 1u);
    // A failed message still has its temporary text id. The retry is asked for by that id, and the
    // wait for a number below shows that the server has accepted it.
    EXPECT_TRUE(chat->state().isFailed(thread.back().id.json().get<std::string>()));
    run(chat->retrySendChatMessage(chat->state().failedMessageIds.front()));
    ASSERT_TRUE(waitUntil(
        [&] { return chat->state().selectedConversationMessages.back().id.json().is_number_integer(); }));
    const int arrived = link().postAgentMessage(id, kAgent, QStringLiteral("welcome back")).id;
    ASSERT_TRUE(waitUntil([&] {
        return chat->state().selectedConversationMessages.back().id == core::models::JsonValue{Json(arrived)};
    }));
    // The lines were cleared just before the second sign-in, so the count covers that session.
    // More than one would mean that a second client had been set up beside the first.
    int initialised = 0;
    for (const std::string& line : lines) {
        initialised += line.find("Initializing Centrifuge Client with url: ") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(initialised, 1);
}

TEST_F(ChatConnectionTest, AnotherAccountSignedInAfterTheEndDoesNotSeeTheFailedMessage) {
    const auto [annChat, bobChat] = annOpenBesideBob();
    // Leaves Ann with a failed message in the same way as the test before, but this time Bob signs
    // in next.
    link().revokeSession(accountId);
    run(chat->sendChatMessage("Ann's words", annChat));
    ASSERT_TRUE(waitUntil([&] { return !cubit->state().isLoggedIn; }));
    settle();

    signIn("bob@example.test");
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(bobChat); }));
    chat->selectConversation(chat->state().conversations.at(bobChat));
    run(chat->loadMessages());
    // Bob's conversation has no messages of its own, so anything found here or among the failed
    // ids would be Ann's: what is kept over a sign-out stays with its account.
    EXPECT_TRUE(chat->state().selectedConversationMessages.empty());
    EXPECT_TRUE(chat->state().failedMessageIds.empty());
}

}  // namespace
}  // namespace tandrell::chat::testkit
