// The conversation list: pages, one refreshed entry, opening a conversation, mute and pin.
#include "chat_fixture.h"

namespace tandrell::chat::testkit {
namespace {

// Works on the list as the engine publishes it, with helpers that read its order, the requests
// behind it and the number of states a step causes.
class ChatListTest : public ChatFixture {
protected:
    // Gives the ids in the order in which the list iterates, so that tests can check places as
    // well as membership.
    std::vector<std::int64_t> listedIds() {
        std::vector<std::int64_t> ids;
        for (const auto& [id, conversation] : chat->state().conversations) {
            ids.push_back(id);
        }
        return ids;
    }
    std::int64_t offsetOf(const RecordedRequest& request) {
        return request.json->at("offset").get<std::int64_t>();
    }
    // The server's JSON of the client's conversations, as a page answer would carry them.
    std::vector<Json> serverJson() {
        // Sends a page request of its own, so it has to run before an answer is scripted for that
        // path; otherwise it would use up the script meant for the engine.
        std::vector<Json> out;
        for (const auto& conversation : run(repository.getChats(0))) {
            out.push_back(conversation.toJson());
        }
        return out;
    }
    // Runs `step` and counts the states it published, all of them delivered.
    int publishedBy(const std::function<void()>& step) {
        // The listener is in place before the step runs. States may still be queued when the step
        // returns, so the event loop runs once before the count is read.
        int published = 0;
        auto counting = chat->listen([&](const ChatState&) { ++published; });
        step();
        QCoreApplication::processEvents();
        return published;
    }
};

// Checks the boundary of the page size of 30. Whether more is to come is judged by the page being
// full: exactly 30 conversations still report more although none are left, and 29 do not.
TEST_F(ChatListTest, AFullFirstPageLeavesMoreToCome) {
    signIn();
    struct Case {
        int total;
        bool hasMore;
        std::size_t listed;
    };
    // The account's conversations grow from case to case.
    const Case cases[] = {{0, false, 0}, {29, false, 29}, {30, true, 30}, {31, true, 30}};
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        // Adds just the difference to the case before: 29, then 1, then 1.
        for (; made < c.total; ++made) {
            conversation(QStringLiteral("c%1").arg(made));
        }
        const Conversations page = run(chat->loadConversations(false));
        EXPECT_EQ(page.size(), c.listed);
        EXPECT_EQ(chat->state().conversations.size(), c.listed);
        EXPECT_EQ(chat->state().hasMoreConversations, c.hasMore);
        EXPECT_EQ(chat->state().conversationOffset, 0);
    }
}

// Pages through 60 conversations, which fill two pages exactly, so that a third, empty page is
// needed to find the end.
TEST_F(ChatListTest, FurtherPagesGrowTheListUntilAnEmptyOneAndTheFirstPageStartsOver) {
    const std::vector<int> ids = conversations(60);
    signIn();
    run(chat->activateConversations());
    run(chat->loadMoreConversations());
    run(chat->loadMoreConversations());
    auto pages = sent("/getChats");
    // The requests are the first page at offset 0, the second at 30 and an empty one at 60.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(offsetOf(pages[1]), 30);
    EXPECT_EQ(offsetOf(pages[2]), 60);
    EXPECT_EQ(chat->state().conversations.size(), 60u);
    EXPECT_EQ(chat->state().conversationOffset, 30);  // the empty page moves nothing
    EXPECT_FALSE(chat->state().hasMoreConversations);
    EXPECT_FALSE(chat->state().isLoadingMoreConversations);
    EXPECT_EQ(listedIds().back(), ids.back());
    // The second page was activated: its channels are subscribed.
    ASSERT_TRUE(waitUntil([&] { return subscribed(ids[59]) && subscribed(ids[30]); }));

    run(chat->loadMoreConversations());
    EXPECT_EQ(count("/getChats"), 3u);  // nothing more to load

    // The list shrinks from 60 back to 30, so a first-page load replaces the list and does not
    // merge into it, and further pages can be loaded again.
    run(chat->loadConversations(true));
    EXPECT_EQ(chat->state().conversations.size(), 30u);
    EXPECT_EQ(chat->state().conversationOffset, 0);
    EXPECT_TRUE(chat->state().hasMoreConversations);
    EXPECT_FALSE(chat->state().isConversationsLoading);
}

// Feeds the engine pages with repeated ids, first within one page and then across two. In both
// cases the entry keeps its first place and takes the value that came last.
TEST_F(ChatListTest, ARepeatedIdKeepsOnePlaceAndTakesTheLaterValue) {
    const std::vector<int> ids = conversations(2);
    signIn();
    const std::vector<Json> listed = serverJson();
    // A copy with the same id as the first item, sent as the third: three items arrive but two
    // entries are listed, the first of them renamed.
    Json renamed = listed[0];
    renamed["name"] = "renamed";
    fail("/getChats", ApiReply::data(Json::array({listed[0], listed[1], renamed})));
    run(chat->loadConversations(false));
    EXPECT_EQ(listedIds(), (std::vector<std::int64_t>{ids[0], ids[1]}));
    EXPECT_EQ(chat->state().conversations.at(ids[0]).name, "renamed");

    // A further page: a known id is replaced in its place, a new one goes last.
    Json full = Json::array();
    // Thirty invented ids, 1000 to 1029, make the page count as full. With a shorter page the
    // engine would see nothing more to load and would not ask for the next one.
    for (int i = 0; i < 30; ++i) {
        Json item = listed[0];
        item["id"] = 1000 + i;
        full.push_back(item);
    }
    // Id 1003, at place 3 of the page.
    Json replaced = full[3];
    replaced["name"] = "replaced";
    Json added = listed[0];
    added["id"] = 2000;
    fail("/getChats", ApiReply::data(full));
    run(chat->loadConversations(false));
    fail("/getChats", ApiReply::data(Json::array({replaced, added})));
    run(chat->loadMoreConversations());
    const auto order = listedIds();
    // The page of two adds one entry, since the other one was known: 30 + 1 = 31.
    ASSERT_EQ(order.size(), 31u);
    EXPECT_EQ(order[3], 1003);
    EXPECT_EQ(order.back(), 2000);
    EXPECT_EQ(chat->state().conversations.at(1003).name, "replaced");
    // The offset moves by a whole page although just two items came, and those two, being fewer
    // than 30, end the paging.
    EXPECT_EQ(chat->state().conversationOffset, 30);
    EXPECT_FALSE(chat->state().hasMoreConversations);
}

// Tries each kind of failure on a reload of a filled list. Refresh failures, a 401 and a 403 are
// logged and give the caller an empty result; a 500 and a lost network reach the caller. The
// account is signed out just for the expired refresh token.
TEST_F(ChatListTest, FirstPageFailuresAreLoggedOrReachTheCaller) {
    conversations(1);
    struct Case {
        const char* name;
        Provoked provoked;
        bool reachesCaller;
        bool signedOut;
        const char* notice;  // none: no notice
        const char* logLine;
    };
    const Case cases[] = {
        {"refresh token expired", Provoked::refreshTokenExpired, false, true, "tr:sessionEnded",
         "loadConversations: refresh token expired: "},
        {"network failure during refresh", Provoked::networkRefresh, false, false, nullptr,
         "loadConversations: network error during refresh (not logging out): "},
        {"unconfirmed 401", Provoked::unauthorized, false, false, nullptr,
         "loadConversations: 401 unauthorized (not logging out): "},
        {"forbidden", Provoked::forbidden, false, false, nullptr,
         "loadConversations: 403 forbidden (not logging out): "},
        {"server error", Provoked::serverError, true, false, nullptr, nullptr},
        {"no network", Provoked::offline, true, false, core::kOfflineUserMessage, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each round, as the first case ends the session.
        signIn();
        run(chat->loadConversations(false));
        ASSERT_EQ(chat->state().conversations.size(), 1u);
        // The sign-in and the good load may have logged lines of their own; clearing them ties
        // what is found below to the failure.
        lines.clear();
        notifier.notices.clear();
        provoke(c.provoked, "/getChats");
        if (c.reachesCaller) {
            EXPECT_TRUE(failureOf(chat->loadConversations(true)));
            EXPECT_EQ(chat->state().conversations.size(), 1u);  // the list as it was
        } else {
            // Empty is what the caller gets, with no error to tell it from an account without
            // conversations; the log line is what records the cause.
            EXPECT_TRUE(run(chat->loadConversations(true)).empty());
        }
        EXPECT_FALSE(chat->state().isConversationsLoading);
        EXPECT_EQ(cubit->state().isLoggedIn, !c.signedOut);
        if (c.logLine) {
            EXPECT_TRUE(logged(c.logLine));
        }
        ASSERT_EQ(notifier.notices.size(), c.notice ? 1u : 0u);
        if (c.notice) {
            EXPECT_EQ(notifier.notices[0].second, QString::fromLatin1(c.notice));
        }
        // The script for the lost network has no limit and would otherwise outlast its case.
        server.clearScripts();
    }
}

// Does the same for a further page, where even a 500 is logged and not passed on. With 31
// conversations the first page is full, so the engine does ask for a second one.
TEST_F(ChatListTest, FurtherPageFailuresNeverReachTheCaller) {
    conversations(31);
    struct Case {
        const char* name;
        Provoked provoked;
        bool flagStays;
        const char* logLine;
    };
    // The expired refresh token comes last because it ends the session, which is checked after the
    // loop.
    const Case cases[] = {
        {"network failure during refresh", Provoked::networkRefresh, false,
         "loadMoreConversations: network error (not logging out): "},
        {"unconfirmed 401", Provoked::unauthorized, false, "loadMoreConversations: 401 (not logging out): "},
        {"server error", Provoked::serverError, false, "loadMoreConversations: unexpected error: "},
        {"refresh token expired", Provoked::refreshTokenExpired, true,
         "loadMoreConversations: refresh token expired: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        run(chat->loadConversations(false));
        lines.clear();
        provoke(c.provoked, "/getChats");
        bool sawFlag = false;
        // The loading flag goes up and may be down again by the time the call returns, so a
        // listener has to catch it in between.
        auto watching =
            chat->listen([&](const ChatState& s) { sawFlag = sawFlag || s.isLoadingMoreConversations; });
        run(chat->loadMoreConversations());
        QCoreApplication::processEvents();
        EXPECT_TRUE(sawFlag);
        EXPECT_TRUE(logged(c.logLine));
        // After an ordinary failure the flag is down and the 30 entries stand. The case that ends
        // the session is exempt from both checks.
        if (!c.flagStays) {
            EXPECT_FALSE(chat->state().isLoadingMoreConversations);
            EXPECT_EQ(chat->state().conversations.size(), 30u);
        }
        server.clearScripts();
    }
    EXPECT_FALSE(cubit->state().isLoggedIn);
}

// Makes the server and the local state disagree before a refresh: the name must follow the server,
// while mute and pin keep their local values.
TEST_F(ChatListTest, RefreshingAnEntryKeepsTheLocalMuteAndPin) {
    const int id = conversation(QStringLiteral("Help"));
    signIn();
    run(chat->loadConversations(false));
    run(chat->toggleMute(id));
    run(chat->togglePin(id));
    ASSERT_TRUE(chat->state().conversations.at(id).isMuted);
    // The server forgets both and renames the conversation.
    store().conversation(id)->mutedBy.clear();
    store().conversation(id)->pinnedBy.clear();
    store().conversation(id)->name = QStringLiteral("Renamed");
    run(chat->updateConversation(id));
    const GetChatItem& entry = chat->state().conversations.at(id);
    EXPECT_TRUE(entry.isMuted);
    EXPECT_TRUE(entry.isPinned);
    EXPECT_EQ(entry.name, "Renamed");

    // An entry that was not listed is added; a failure changes nothing.
    const int other = conversation(QStringLiteral("Other"));
    run(chat->updateConversation(other));
    // An entry that was not listed yet goes to the end.
    EXPECT_EQ(listedIds().back(), other);
    fail("/getChatInfo", ApiReply::message(500, QStringLiteral("down")));
    // A copy taken before the failing refresh, so that the whole state can be compared and not
    // just the entry.
    const ChatState before = chat->state();
    run(chat->updateConversation(id));
    EXPECT_EQ(chat->state(), before);
    EXPECT_TRUE(logged("updateConversation(" + std::to_string(id) + ") failed: "));
}

// Counts the published states to prove that the flip shows before the server answers. One state
// means that the flip stood, two mean that it was shown and then taken back, either by an answer
// with the old value or by a failure.
TEST_F(ChatListTest, MuteAndPinFlipAtOnceAndFollowTheServersAnswer) {
    const int id = conversation(QStringLiteral("Help"));
    signIn();
    run(chat->loadConversations(false));
    struct Case {
        const char* name;
        bool pin;
        std::optional<ApiReply> reply;  // none: the double's own answer, the flipped value
        int published;
        bool endsFlipped;
    };
    const auto answerWith = [](const char* key, bool value) {
        return ApiReply::data(Json{{key, value}});
    };
    // An answer without the flag counts as agreement: the flip stays and no second state follows.
    const Case cases[] = {
        {"mute confirmed", false, std::nullopt, 1, true},
        {"mute answered with the old value", false, answerWith("isMuted", false), 2, false},
        {"mute failed", false, ApiReply::message(500, QStringLiteral("down")), 2, false},
        {"mute answered without the flag", false, ApiReply::data(Json::object()), 1, true},
        {"pin confirmed", true, std::nullopt, 1, true},
        {"pin answered with the old value", true, answerWith("isPinned", false), 2, false},
        {"pin failed", true, ApiReply::message(500, QStringLiteral("down")), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from both flags off.
        store().conversation(id)->mutedBy.clear();
        store().conversation(id)->pinnedBy.clear();
        run(chat->loadConversations(false));
        lines.clear();
        const char* path = c.pin ? "/pinClientConversation" : "/muteClientConversation";
        if (c.reply) {
            fail(path, *c.reply);
        }
        // The reply is scripted before this call and the listener added inside it, so the count
        // covers the toggle alone and not the reload that reset the flags.
        const int published = publishedBy([&] { run(c.pin ? chat->togglePin(id) : chat->toggleMute(id)); });
        EXPECT_EQ(published, c.published);
        const GetChatItem& entry = chat->state().conversations.at(id);
        EXPECT_EQ(c.pin ? entry.isPinned : entry.isMuted, c.endsFlipped);
        if (c.reply && c.reply->status == 500) {
            EXPECT_TRUE(logged(c.pin ? "Failed to toggle pin" : "Failed to toggle mute"));
        }
        server.clearScripts();
    }
    server.clearRequests();
    // An id that is not listed has nothing to flip, so no request goes out.
    run(chat->toggleMute(424242));
    EXPECT_TRUE(server.requests().empty());
}

// Selects the same conversation twice, then another one, then none. The second selection resets
// the paging but keeps the visible thread; the change of conversation empties the thread.
TEST_F(ChatListTest, SelectingTheOpenConversationAgainKeepsItsObjectAndThread) {
    const int id = conversation(QStringLiteral("Help"));
    message(id, 1);
    message(id, 2);
    signIn();
    run(chat->loadConversations(false));
    // A copy, because the list it comes from is loaded again later in the test.
    const GetChatItem first = chat->state().conversations.at(id);
    chat->selectConversation(first);
    run(chat->loadMessages());
    ASSERT_EQ(chat->state().selectedConversationMessages.size(), 2u);
    ASSERT_EQ(chat->state().previousFetchMessages.size(), 2u);

    // The same id with a different name. The selection goes by id, so the object already open
    // stays and the new name is not taken over.
    GetChatItem renamed = first;
    renamed.name = "renamed";
    chat->selectConversation(renamed);
    EXPECT_EQ(chat->state().selectedConversation->name, first.name);
    EXPECT_EQ(chat->state().selectedConversationMessages.size(), 2u);
    // The last fetched page and the offset start over while the two messages stay on display.
    EXPECT_TRUE(chat->state().previousFetchMessages.empty());
    EXPECT_EQ(chat->state().messageOffset, 0);

    const int other = conversation(QStringLiteral("Other"));
    // The new conversation has to be in the list before at() can find it.
    run(chat->loadConversations(false));
    chat->selectConversation(chat->state().conversations.at(other));
    EXPECT_EQ(chat->state().selectedConversation->id, other);
    EXPECT_TRUE(chat->state().selectedConversationMessages.empty());

    chat->clearSelectedConversation();
    EXPECT_FALSE(chat->state().selectedConversation);
    EXPECT_TRUE(chat->state().selectedConversationMessages.empty());
}

// Holds the newest page at the server while the same conversation is selected again. The second
// selection must neither drop the page nor cause another request.
TEST_F(ChatListTest, SelectingTheOpenConversationWhileItsNewestPageLoadsKeepsThatPage) {
    const int id = conversation(QStringLiteral("Help"));
    message(id, 1);
    message(id, 2);
    signIn();
    run(chat->loadConversations(false));
    chat->selectConversation(chat->state().conversations.at(id));
    hold("/getChatMessages");
    auto loading = chat->loadMessages();
    // The request has to be at the server before the second selection; otherwise nothing would be
    // under way to protect.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatMessages")) == 1; }));

    chat->selectConversation(chat->state().conversations.at(id));
    EXPECT_TRUE(chat->state().loadingMessages) << "the page is still on its way";
    auto joining = chat->loadMessages();  // joins the page on its way
    server.releaseHeld(QStringLiteral("/getChatMessages"));
    // Both calls finish from the one released answer.
    run(std::move(loading));
    run(std::move(joining));
    EXPECT_EQ(chat->state().selectedConversationMessages.size(), 2u);
    // The selection alone would clear this, as the test before shows, but here the page lands
    // after it and fills it again.
    EXPECT_EQ(chat->state().previousFetchMessages.size(), 2u);
    EXPECT_FALSE(chat->state().loadingMessages);
    EXPECT_EQ(count("/getChatMessages"), 1u);
}

// Opens conversations by id alone. The first page is loaded each time, and an id it lacks is asked
// for singly; if the server does not know it either, nothing opens and the list gains no entry.
TEST_F(ChatListTest, SelectingByIdOpensFromTheFirstPageOrTheServer) {
    const std::vector<int> ids = conversations(31);
    message(ids.front(), 1);
    message(ids.back(), 1);
    signIn();
    struct Case {
        const char* name;
        std::int64_t id;
        bool opens;
        bool asksForIt;
    };
    const Case cases[] = {
        {"on the first page", ids.front(), true, false},
        {"beyond the first page", ids.back(), true, true},
        {"nowhere", 999999, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nothing open and no recorded requests, so the counts belong to it
        // alone.
        chat->clearSelectedConversation();
        server.clearRequests();
        run(chat->selectConversationById(c.id));
        EXPECT_FALSE(chat->state().loadingSelectedConversation);
        EXPECT_EQ(count("/getChats"), 1u);
        if (c.asksForIt) {
            // At least one and not exactly one, since opening a conversation can bring summary
            // requests of its own.
            EXPECT_GE(count("/getChatInfo"), 1u);
        }
        if (!c.opens) {
            EXPECT_FALSE(chat->state().selectedConversation);
            EXPECT_FALSE(chat->state().conversations.contains(c.id));
            continue;
        }
        ASSERT_TRUE(chat->state().selectedConversation);
        EXPECT_EQ(chat->state().selectedConversation->id, c.id);
        EXPECT_TRUE(chat->state().conversations.contains(c.id));
        // Its thread loads and its channel is subscribed, without anyone waiting for them.
        ASSERT_TRUE(waitUntil([&] { return chat->state().selectedConversationMessages.size() == 1; }));
        ASSERT_TRUE(waitUntil([&] { return subscribed(static_cast<int>(c.id)); }));
    }
    // Unlike an unknown id, a failed first page does reach the caller, and the loading flag must
    // come down all the same.
    fail("/getChats", ApiReply::message(500, QStringLiteral("down")));
    EXPECT_TRUE(failureOf(chat->selectConversationById(ids.front())));
    EXPECT_FALSE(chat->state().loadingSelectedConversation);
}

// Needs no engine, since the name is worked out by a static function from the item alone.
TEST(ChatNameTest, GroupsByNameOthersByTheirAgents) {
    const auto agent = [](const char* name) {
        return core::models::GetChatParticipantInfo{{}, 1, name, std::nullopt};
    };
    GetChatItem group;
    group.isGroup = true;
    group.name = "Team";
    // The group has an agent as well, which shows that its own name takes precedence.
    group.userParticipantsInfo = {agent("A")};
    GetChatItem twoAgents;
    twoAgents.name = "ignored";
    // Deliberately not in alphabetical order: "Bea, Al" shows that the agents are joined in the
    // order given.
    twoAgents.userParticipantsInfo = {agent("Bea"), agent("Al")};
    GetChatItem noAgents;
    noAgents.name = "ignored";
    EXPECT_EQ(ChatCubit::getChatName(std::nullopt), "");
    EXPECT_EQ(ChatCubit::getChatName(group), "Team");
    EXPECT_EQ(ChatCubit::getChatName(twoAgents), "Bea, Al");
    // Without agents the result is empty; a conversation that is no group does not fall back to
    // its own name.
    EXPECT_EQ(ChatCubit::getChatName(noAgents), "");
}

}  // namespace
}  // namespace tandrell::chat::testkit
