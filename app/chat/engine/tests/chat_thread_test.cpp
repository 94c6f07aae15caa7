// The open thread: paging from the newest end, merging, and changes of single messages.
#include "chat_fixture.h"

namespace tandrell::chat::testkit {
namespace {

using core::models::JsonValue;

// Opens a conversation without loading its thread: each test asks for the pages itself and can
// hold, fail or overlap them. No subscription is made here either, so a message stored later stays
// unknown to the client until a page brings it or a test activates the conversations.
class ChatThreadTest : public ChatFixture {
protected:
    // A conversation with `count` messages one minute apart, opened.
    int openWith(int count) {
        const int id = conversation(QStringLiteral("Help"));
        for (int minute = 0; minute < count; ++minute) {
            ids.push_back(message(id, minute, "m" + std::to_string(minute)));
        }
        signIn();
        open(id);
        return id;
    }
    // Lists the offsets in the order of the requests. Failed requests count as well, which is how
    // the tests see that a page was asked again.
    std::vector<std::int64_t> offsetsAsked() {
        std::vector<std::int64_t> offsets;
        for (const auto& request : sent("/getChatMessages")) {
            offsets.push_back(request.json->at("offset").get<std::int64_t>());
        }
        return offsets;
    }
    const SharedList<GetChatMessagesItem>& thread() { return chat->state().selectedConversationMessages; }
    // Messages with the same time pass in either order; only a step back in time fails.
    static bool inTimeOrder(const SharedList<GetChatMessagesItem>& messages) {
        return std::is_sorted(messages.begin(), messages.end(), [](const auto& a, const auto& b) {
            return a.createdAt.microsecondsSinceEpoch() < b.createdAt.microsecondsSinceEpoch();
        });
    }
    // Compares with a numeric id, so an optimistic message with a text id is never taken for a
    // stored one.
    bool holds(int messageId) {
        return std::any_of(thread().begin(), thread().end(),
                           [&](const GetChatMessagesItem& m) { return m.id == JsonValue(Json(messageId)); });
    }

    std::vector<int> ids;  // the messages made by openWith, oldest first
};

// A conversation exists but none is selected. The call must return without a request and without
// touching the state, so not even a loading flag may be left behind.
TEST_F(ChatThreadTest, WithoutAnOpenConversationNothingIsAsked) {
    conversation(QStringLiteral("Help"));
    signIn();
    const ChatState before = chat->state();
    run(chat->loadMessages());
    EXPECT_EQ(count("/getChatMessages"), 0u);
    EXPECT_EQ(chat->state(), before);
}

TEST_F(ChatThreadTest, PagesComeFromTheNewestEndUntilAnEmptyOneEndsThePaging) {
    openWith(35);
    // The newest page shows the loading flag until it is merged.
    hold("/getChatMessages");
    auto first = chat->loadMessages();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatMessages")) == 1; }));
    EXPECT_TRUE(chat->state().loadingMessages);
    // Started while the first request is still held. One recorded request after both have finished
    // shows that the second call joined the first instead of going on to offset 30.
    auto second = chat->loadMessages();  // waits for the newest page instead of asking again
    server.releaseHeld(QStringLiteral("/getChatMessages"));
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(count("/getChatMessages"), 1u);

    // The values expected after each step: size of the whole thread, size of the last page, and
    // offset of that page. The first step checks the load already done above, later ones load once
    // more before checking.
    struct Step {
        std::size_t thread;
        std::size_t previous;
        std::int64_t offset;
    };
    const Step steps[] = {
        {30, 30, 0},  // the newest page
        {35, 5, 30},  // a short page does not end the paging
        {35, 0, 60},  // an empty one does
        {35, 0, 60},  // and nothing more is asked
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            run(chat->loadMessages());
        }
        EXPECT_EQ(thread().size(), steps[i].thread);
        EXPECT_EQ(chat->state().previousFetchMessages.size(), steps[i].previous);
        EXPECT_EQ(chat->state().messageOffset, steps[i].offset);
        EXPECT_FALSE(chat->state().loadingMessages);
        EXPECT_TRUE(inTimeOrder(thread()));
    }
    // Four steps but three requests: 35 messages fill 30 places at offset 0 and 5 at offset 30,
    // then offset 60 is empty and the last call sends nothing.
    EXPECT_EQ(offsetsAsked(), (std::vector<std::int64_t>{0, 30, 60}));
    EXPECT_EQ(thread().front().id, JsonValue(Json(ids.front())));
    EXPECT_EQ(chat->state().uiConversationMessages().front().id, JsonValue(Json(ids.back())));

