// Publications of the API double on the conversation channels, applied by the chat engine.
#include "chat/engine/tests/chat_events_fixture.h"

#include <gtest/gtest.h>

namespace tandrell::chat::testkit {
namespace {

using core::models::JsonValue;

// Puts the data under the two keys that the raw byte strings of the malformed-publication test
// spell out by hand. The data is taken by value and moved in, so a caller can pass a braced list
// or a copy of a case's data.
Json event(const char* name, Json data) {
    return Json{{"event", name}, {"eventData", std::move(data)}};
}

// Both lookups give pointers into the engine's current state, so the tests look an entry up again
// after each publication instead of keeping the pointer.
class ChatEventsTest : public ChatEventsFixture {
protected:
    const TypingState* typingOf(int conversationId) { return chat->state().typingMap.find(conversationId); }
    // Searches the thread of the open conversation. Ids there are JSON values, since a message
    // just sent has an id that is no integer until its echo arrives, so the integer is wrapped
    // before the comparison. A null result means that the thread lacks the message, which the
    // deletion checks rely on.
    const GetChatMessagesItem* shown(int messageId) {
        for (const auto& message : chat->state().selectedConversationMessages) {
            if (message.id == JsonValue{Json(messageId)}) {
                return &message;
            }
        }
        return nullptr;
    }
    // Opens the conversation with its thread loaded.
    void openLoaded(int id) {
        // loadMessages takes no id and works on the selected conversation, so the selection has to
        // come first.
        open(id);
        run(chat->loadMessages());
    }
};

// Runs a table of single typing events, each from a cleared indicator, and then lets two agents
// type in turn. A case without an expected name must leave the conversation with no indicator at
// all.
TEST_F(ChatEventsTest, TypingPublicationsSetAndClearTheIndicator) {
    const int id = conversation(QStringLiteral("support"));
    signInWired();
    activate({id});
    struct Case {
        const char* name;
        Json data;
        std::optional<std::string> expectedName;  // none: no indicator
        std::int64_t expectedId = 0;
    };
    // The conversation id is accepted as a number or as decimal text. With id 7, both "7" and 7.9
    // lead to the entry of 7, the second by dropping its fraction, while "abc" leads nowhere. The
    // flag has to be a real boolean: the text "true" leaves no indicator. A typer without a name
    // is shown as "Unknown" but keeps the id it came with.
    const std::vector<Case> cases = {
        {"integer id",
         {{"conversationId", id}, {"agentId", 5}, {"agentName", "Bo"}, {"isTyping", true}},
         "Bo",
         5},
        {"decimal text id",
         {{"conversationId", std::to_string(id)}, {"agentId", 5}, {"agentName", "Bo"}, {"isTyping", true}},
         "Bo",
         5},
        {"text that is no number",
         {{"conversationId", "abc"}, {"agentId", 5}, {"isTyping", true}},
         std::nullopt},
        {"a number with a fraction is truncated",
         {{"conversationId", id + 0.9}, {"clientId", 77}, {"clientName", "Cy"}, {"isTyping", true}},
         "Cy",
         77},
        {"the client's own typing",
         {{"conversationId", id}, {"clientId", accountId}, {"isTyping", true}},
         std::nullopt},
        {"no name at all", {{"conversationId", id}, {"agentId", 6}, {"isTyping", true}}, "Unknown", 6},
        {"isTyping as text clears",
         {{"conversationId", id}, {"agentId", 6}, {"isTyping", "true"}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind. The stop comes from agent 1 although agent 5 or
        // client 77 set the indicator, so this also relies on clearing by conversation and not by
        // typer.
        publishAndSettle(id, event("typing", {{"conversationId", id}, {"agentId", 1}, {"isTyping", false}}));
        ASSERT_EQ(typingOf(id), nullptr);
        publishAndSettle(id, event("typing", c.data));
        const TypingState* typing = typingOf(id);
        // The expected id means nothing in these cases, so it is not compared.
        if (!c.expectedName) {
            EXPECT_EQ(typing, nullptr);
            continue;
        }
        ASSERT_NE(typing, nullptr);
        EXPECT_EQ(typing->name, *c.expectedName);
        EXPECT_EQ(typing->id, c.expectedId);
        EXPECT_EQ(typing->conversationId, id);
    }

    // A second typer replaces the first.
    link().agentTypes(id, 41, true);
    link().agentTypes(id, 42, true);
    // Waits for id 42 and not just for some indicator, because the event of agent 41 alone would
    // already satisfy the weaker condition.
    ASSERT_TRUE(waitUntil([&] { return typingOf(id) && typingOf(id)->id == 42; }));
    EXPECT_EQ(typingOf(id)->name, "agent 42");
    link().agentTypes(id, 42, false);
    ASSERT_TRUE(waitUntil([&] { return typingOf(id) == nullptr; }));
}

// Steps a manual clock to bracket the indicator's lifetime. Set at 0 s and re-armed at 10 s, it is
// still there at 21 s, 11 s after the last event, and gone at 22 s, 12 s after it. Without the
// re-arming it would already be gone at 21 s.
TEST_F(ChatEventsTest, AnIndicatorReArmedAtTenSecondsGoesAtTwentyTwo) {
    ManualClock clock;
    // Has to be set before signing in, because signIn copies the pointer into the options when it
    // makes the engine. A later assignment would leave the engine on the clock it was made with.
    chatClock = &clock;
    const int id = conversation(QStringLiteral("support"));
    signInWired();
    activate({id});
    link().agentTypes(id, 41, true);
    ASSERT_TRUE(waitUntil([&] { return typingOf(id) != nullptr; }));
    clock.advance(10s);
    // Settles before the clock moves on. If the event were applied only after the next step, the
    // twelve seconds would count from 21 s and not from 10 s.
    publishAndSettle(id, event("typing", {{"conversationId", id}, {"agentId", 41}, {"isTyping", true}}));
    clock.advance(11s);
    EXPECT_NE(typingOf(id), nullptr) << "gone at 21 s";
    clock.advance(1s);
    EXPECT_EQ(typingOf(id), nullptr) << "still there at 22 s";
}

// Follows two messages through edit, deletion, read mark and reactions. The steps build on each
// other: the edit is made to the newest message, its deletion makes the first one the newest, and
// the read and reaction checks then use that first one.
TEST_F(ChatEventsTest, EditsDeletionsReadsAndReactionsApplyOnlyFromTheirSenders) {
    const int id = conversation(QStringLiteral("support"));
    const int other = conversation(QStringLiteral("billing"));
    const int first = message(id, 1, "first");
    const int second = message(id, 2, "second");
    message(other, 1, "elsewhere");
    signInWired();
    activate({id, other});
    openLoaded(id);
    ASSERT_NE(shown(second), nullptr);

    SCOPED_TRACE("edited by a client: nothing");
    publishAndSettle(
        id, event("message_edited",
                  {{"messageId", second}, {"conversationId", id}, {"content", "x"}, {"editedBy", "client"}}));
    EXPECT_EQ(shown(second)->content, "second");

    link().agentEdits(second, QStringLiteral("second, edited"), QStringLiteral("a caption"));
    ASSERT_TRUE(waitUntil([&] { return shown(second)->isEdited; }));
    EXPECT_EQ(shown(second)->content, "second, edited");
    EXPECT_EQ(shown(second)->caption, "a caption");
    // The second message is the newest, so the edit has to show in the list entry's last message
    // as well as in the thread.
    EXPECT_EQ(chat->state().conversations.at(id).lastMessage->content, "second, edited");

    publishAndSettle(id, event("message_deleted",
                               {{"messageId", first}, {"conversationId", id}, {"deletedBy", "client"}}));
    // A deletion by the client is ignored, just as the client's edit above was; the agent's
    // deletion that follows does take effect.
    EXPECT_NE(shown(first), nullptr);
    link().agentDeletes(second);
    ASSERT_TRUE(waitUntil([&] { return shown(second) == nullptr; }));
    // With the newest message gone, the list entry falls back to the one before it and does not
    // keep showing the deleted text.
    EXPECT_EQ(chat->state().conversations.at(id).lastMessage->id, JsonValue{Json(first)});

    // "readBy" counts on any event; "message_read" marks the thread only for the open conversation.
    publishAndSettle(other,
                     event("typing", {{"conversationId", other}, {"readBy", "agent"}, {"isTyping", false}}));
    // The read mark came along on a typing event, in a conversation that is not open, and still
    // reached the list entry.
    EXPECT_TRUE(chat->state().conversations.at(other).lastMessage->isRead);
    link().agentReads(other, kAgent);
    link().agentReads(id, kAgent);
    ASSERT_TRUE(waitUntil([&] { return shown(first)->isRead; }));
    // The first message is the last one left, so one read mark has to reach both the thread and
    // the list entry.
    EXPECT_TRUE(chat->state().conversations.at(id).lastMessage->isRead);

    // Reactions replace the map whole; without a map nothing changes.
    Json reactions{{"👍", {{"count", 2}, {"reactors", Json::array()}}}};
    publishAndSettle(id,
                     event("message_reaction_updated", {{"messageId", first}, {"reactionsMap", reactions}}));
    ASSERT_EQ(shown(first)->reactionsMap.size(), 1u);
    // The count is taken as published: it is 2 although the list of reactors is empty.
    EXPECT_EQ(shown(first)->reactionsMap.at("👍").count, 2);
    publishAndSettle(id, event("message_reaction_updated", {{"messageId", first}}));
    EXPECT_EQ(shown(first)->reactionsMap.size(), 1u);
    publishAndSettle(
        id, event("message_reaction_updated", {{"messageId", first}, {"reactionsMap", Json::object()}}));
    // An empty map is still a map and clears the reactions, unlike the missing key just before,
    // which kept them.
    EXPECT_TRUE(shown(first)->reactionsMap.empty());
}

// Sends broken payloads one after the other over one subscription and compares the whole state
// after each, so that a side effect in an unexpected field also shows.
TEST_F(ChatEventsTest, MalformedPublicationsChangeNothingAndTheChannelStaysWired) {
    const int id = conversation(QStringLiteral("support"));
    const int kept = message(id, 1, "kept");
    signInWired();
    activate({id});
    openLoaded(id);
    // A copy, so that it keeps the old values to compare with while the engine's own state may
    // move on.
    const ChatState before = chat->state();
    // The payloads fail at different depths: bytes that are no JSON, JSON that is no object, event
    // data that is text, a message id that is no number, mentions that are no list, a typing event
    // that names no typer, and a call with nothing but its uuid.
    for (const QByteArray& bad :
         {QByteArray("\xff\xfe{"), QByteArray("not json"), QByteArray("[1,2]"),
          QByteArray(R"({"event":"typing","eventData":"text"})"),
          QByteArray(R"({"event":"message_edited","eventData":{"messageId":"x","editedBy":"agent"}})"),
          QByteArray(
              R"({"event":"message_edited","eventData":{"messageId":1,"editedBy":"agent","mentions":5}})"),
          QByteArray(R"({"event":"typing","eventData":{"conversationId":1,"isTyping":true}})"),
          QByteArray(R"({"event":"incoming_call","eventData":{"uuid":"u"}})")}) {
        SCOPED_TRACE(bad.toStdString());
        publishAndSettle(id, bad);
        EXPECT_EQ(chat->state(), before);
    }
    // The incomplete call must not have been passed on to the call engine, which the comparison of
    // the chat state could not show.
    EXPECT_TRUE(voip->incoming.empty());
    // A sound edit after all the broken payloads proves that the subscription still delivers and
    // that the engine still applies what it gets.
    link().agentEdits(kept, QStringLiteral("still applied"));
    ASSERT_TRUE(waitUntil([&] { return shown(kept)->content == "still applied"; }));
}

// Walks through three arrivals in a row: in the open conversation with focus, in another one
// without focus, and in a muted one. The number of toasts carries over from scene to scene, so
// their order matters.
TEST_F(ChatEventsTest, AnotherParticipantsMessageArrivesIsReadAndNotifiedWhenUnfocused) {
    const int open = conversation(QStringLiteral("support"));
    const int other = conversation(QStringLiteral("billing"));
    const int muted = conversation(QStringLiteral("muted"));
    message(open, 1, "old");
    // Set in the store before signing in, so that the first load of the list already brings the
    // mute.
    store().conversation(muted)->mutedBy[accountId] = true;
    signInWired();
    activate({open, other, muted});
    openLoaded(open);
    chat->isChatScreenActive = true;

    SCOPED_TRACE("in the open conversation, the window focused: read before the refresh, no toast");
    focused = true;
    // Opening the conversation sent a read mark and summary requests of its own, which would spoil
    // the order checked below.
    server.clearRequests();
    const int arrived = link().postAgentMessage(open, kAgent, QStringLiteral("hello there")).id;
    // No toast is expected here, so there is none to wait for. The log line of the focus check
    // serves as the sign that the message was handled that far.
    ASSERT_TRUE(
        waitUntil([&] { return anyLogContains("[Notif] message_sent desktop check \u2013 focused=true"); }));
    ASSERT_NE(shown(arrived), nullptr);
    EXPECT_EQ(chat->state().newMessage->id, JsonValue{Json(arrived)});
    // Keeps just the read mark and the summary request, in order of arrival. The mark must come
    // first, because a summary fetched before it could still count the new message as unread.
    std::vector<QString> order;
    for (const auto& request : server.requests()) {
        if (request.path == QLatin1String("/markMessagesAsRead") ||
            request.path == QLatin1String("/getChatInfo")) {
            order.push_back(request.path);
        }
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.front(), QStringLiteral("/markMessagesAsRead"));
    EXPECT_TRUE(notificationServer->notifications().empty());

    SCOPED_TRACE("in another conversation, unfocused: the thread stays, a toast, and its click opens it");
    focused = false;
    // A copy of the open thread, to show that a message for another conversation leaves it as it
    // was.
    const auto thread = chat->state().selectedConversationMessages;
    const int elsewhere = link().postAgentMessage(other, kAgent, QStringLiteral("about your bill")).id;
    ASSERT_TRUE(waitUntil([&] { return notificationServer->notifications().size() == 1; }));
    EXPECT_EQ(chat->state().selectedConversationMessages, thread);
    EXPECT_EQ(chat->state().newMessage->id, JsonValue{Json(elsewhere)});
    EXPECT_EQ(notificationServer->notifications()[0].summary, QStringLiteral("agent 900"));
    EXPECT_EQ(notificationServer->notifications()[0].body, QStringLiteral("about your bill"));
    // The log gives the title in clear but only the length of the body: "about your bill" has 15
    // characters.
    EXPECT_TRUE(
        anyLogContains("[Notif] Posting chat notification \u2013 title=\"agent 900\" body=<15 chars>"));
    notificationServer->click(notificationServer->notifications()[0].id);
    ASSERT_TRUE(waitUntil([&] {
        return chat->state().selectedConversation && chat->state().selectedConversation->id == other;
    }));

    SCOPED_TRACE("muted, or the focus query failing: a muted conversation raises none");
    // Makes the focus query throw. The failure must be logged and must not stop the handling of
    // the message.
    focusFails = true;
    link().postAgentMessage(muted, kAgent, QStringLiteral("quiet"));
    ASSERT_TRUE(waitUntil([&] { return anyLogContains("[Notif] isWindowFocused() threw: "); }));
    ASSERT_TRUE(waitUntil([&] { return anyLogContains("conversationId=" + std::to_string(muted)); }));
    // Still the one toast of the scene before, since the muted conversation added none.
    EXPECT_EQ(notificationServer->notifications().size(), 1u);
}

// Covers two messages that must not count as new: one for a conversation that is not listed, and
// the echo of what the client sends from here.
TEST_F(ChatEventsTest, TheClientsOwnEchoAndUnknownConversationsRaiseNothing) {
    const int id = conversation(QStringLiteral("support"));
    signInWired();
    activate({id});
    openLoaded(id);
    // Published on the channel of a known conversation but with another conversation's id in its
    // data. The id in the data decides, as the logged 424242 shows.
    publishAndSettle(id, event("message_sent", {{"id", 5000},
                                                {"conversationId", 424242},
                                                {"content", "x"},
                                                {"createdAt", "2020-01-02T10:00:00.000Z"},
                                                {"messageType", "text"}}));
    EXPECT_TRUE(anyLogContains("Received message for unknown conversation: 424242"));
    run(chat->sendChatMessage("mine", id));
    // An integer id at the end of the thread shows that the echo has come back and has replaced
    // the local entry.
    ASSERT_TRUE(waitUntil([&] {
        const auto& thread = chat->state().selectedConversationMessages;
        return !thread.empty() && thread.back().id.json().is_number_integer();
    }));
    // Lets work that is still queued run first, since a late toast would otherwise slip past the
    // checks that nothing was raised.
    ManualClock::drain();
    EXPECT_FALSE(chat->state().newMessage.has_value());
    EXPECT_TRUE(notificationServer->notifications().empty());
}

// Passes an incoming call through to the call engine, then sends two kinds of end event in chosen
// call phases and looks at what the call engine was asked to do.
TEST_F(ChatEventsTest, CallEventsReachTheCallEngineWithoutTheirSecretsInTheLog) {
    const int id = conversation(QStringLiteral("support"));
    signInWired();
    activate({id});
    Json record{{"state", "ringing"},        {"uuid", "call-1"},
                {"caller_name", "Agent Bo"}, {"conversationId", std::to_string(id)},
                {"callPin", "pin-93731"},    {"token", "gw-token-5512"}};
    link().callEvent(id, QStringLiteral("incoming_call"), record);
    ASSERT_TRUE(waitUntil([&] { return voip->incoming.size() == 1; }));
    EXPECT_EQ(voip->incoming[0].eventData.uuid, "call-1");
    EXPECT_EQ(voip->incoming[0].eventData.callPin, "pin-93731");
    EXPECT_TRUE(callCubit->state().showCallScreen);
    // The pin has just been found in the data handed to the call engine, so its absence here
    // concerns the log alone.
    EXPECT_FALSE(anyLogContains("pin-93731"));
    EXPECT_FALSE(anyLogContains("gw-token-5512"));

    // Built from the record published above, so that the phases below hold the same uuid,
    // "call-1", that the end events name.
    const calls::AppCallData call = calls::AppCallData::fromJson(record);
    struct Case {
        const char* name;
        calls::VoipCallState phase;
        const char* event;
        std::optional<bool> endedAsLocal;  // none: nothing added
    };
    // The same end_duplicate event ends a ringing call but leaves a connected one alone, whereas
    // call_ended does end a connected call.
    const std::vector<Case> cases = {
        {"end_duplicate while ringing ends locally", calls::phase::Ringing{call}, "end_duplicate", true},
        {"end_duplicate while connected changes nothing", calls::phase::InCall{call}, "end_duplicate",
         std::nullopt},
        {"call_ended while connected", calls::phase::InCall{call}, "call_ended", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a size of 1 counts the ending of this case alone.
        voip->ended.clear();
        voip->enter(c.phase);
        publishAndSettle(id, event(c.event, {{"conversationId", id}, {"uuid", "call-1"}}));
        if (!c.endedAsLocal) {
            EXPECT_TRUE(voip->ended.empty());
            continue;
        }
        ASSERT_EQ(voip->ended.size(), 1u);
        EXPECT_EQ(voip->ended[0].skipSharedTeardown, *c.endedAsLocal);
        // The end was announced by an event, and the call engine is not asked to end the call on
        // the backend as well.
        EXPECT_FALSE(voip->ended[0].endOnBackend);
    }
}

// Forces an interleaving: the message arrives, its summary request is held, the list is replaced
// without the conversation, and the request then fails. The toast must still appear, with its
// title and body.
TEST_F(ChatEventsTest, AConversationThatLeftTheListMeanwhileStillGetsItsToast) {
    // One more than a page of 30, so the last conversation is not part of a first-page load.
    const std::vector<int> ids = conversations(31);
    const int far = ids.back();  // on the second page
    signInWired();
    activate({ids.front()});
    run(chat->loadMoreConversations());
    // The message must not be announced before the channel is subscribed, or nobody would receive
    // it.
    ASSERT_TRUE(waitUntil([&] { return subscribed(far); }));
    focused = false;

    // The entry's refresh is on its way when a first-page load leaves the conversation out, and then fails.
    ScriptedFailure failing;
    failing.hold = true;
    failing.reply = ApiReply::message(500, QStringLiteral("chat store down"));
    server.script(QStringLiteral("/getChatInfo"), failing);
    link().postAgentMessage(far, kAgent, QStringLiteral("still here"));
    // Makes sure that the request is really under way before the list is reloaded; the other order
    // would test a different case.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatInfo")) == 1; }));
    run(chat->loadConversations(false));
    ASSERT_FALSE(chat->state().conversations.contains(far));
    // The held request now gets its 500, so neither the list nor the refresh can supply the entry
    // any more.
    server.releaseHeld(QStringLiteral("/getChatInfo"));
    ASSERT_TRUE(waitUntil([&] { return notificationServer->notifications().size() == 1; }));
    EXPECT_EQ(notificationServer->notifications()[0].summary, QStringLiteral("agent 900"));
    EXPECT_EQ(notificationServer->notifications()[0].body, QStringLiteral("still here"));
}

// Separates two kinds of own message: one stored elsewhere, which has no local entry and must be
// added, and one sent from here, which already has an entry and must not appear twice.
TEST_F(ChatEventsTest, AMessageTheClientSentFromAnotherDeviceJoinsTheThreadWithoutAToast) {
    const int id = conversation(QStringLiteral("support"));
    message(id, 1, "earlier");
    signInWired();
    activate({id});
    openLoaded(id);
    // Without focus a toast would be due for somebody else's message, so the missing one is due to
    // the sender.
    focused = false;
    const auto newMessage = chat->state().newMessage;
    const QString now = store().nowText();
    const auto& stored = store().addMessage(id, Json{{"content", "from my phone"},
                                                     {"createdAt", now.toStdString()},
                                                     {"senderClientId", accountId},
                                                     {"messageType", "text"}});
    link().announceSend(stored, QStringLiteral("1700000000000"));
    const JsonValue storedId{Json(stored.id)};
    // Waits for both places, since the thread and the list entry need not be updated in the same
    // step.
    ASSERT_TRUE(waitUntil([&] {
        const GetChatItem* listed = chat->state().conversations.find(id);
        return shown(stored.id) != nullptr && listed && listed->lastMessage &&
               listed->lastMessage->id == storedId;
    }));
    EXPECT_EQ(chat->state().selectedConversationMessages.back().content, "from my phone");
    EXPECT_EQ(chat->state().newMessage, newMessage);
    ManualClock::drain();
    EXPECT_TRUE(notificationServer->notifications().empty());

    // This device's own send is still replaced in place.
    link().sendEcho = tandrell::testkit::RealtimeLink::SendEcho::held;
    run(chat->sendChatMessage("from here", id));
    // Measured while the echo is held back, so it already includes the local entry. The same size
    // after the release means that the entry was replaced and no second one added.
    const std::size_t size = chat->state().selectedConversationMessages.size();
    link().releaseHeldEchoes();
    ASSERT_TRUE(waitUntil(
        [&] { return chat->state().selectedConversationMessages.back().id.json().is_number_integer(); }));
    EXPECT_EQ(chat->state().selectedConversationMessages.size(), size);
}

// Publishes a message and an edit full of recognisable words, then searches the captured log for
// them and for the harmless fields that should remain.
TEST_F(ChatEventsTest, EventLinesShowNoWordsNamesOrAddressesOnlyTheirLengths) {
    const int id = conversation(QStringLiteral("support"));
    const int first = message(id, 1, "first");
    signInWired();
    activate({id});
    openLoaded(id);
    // The log line for a posted toast shows its title in clear, and a title can be a name, which
    // would disturb the search below.
    focused = true;  // no toast
    // Drops what signing in and opening the conversation logged, so that the search covers the two
    // publications alone.
    lines.clear();
    publishAndSettle(id, event("message_sent",
                               {{"id", 7001},
                                {"messageId", 7001},
                                {"conversationId", id},
                                {"content", "zebra card ends"},
                                {"caption", "scan of my passport"},
                                {"createdAt", "2020-01-02T10:05:00.000Z"},
                                {"senderAgentId", kAgent},
                                {"senderUserName", "Agent Bo"},
                                {"replyToMessageContent", "first words"},
                                {"messageType", "media"},
                                {"media", Json::array({{{"name", "passport.pdf"},
                                                        {"fileUrl", "https://files.example/p/passport.pdf"},
                                                        {"url", "https://files.example/p/passport.pdf"},
                                                        {"mimeType", "application/pdf"}}})}}));
    publishAndSettle(id, event("message_edited", {{"messageId", first},
                                                  {"conversationId", id},
                                                  {"content", "edited: okapi pin"},
                                                  {"editedBy", "agent"}}));
    // The words come from different fields: content, caption, file name and address, the quoted
    // reply, the edited text and the sender's name.
    for (const char* secret : {"zebra", "passport", "files.example", "first words", "okapi", "Agent Bo"}) {
        EXPECT_FALSE(anyLogContains(secret)) << secret;
    }
    EXPECT_TRUE(anyLogContains("Received event: message_sent on channel: chat:" + std::to_string(id) + " "));
    // The content "zebra card ends" has 15 characters, and that length is all the line tells of
    // it.
    EXPECT_TRUE(anyLogContains("content: <15 chars>"));
    EXPECT_TRUE(anyLogContains("messageId: 7001"));
    EXPECT_TRUE(anyLogContains("mimeType: application/pdf"));
}

}  // namespace
}  // namespace tandrell::chat::testkit
