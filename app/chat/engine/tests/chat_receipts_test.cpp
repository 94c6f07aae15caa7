// Read receipts both ways and the list's last message kept in step.
#include "chat_fixture.h"

namespace tandrell::chat::testkit {
namespace {

using core::models::ChatMessageStatus;
using core::models::JsonValue;

// Checks how read state moves between three places: the server, the open thread and the last
// message shown in the conversation list. Every test starts from openWithThread, which leaves one
// agent message and one newer own message both in the thread and on the server, with the own one
// as the list's last message. From there a test either posts the client's own reading or hands the
// engine an event about others, then compares thread and list, which can change independently.
class ChatReceiptsTest : public ChatFixture {
protected:
    // A conversation whose newest message is the client's own, with receipt entries that carry times.
    int openWithThread() {
        const int id = conversation(QStringLiteral("Help"));
        agentMessage = message(id, 1, "from the agent");
        // Delivered but unread, with a time, so that a test can tell an update that keeps the
        // receipt's times from one that writes the entry anew.
        const Json receipt{
            {"isRead", false}, {"isDelivered", true}, {"deliveredAt", "2020-01-02T10:03:00.000Z"}};
        ownMessage =
            store()
                .addMessage(id, Json{{"content", "mine"},
                                     {"createdAt", "2020-01-02T10:02:00.000Z"},
                                     {"senderClientId", accountId},
                                     {"messageType", "text"},
                                     {"agentsReadDeliveredMap", {{std::to_string(kAgent), receipt}}}})
                .id;
        signIn();
        // The list is loaded as well as the thread, so the state holds two copies of the own
        // message, one as the last message and one in the thread.
        run(chat->loadConversations(false));
        open(id);
        run(chat->loadMessages());
        EXPECT_EQ(chat->state().selectedConversationMessages.size(), 2u);
        return id;
    }
    // isDelivered and readAt are set even when read is false. The time is there so that a test can
    // show it is not carried into the receipt entries.
    static ChatMessageStatus status(std::int64_t messageId, std::optional<std::int64_t> agent,
                                    std::optional<std::int64_t> client, bool read) {
        ChatMessageStatus s;
        s.messageId = messageId;
        s.isRead = read;
        s.isDelivered = true;
        s.recipientAgentId = agent;
        s.recipientClientId = client;
        s.readAt = core::DateTime::now();
        return s;
    }
    // The result refers into the engine's state, so a test that needs the value from before an
    // update has to copy it, as agentsBefore does. A missing message throws, which ends the test
    // at once.
    const GetChatMessagesItem& inThread(int messageId) {
        for (const auto& m : chat->state().selectedConversationMessages) {
            if (m.id == JsonValue(Json(messageId))) {
                return m;
            }
        }
        throw std::runtime_error("not in the thread");
    }
    // Paths come in the order of the requests, so one comparison checks the sequence and also that
    // nothing else was sent.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& request : server.requests()) {
            out.push_back(request.path.toStdString());
        }
        return out;
    }

    // Ids given by the server double; both are 0 until openWithThread has run.
    int agentMessage = 0;
    int ownMessage = 0;
};

