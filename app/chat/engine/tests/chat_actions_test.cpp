// Edit, delete, forward, reactions and search against the API double.
#include "chat/engine/chat_errors.h"
#include "chat/engine/tests/chat_fixture.h"

#include <gtest/gtest.h>

namespace tandrell::chat::testkit {
namespace {

using core::models::JsonValue;

// Adds a conversation that is already open with a known number of messages. `ids` keeps their
// server ids in the order they were made, so ids[0] belongs to "needle 0".
class ChatActionsTest : public ChatFixture {
protected:
    // The messages are stored before the sign-in, so the thread gets them from loadMessages and
    // not from live events. openWith(3) leaves "needle 0", "needle 1" and "needle 2" in the open
    // thread.
    int openWith(int messages) {
        const int id = conversation(QStringLiteral("support"));
        for (int i = 0; i < messages; ++i) {
            ids.push_back(message(id, i + 1, "needle " + std::to_string(i)));
        }
        signIn();
        run(chat->activateConversations(true));
        EXPECT_TRUE(waitUntil([&] { return subscribed(id); }));
        open(id);
        run(chat->loadMessages());
        return id;
    }
    // Looks a message up in the open thread by its server id and throws when it is not there,
    // which the deletion check uses as its proof of removal. The reference points into the chat
    // state, so read it at once instead of keeping it across a change.
    const GetChatMessagesItem& shown(int messageId) {
        for (const auto& message : chat->state().selectedConversationMessages) {
            if (message.id == JsonValue{Json(messageId)}) {
                return message;
            }
        }
        throw std::runtime_error("not shown");
    }
    std::vector<int> ids;
};

TEST_F(ChatActionsTest, EditsChangeTheThreadOnlyAndDeletionsRefuseTemporaryIds) {
    const int id = openWith(2);
    const auto preview = chat->state().conversations.at(id).lastMessage;
    run(chat->editMessage(std::nullopt, ids[1], "changed"));
    EXPECT_EQ(shown(ids[1]).content, "changed");
    EXPECT_FALSE(shown(ids[1]).caption.has_value());
    EXPECT_TRUE(shown(ids[1]).isEdited);
    // The caption comes first and the content last. Passing the shown content again changes the
    // caption alone.
    run(chat->editMessage(std::string("new caption"), ids[0], shown(ids[0]).content));
    EXPECT_EQ(shown(ids[0]).caption, "new caption");
    EXPECT_EQ(shown(ids[0]).content, "needle 0");
    EXPECT_EQ(chat->state().conversations.at(id).lastMessage, preview) << "the list is not changed";

    // A refused edit throws to the caller and leaves the last accepted text in the thread.
    fail("/editChatMessage", ApiReply::message(500, QStringLiteral("down")));
    EXPECT_ANY_THROW(run(chat->editMessage(std::nullopt, ids[1], "lost")));
    EXPECT_EQ(shown(ids[1]).content, "changed");

    // Without the echo the sent message stays last in the thread under its temporary id.
    // deleteMessage must refuse it before any request is made, so the number of posts stays as it
    // was.
    link().sendEcho = tandrell::testkit::RealtimeLink::SendEcho::none;
    run(chat->sendChatMessage("pending", id));
    const std::size_t posts = count("/deleteChatMessage");
    EXPECT_THROW(run(chat->deleteMessage(chat->state().selectedConversationMessages.back())),
                 ChatActionError);
    EXPECT_EQ(count("/deleteChatMessage"), posts);
    run(chat->deleteMessage(shown(ids[0])));
    EXPECT_THROW(shown(ids[0]), std::runtime_error);
}

TEST_F(ChatActionsTest, ReactionsComeFromTheAnswerAndFailuresAreLogged) {
    openWith(1);
    run(chat->reactToMessage("👍", ids[0]));
    ASSERT_EQ(shown(ids[0]).reactionsMap.size(), 1u);
    EXPECT_EQ(shown(ids[0]).reactionsMap.at("👍").count, 1);

    // The scripted reply is data without a reaction map, not an error, so the first reaction has
    // to survive it.
    fail("/reactOnClientChatMessage", ApiReply::data(Json{{"messageId", ids[0]}}));
    run(chat->reactToMessage("🎉", ids[0]));
    EXPECT_EQ(shown(ids[0]).reactionsMap.size(), 1u) << "an answer without a map changes nothing";

    fail("/reactOnClientChatMessage", ApiReply::message(500, QStringLiteral("down")));
    // Returns normally although the server answered with an error: a failed reaction is logged,
    // whereas a failed edit throws.
    run(chat->reactToMessage("🎉", ids[0]));
    EXPECT_TRUE(logged("Error reacting to message: "));
    EXPECT_EQ(shown(ids[0]).reactionsMap.size(), 1u);
}

TEST_F(ChatActionsTest, AForwardThatDidNotReachEveryTargetFails) {
    const int id = openWith(1);
    const int target = conversation(QStringLiteral("other"));
    run(chat->forwardMessage(ids[0], {target}));
    EXPECT_EQ(sent("/forwardClientChatMessage").back().json->at("targetConversationIds"),
              Json::array({target}));

    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> failing = {
        {"absorbed by the guard",
         [&] {
             // The guard swallows this failure and yields no answer, and forwardMessage has to
             // report that as an error of its own instead of passing for success.
             provoke(Provoked::unauthorized, "/forwardClientChatMessage");
         }},
        {"fewer copies than targets",
         [&] {
             // Two targets are asked for and one copy comes back, for `id`, so `target` was not
             // reached.
             fail("/forwardClientChatMessage",
                  ApiReply::data(Json::array({{{"id", 1}, {"conversationId", id}}})));
         }},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_THROW(run(chat->forwardMessage(ids[0], {id, target})), ChatActionError);
    }
    fail("/forwardClientChatMessage", ApiReply::data(Json::array({{{"id", 1}}})));
    run(chat->forwardMessage(ids[0], {id, target}));  // copies without conversation ids count as success
}

TEST_F(ChatActionsTest, SearchWrapsClearsAndShowsOnlyTheLatestAnswer) {
    openWith(3);
    chat->openMessageSearch();
    run(chat->searchMessages("  needle  "));
    // The text is trimmed before it is sent: "  needle  " goes out as "needle".
    EXPECT_EQ(sent("/searchClientConversationMessages").back().json->at("searchText"), "needle");
    EXPECT_EQ(sent("/searchClientConversationMessages").back().json->at("limit"), 100);
    ASSERT_EQ(chat->state().messageSearchResults.size(), 3u);
    // The matches start at the newest message, ids[2], with index 0. Stepping wraps at both ends
    // of the three: back from 0 gives 2, and forward from 2 gives 0.
    EXPECT_EQ(chat->state().currentSearchHighlightId(), std::optional<std::int64_t>(ids[2]));
    chat->searchNavigatePrev();
    EXPECT_EQ(chat->state().messageSearchCurrentIndex, 2);
    chat->searchNavigateNext();
    EXPECT_EQ(chat->state().messageSearchCurrentIndex, 0);

    const std::size_t asked = count("/searchClientConversationMessages");
    // Blank text clears the matches without asking the server, so the request count does not move.
    run(chat->searchMessages("   "));
    EXPECT_TRUE(chat->state().messageSearchResults.empty());
    EXPECT_EQ(count("/searchClientConversationMessages"), asked);

    SCOPED_TRACE("the first answer held past the second");
    hold("/searchClientConversationMessages");
    // QCoro tasks start at once, so this request is on its way before run() is called on it.
    // "needle" matches three messages and "needle 1" one: a size that is still 1 after the release
    // shows that the late answer was dropped.
    auto first = chat->searchMessages("needle");
    ASSERT_TRUE(waitUntil(
        [&] { return server.heldCount(QStringLiteral("/searchClientConversationMessages")) == 1; }));
    run(chat->searchMessages("needle 1"));
    ASSERT_EQ(chat->state().messageSearchResults.size(), 1u);
    server.releaseHeld(QStringLiteral("/searchClientConversationMessages"));
    run(std::move(first));
    EXPECT_EQ(chat->state().messageSearchResults.size(), 1u);

    SCOPED_TRACE("closed while on its way");
    hold("/searchClientConversationMessages");
    auto closed = chat->searchMessages("needle");
    ASSERT_TRUE(waitUntil(
        [&] { return server.heldCount(QStringLiteral("/searchClientConversationMessages")) == 1; }));
    // Closing has to outlive the pending answer, which must neither bring matches back nor make
    // the search active again.
    chat->closeMessageSearch();
    server.releaseHeld(QStringLiteral("/searchClientConversationMessages"));
    run(std::move(closed));
    EXPECT_TRUE(chat->state().messageSearchResults.empty());
    EXPECT_FALSE(chat->state().messageSearchActive);

    fail("/searchClientConversationMessages", ApiReply::message(500, QStringLiteral("down")));
    run(chat->searchMessages("needle"));
    EXPECT_TRUE(logged("Error searching messages: "));
    EXPECT_TRUE(chat->state().messageSearchResults.empty());
    // The loading flag has to fall on a failure too, or the search would look busy for good.
    EXPECT_FALSE(chat->state().messageSearchLoading);
}

TEST_F(ChatActionsTest, AnAnswerForAConversationLeftMidSearchEndsTheLoading) {
    openWith(3);
    const int other = conversation(QStringLiteral("other"));
    // The other conversation was made after the activation, so the list is loaded again for
    // at(other) to find it below.
    run(chat->loadConversations(false));
    chat->openMessageSearch();
    hold("/searchClientConversationMessages");
    auto searching = chat->searchMessages("needle");
    ASSERT_TRUE(waitUntil(
        [&] { return server.heldCount(QStringLiteral("/searchClientConversationMessages")) == 1; }));
    EXPECT_TRUE(chat->state().messageSearchLoading);

    // The selection moves while the answer is held. The matches belong to the conversation left
    // behind and are dropped, but the same answer still has to end the loading.
    chat->selectConversation(chat->state().conversations.at(other));
    server.releaseHeld(QStringLiteral("/searchClientConversationMessages"));
    run(std::move(searching));
    EXPECT_FALSE(chat->state().messageSearchLoading);
    EXPECT_TRUE(chat->state().messageSearchResults.empty())
        << "the other conversation's matches are not shown";
}

}  // namespace
}  // namespace tandrell::chat::testkit