    // Opening it again starts at the newest page, keeping the thread.
    chat->selectConversation(*chat->state().selectedConversation);
    // Selecting again puts the paging back to offset 0. The 30 messages of that page are all in
    // the thread already, so merging leaves it at 35.
    run(chat->loadMessages());
    EXPECT_EQ(offsetsAsked().back(), 0);
    EXPECT_EQ(thread().size(), 35u);
}

// An empty page ends the paging only further back. At offset 0 it leaves the next call to ask
// there again, so a first message stored later can still be found.
TEST_F(ChatThreadTest, AConversationWithoutMessagesAsksTheNewestPageEachTime) {
    openWith(0);
    run(chat->loadMessages());
    run(chat->loadMessages());
    EXPECT_EQ(offsetsAsked(), (std::vector<std::int64_t>{0, 0}));
    EXPECT_TRUE(thread().empty());
}

// The server error reaches the caller while the 401 is absorbed and the call returns normally. In
// both cases the loading flag must be cleared, or the next load would have nothing to wait for.
TEST_F(ChatThreadTest, FailedPagesClearTheFlagAndAreAskedAgainAtTheirOffset) {
    openWith(35);
    fail("/getChatMessages", ApiReply::message(500, QStringLiteral("down")));
    EXPECT_TRUE(failureOf(chat->loadMessages()));
    EXPECT_FALSE(chat->state().loadingMessages);
    fail("/getChatMessages", ApiReply::message(401, QStringLiteral("Token not found")));
    run(chat->loadMessages());  // absorbed by the guard
    EXPECT_FALSE(chat->state().loadingMessages);
    EXPECT_TRUE(thread().empty());
    run(chat->loadMessages());
    ASSERT_EQ(thread().size(), 30u);

    fail("/getChatMessages", ApiReply::message(500, QStringLiteral("down")));
    EXPECT_TRUE(failureOf(chat->loadMessages()));
    // The failed page was asked at offset 30, but the state still describes the last good one:
    // offset 0 with 30 messages. The next call derives its offset from that and so asks at 30
    // again.
    EXPECT_EQ(chat->state().messageOffset, 0);
    EXPECT_EQ(chat->state().previousFetchMessages.size(), 30u);
    run(chat->loadMessages());
    EXPECT_EQ(offsetsAsked(), (std::vector<std::int64_t>{0, 0, 0, 30, 30}));
    EXPECT_EQ(thread().size(), 35u);
}

TEST_F(ChatThreadTest, AnOverlappingPageAddsOnlyTheMessagesNotYetShown) {
    const int id = openWith(35);
    run(chat->loadMessages());
    // Three newer messages move the server's offsets: the next page repeats three shown ones.
    for (int minute = 40; minute < 43; ++minute) {
        message(id, minute);
    }
    // The server now has 38 messages, so offset 30 leaves the 8 oldest, minutes 0 to 7. The thread
    // already shows minutes 5 to 34, so only 0 to 4 are new and it grows from 30 to 35. The three
    // newest are not in it, as no page brought them.
    run(chat->loadMessages());
    EXPECT_EQ(chat->state().previousFetchMessages.size(), 8u);
    EXPECT_EQ(thread().size(), 35u);
    EXPECT_TRUE(inTimeOrder(thread()));
    for (int messageId : ids) {
        EXPECT_TRUE(holds(messageId)) << messageId;
    }
}

TEST_F(ChatThreadTest, AMessageThatArrivesWhileAPageIsOnItsWayStays) {
    const int id = openWith(35);
    run(chat->activateConversations());
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
    run(chat->loadMessages());
    // Set after the newest page has loaded, so that only the request for the older page is held
    // back.
    hold("/getChatMessages");
    auto older = chat->loadMessages();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatMessages")) == 1; }));

    // Meanwhile the connection drops and comes back; the catch-up brings the agent's new message.
    realtime().closeAll(3000, QStringLiteral("restart"));
    const int arrived = link().postAgentMessage(id, kAgent, QStringLiteral("new")).id;
    ASSERT_TRUE(waitUntil([&] { return holds(arrived); }));
    // Released only once the new message is in the thread. The page must be merged into the thread
    // as it is now: merging into the one from when the request was sent would lose the message.
    // The result is 35 stored messages plus 1.
    server.releaseHeld(QStringLiteral("/getChatMessages"));
    run(std::move(older));
    EXPECT_TRUE(holds(arrived));
    EXPECT_EQ(thread().size(), 36u);
    EXPECT_TRUE(inTimeOrder(thread()));
    EXPECT_EQ(chat->state().messageOffset, 30);
}

TEST_F(ChatThreadTest, APageForAConversationNoLongerOpenIsDropped) {
    openWith(3);
    const int other = conversation(QStringLiteral("Other"));
    // The second conversation was created after signing in, so the list is loaded again; otherwise
    // the lookup by its id below would find nothing.
    run(chat->loadConversations(false));
    hold("/getChatMessages");
    auto loading = chat->loadMessages();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatMessages")) == 1; }));
    // The switch happens while the page is still on its way. When the answer comes, it belongs to
    // a conversation that is no longer open and may change neither the thread nor the record of
    // the last page.
    chat->selectConversation(chat->state().conversations.at(other));
    server.releaseHeld(QStringLiteral("/getChatMessages"));
    run(std::move(loading));
    EXPECT_EQ(chat->state().selectedConversation->id, other);
    EXPECT_TRUE(thread().empty());
    EXPECT_TRUE(chat->state().previousFetchMessages.empty());
}

TEST_F(ChatThreadTest, AddMessageKeepsTimeOrderAndEachIdOnce) {
    const auto at = [](std::int64_t id, const char* time) {
        GetChatMessagesItem message;
        message.id = JsonValue(Json(id));
        message.createdAt = *core::DateTime::parseIso8601(time);
        return message;
    };
    const std::vector<GetChatMessagesItem> list = {at(1, "2020-01-01T10:00:00Z"),
                                                   at(2, "2020-01-01T12:00:00Z")};
    const auto idsOf = [](const SharedList<GetChatMessagesItem>& messages) {
        std::vector<Json> out;
        for (const auto& m : messages) {
            out.push_back(m.id.json());
        }
        return out;
    };
    // The id decides before the time does: a message with a known id leaves the list unchanged,
    // even when its time would place it elsewhere.
    EXPECT_EQ(ChatCubit::addMessage(list, at(2, "2020-01-01T09:00:00Z")), list);
    // 11:00 falls between 10:00 and 12:00, giving 1, 3, 2. With an equal time, as for message 4
    // next, the newcomer goes behind the one already there.
    EXPECT_EQ(idsOf(ChatCubit::addMessage(list, at(3, "2020-01-01T11:00:00Z"))),
              (std::vector<Json>{1, 3, 2}));
    EXPECT_EQ(idsOf(ChatCubit::addMessage(list, at(4, "2020-01-01T12:00:00Z"))),
              (std::vector<Json>{1, 2, 4}));
    GetChatMessagesItem temporary = at(2, "2020-01-01T13:00:00Z");
    temporary.id = JsonValue(Json("2"));  // a text id never equals a server id
    EXPECT_EQ(ChatCubit::addMessage(list, temporary).size(), 3u);
}

TEST_F(ChatThreadTest, ChangingOneMessageByIdLeavesTheOthersAndItsPlace) {
    const int id = conversation(QStringLiteral("Help"));
    const Json media = Json::array({Json{{"name", "a.pdf"},
                                         {"type", "document"},
                                         {"fileUrl", "/f/a"},
                                         {"mimeType", "application/pdf"},
                                         {"uploadName", "a"}}});
    // Caption, mentions and an attachment are all set, so that editing the text can be seen to
    // leave each of them alone.
    const int withMedia =
        store()
            .addMessage(id, Json{{"content", "file"},
                                 {"createdAt", "2020-01-01T10:00:00.000Z"},
                                 {"messageType", "media"},
                                 {"caption", "cap"},
                                 {"mentions", Json::array({Json{{"start", 0},
                                                                {"length", 1},
                                                                {"agentIds", Json::array({900})},
                                                                {"userType", "agent"},
                                                                {"clientIds", Json::array()}}})},
                                 {"media", media}})
            .id;
    const int plain = message(id, 30, "plain");
    signIn();
    open(id);
    run(chat->loadMessages());
    ASSERT_EQ(thread().size(), 2u);
    const ChatState loaded = chat->state();
    const JsonValue mediaId{Json(withMedia)};
    const JsonValue plainId{Json(plain)};

    // The arguments after the id are caption, text and removal. Even a removal changes nothing
    // when no message has the id.
    chat->updateMessage(JsonValue(Json(424242)), std::nullopt, std::nullopt, true);
    EXPECT_EQ(chat->state(), loaded);

    // Changing the text also marks the message as edited and sets the time of the edit; arguments
    // passed as nullopt keep their old values.
    chat->updateMessage(mediaId, std::nullopt, std::string("edited"));
    const GetChatMessagesItem& edited = thread().front();
    EXPECT_EQ(edited.content, "edited");
    EXPECT_EQ(edited.caption, "cap");
    EXPECT_EQ(edited.mentions, loaded.selectedConversationMessages.front().mentions);
    EXPECT_TRUE(edited.isEdited);
    ASSERT_TRUE(edited.editedAt);
    EXPECT_LE(edited.editedAt->microsecondsSinceEpoch(), core::DateTime::now().microsecondsSinceEpoch());
    EXPECT_EQ(thread().back(), loaded.selectedConversationMessages.back());

    // Receives the old attachment and returns a changed copy, so fields it does not mention are
    // carried over.
    const auto downloading = [](const ChatCubit::Media& old) {
        ChatCubit::Media next = old;
        next.isLoadingDownloadedFilePath = true;
        return next;
    };
    // The message has a single attachment, so -1 and 1 are the nearest indexes outside the list on
    // either side.
    for (int index : {-1, 1}) {
        const ChatState before = chat->state();
        chat->updateMessageMedia(index, downloading, mediaId);
        EXPECT_EQ(chat->state(), before) << index;
    }
    chat->updateMessageMedia(0, downloading, plainId);  // no attachments at all
    EXPECT_EQ(thread().back(), loaded.selectedConversationMessages.back());
    chat->updateMessageMedia(0, downloading, mediaId);
    ASSERT_TRUE(thread().front().media);
    EXPECT_TRUE((*thread().front().media)[0].isLoadingDownloadedFilePath);
    EXPECT_EQ(thread().front().content, "edited");

    chat->updateMessage(plainId, std::string("new caption"));
    EXPECT_EQ(thread().back().caption, "new caption");
    EXPECT_EQ(thread().back().content, "plain");
    // Removal is the one change here that shortens the thread; the other message stays and becomes
    // both its first and last entry.
    chat->updateMessage(plainId, std::nullopt, std::nullopt, true);
    ASSERT_EQ(thread().size(), 1u);
    EXPECT_EQ(thread().front().id, mediaId);
    // The list's last message is not the thread's to change.
    EXPECT_EQ(chat->state().conversations, loaded.conversations);
}

}  // namespace
}  // namespace tandrell::chat::testkit