TEST_F(ChatReceiptsTest, MarkingReadPostsFirstThenTakesTheSummaryFromTheServer) {
    const int id = openWithThread();
    server.clearRequests();
    // The new name exists only on the server, so it can reach the state only through the
    // /getChatInfo answer.
    store().conversation(id)->name = QStringLiteral("Renamed");
    const auto threadBefore = chat->state().selectedConversationMessages;
    run(chat->markMessagesAsRead());
    EXPECT_EQ(paths(), (std::vector<std::string>{"/markMessagesAsRead", "/getChatInfo"}));
    EXPECT_EQ(sent("/markMessagesAsRead")[0].json->at("conversationId"), id);
    EXPECT_EQ(chat->state().conversations.at(id).name, "Renamed");
    // Posting the read state leaves the thread's own messages as they were; only the list entry is
    // refreshed.
    EXPECT_EQ(chat->state().selectedConversationMessages, threadBefore);

    server.clearRequests();
    fail("/markMessagesAsRead", ApiReply::message(500, QStringLiteral("down")));
    EXPECT_TRUE(failureOf(chat->markMessagesAsRead()));
    // A failed post ends the sequence, so no refresh follows that would suggest the reading was
    // recorded.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/markMessagesAsRead"}));

    chat->clearSelectedConversation();
    server.clearRequests();
    // With no conversation selected the call finishes without failing and sends nothing.
    run(chat->markMessagesAsRead());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ChatReceiptsTest, AReadEventMarksTheWholeThreadAndTheNamedRecipients) {
    const int id = openWithThread();
    const GetChatMessagesItem agentsBefore = inThread(agentMessage);
    // Two statuses name the same message on purpose: the first has read false and no client, the
    // second has read true and client 55.
    const std::vector<ChatMessageStatus> statuses = {
        status(ownMessage, kAgent, std::nullopt, false),
        status(ownMessage, kAgent, 55, true),        // the later status of a message replaces the earlier
        status(424242, kAgent, std::nullopt, true),  // not in the thread
    };
    chat->markCurrentConversationMessagesAsRead(id, statuses);

    const GetChatMessagesItem& own = inThread(ownMessage);
    EXPECT_TRUE(own.isRead);
    EXPECT_TRUE(own.isDelivered);
    const auto* agentReceipt = own.agentsReadDeliveredMap.find(std::to_string(kAgent));
    ASSERT_TRUE(agentReceipt);
    // True can only come from the second status, as both the first status and the seeded receipt
    // say unread.
    EXPECT_TRUE(agentReceipt->isRead);
    EXPECT_FALSE(agentReceipt->readAt);  // entries written from an event carry no times
    EXPECT_FALSE(agentReceipt->deliveredAt);
    ASSERT_TRUE(own.clientsReadDeliveredMap.find("55"));
    // No status names this message, yet it becomes read and delivered because the event covers the
    // whole thread. Its receipt map stays as it was, since only named messages get recipient
    // entries.
    const GetChatMessagesItem& agents = inThread(agentMessage);
    EXPECT_TRUE(agents.isRead);
    EXPECT_TRUE(agents.isDelivered);
    EXPECT_EQ(agents.agentsReadDeliveredMap, agentsBefore.agentsReadDeliveredMap);
    // The newest message is the list's last message: its read state reaches the preview.
    const GetChatItem& listed = chat->state().conversations.at(id);
    ASSERT_TRUE(listed.lastMessage);
    EXPECT_EQ(*listed.lastMessage, own);
}

// The list's last message is updated from the thread only if the thread contains it. Reloading the
// list brings in the message of minute 50, while the thread still ends with the one of minute 2,
// so the list entry must stay equal to its earlier copy.
TEST_F(ChatReceiptsTest, ThePreviewFollowsTheThreadOnlyWhenItsLastMessageIsThere) {
    const int id = openWithThread();
    // The server has a newer message that the thread does not show.
    message(id, 50, "newer");
    run(chat->loadConversations(false));
    const GetChatItem before = chat->state().conversations.at(id);
    // An empty status list still marks the thread as read; it only leaves no recipients to record.
    chat->markCurrentConversationMessagesAsRead(id, {});
    EXPECT_EQ(chat->state().conversations.at(id), before);
    EXPECT_TRUE(inThread(ownMessage).isRead);
}

