// The road of a signed-in client through the chat engine, end to end against the doubles.
#include "chat_fixture.h"

namespace tandrell::chat::testkit {
namespace {

using ChatRoadTest = ChatFixture;

// Follows one client from sign-in to a read conversation, each stage resting on the one before:
// activation loads the list and subscribes its channels, a subscribed channel brings the agent's
// join, and opening a conversation loads its thread and marks it read. The realtime steps are
// awaited by polling the state.
TEST_F(ChatRoadTest, SignInActivateSeeTheAgentOpenAndRead) {
    const int first = conversation(QStringLiteral("Billing"));
    const int second = conversation(QStringLiteral("Shipping"), {kAgent, 901}, true);
    for (int minute = 0; minute < 3; ++minute) {
        message(second, minute, "line " + std::to_string(minute));
    }
    signIn();
    run(chat->activateConversations(true));

    // Connected with the token the API issued, every channel of the first page subscribed.
    ASSERT_TRUE(waitUntil([&] { return connected() && subscribed(first) && subscribed(second); }));
    // Each connect command overwrites the token, so the last one sent is the one checked.
    QString connectToken;
    for (const auto& command : realtime().commands()) {
        if (command.method == QLatin1String("connect")) {
            connectToken = command.token;
        }
    }
    EXPECT_TRUE(connectToken.startsWith(QStringLiteral("rt-connect-%1-").arg(accountId)));
    EXPECT_EQ(count("/getChatConnectToken"), 1u);
    // One request covers the tokens of both channels.
    EXPECT_EQ(count("/getChatSubscriptionTokenMap"), 1u);
    EXPECT_EQ(chat->state().conversations.size(), 2u);
    EXPECT_FALSE(chat->state().isConversationsLoading);

    // The agent comes to the second conversation.
    link().agentJoins(second, kAgent);
    ASSERT_TRUE(waitUntil([&] {
        const UserPresenceInfo* agent =
            chat->state().activeParticipantMap.find(participantKey(kAgent, "agent"));
        return agent != nullptr && agent->isActive;
    }));

    // The client opens it: its thread loads and it is marked read, then refreshed.
    server.clearRequests();
    chat->selectConversation(chat->state().conversations.at(second));
    run(chat->loadMessages());
    ASSERT_EQ(chat->state().selectedConversationMessages.size(), 3u);
    EXPECT_EQ(chat->state().selectedConversationMessages.front().content, "line 0");
    // The refresh is the last step of the marking, so once it is counted the order can be
    // compared. The test never asks for the marking itself; opening the conversation sets it off.
    ASSERT_TRUE(waitUntil([&] { return count("/getChatInfo") == 1; }));
    std::vector<QString> order;
    for (const auto& request : server.requests()) {
        // The loading of the thread is left out, so its place among the other requests is not part
        // of the check.
        if (request.path != QLatin1String("/getChatMessages")) {
            order.push_back(request.path);
        }
    }
    EXPECT_EQ(order,
              (std::vector<QString>{QStringLiteral("/markMessagesAsRead"), QStringLiteral("/getChatInfo")}));
    // The function returns each key unchanged, so the text holds the raw key. Of the two agents in
    // this conversation only kAgent has joined, which gives 1.
    EXPECT_EQ(chat->state().currentChatUserActivity([](const QString& key) { return key; }, accountId),
              QStringLiteral("1 online"));
}

TEST_F(ChatRoadTest, AnAgentsMessageArrivesLiveAndTheClientsSendIsReplacedByItsEcho) {
    const int id = conversation(QStringLiteral("Billing"));
    signIn();
    run(chat->activateConversations(true));
    ASSERT_TRUE(waitUntil([&] { return connected() && subscribed(id); }));
    open(id);
    run(chat->loadMessages());

    const int arrived = link().postAgentMessage(id, kAgent, QStringLiteral("How can I help?")).id;
    ASSERT_TRUE(waitUntil([&] {
        const auto& thread = chat->state().selectedConversationMessages;
        return !thread.empty() && thread.back().id == core::models::JsonValue{Json(arrived)};
    }));

    // Holding the echo back keeps the state between sending and confirmation in place long enough
    // to be checked.
    link().sendEcho = tandrell::testkit::RealtimeLink::SendEcho::held;
    run(chat->sendChatMessage("My invoice is wrong", id));
    const auto& thread = chat->state().selectedConversationMessages;
    ASSERT_EQ(thread.size(), 2u);
    EXPECT_TRUE(thread.back().id.json().is_string()) << "shown at once under its temporary id";
    link().releaseHeldEchoes();
    // The id turns from text into an integer when the echo takes the place of the temporary
    // message. The size staying at 2 shows a replacement and not a second copy.
    ASSERT_TRUE(waitUntil(
        [&] { return chat->state().selectedConversationMessages.back().id.json().is_number_integer(); }));
    EXPECT_EQ(chat->state().selectedConversationMessages.size(), 2u);
    EXPECT_EQ(chat->state().selectedConversationMessages.back().content, "My invoice is wrong");
}

}  // namespace
}  // namespace tandrell::chat::testkit