TEST_F(ChatReceiptsTest, AnAgentsReadMarksTheLastMessageKeepingItsTimes) {
    const int id = openWithThread();
    chat->markConversationLastMessageAsRead(424242);  // not listed: nothing
    chat->markConversationLastMessageAsRead(id);
    const GetChatMessagesItem& last = *chat->state().conversations.at(id).lastMessage;
    EXPECT_TRUE(last.isRead);
    EXPECT_TRUE(last.isDelivered);
    // The receipt was seeded as unread, so its isRead shows that the agent's entry was updated
    // along with the message itself.
    const auto* receipt = last.agentsReadDeliveredMap.find(std::to_string(kAgent));
    ASSERT_TRUE(receipt);
    EXPECT_TRUE(receipt->isRead);
    ASSERT_TRUE(receipt->deliveredAt);
    // The thread's copy is not changed by this call and still has the seeded deliveredAt, which
    // makes it the reference for the list's copy.
    EXPECT_EQ(*receipt->deliveredAt,
              *inThread(ownMessage).agentsReadDeliveredMap.find(std::to_string(kAgent))->deliveredAt);
    EXPECT_FALSE(inThread(ownMessage).isRead);  // the thread is not touched
}

TEST_F(ChatReceiptsTest, AgentsEditsAndDeletionsReachThePreviewOfTheLastMessageOnly) {
    const int id = openWithThread();
    GetChatMessagesItem replacement = inThread(agentMessage);
    struct Case {
        const char* name;
        std::optional<std::string> content;
        bool deleted;
        std::optional<GetChatMessagesItem> lastMessage;
        std::optional<JsonValue> messageId;
        std::int64_t conversationId;
        // Whether the list must differ after the call. All conversations are compared, so a write
        // to the wrong one would show too.
        bool changes;
    };
    // The cases share one state and their order matters. The edit must come before the last
    // deletion, which puts the agent's message in place of ownMessage; after that an edit naming
    // ownMessage would no longer match. That deletion carries no messageId, so the new last
    // message alone is enough to apply it.
    const Case cases[] = {
        {"an edit of another message", "x", false, std::nullopt, JsonValue(Json(agentMessage)), id, false},
        {"a deletion without its new last message", std::nullopt, true, std::nullopt,
         JsonValue(Json(ownMessage)), id, false},
        {"a conversation not listed", "x", false, std::nullopt, JsonValue(Json(ownMessage)), 424242, false},
        {"an edit of the last message", "edited", false, std::nullopt, JsonValue(Json(ownMessage)), id, true},
        {"a deletion with the new last message", std::nullopt, true, replacement, std::nullopt, id, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversations before = chat->state().conversations;
        chat->updateConversationLastMessage(c.conversationId, c.content, c.deleted, c.lastMessage,
                                            c.messageId);
        EXPECT_EQ(chat->state().conversations == before, !c.changes);
    }
    const GetChatMessagesItem& now = *chat->state().conversations.at(id).lastMessage;
    EXPECT_EQ(now, replacement);
    // These updates concern the list only: the thread keeps both messages even after the deletion.
    EXPECT_EQ(chat->state().selectedConversationMessages.size(), 2u);
}

TEST_F(ChatReceiptsTest, AnEditOfTheLastMessageKeepsItsCaptionAndMentions) {
    const int id = openWithThread();
    // A copy, so the caption and mention added below reach the state only through the refresh
    // answer.
    GetChatItem listed = chat->state().conversations.at(id);
    listed.lastMessage->caption = "cap";
    core::models::GetChatMessagesItemMention mention;
    mention.userType = "agent";
    listed.lastMessage->mentions = {mention};
    // Seeded through a refresh answer, as the server would send it.
    fail("/getChatInfo", ApiReply::data(listed.toJson()));
    run(chat->updateConversation(id));
    chat->updateConversationLastMessage(id, std::string("edited"), false, std::nullopt,
                                        JsonValue(Json(ownMessage)));
    const GetChatMessagesItem& last = *chat->state().conversations.at(id).lastMessage;
    EXPECT_EQ(last.content, "edited");
    EXPECT_EQ(last.caption, "cap");
    EXPECT_EQ(last.mentions.size(), 1u);
    EXPECT_TRUE(last.isEdited);
    // The call passes no time for the edit, so editedAt has to be filled in by the engine.
    EXPECT_TRUE(last.editedAt);
}

}  // namespace
}  // namespace tandrell::chat::testkit
