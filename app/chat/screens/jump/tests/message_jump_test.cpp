// Loading older pages until a message is there, against the chat engine and the API double.
#include "chat/screens/jump/tests/jump_fixture.h"

namespace tandrell::chat::screens::testkit {
namespace {

// Uses the fixture's own `jump`, whose scroller records ids instead of moving a list.
class MessageJumpTest : public JumpFixture {};

TEST_F(MessageJumpTest, LoadsOnlyThePagesItNeeds) {
    struct Case {
        const char* what;
        int messages;
        int target;  // index into the history, oldest first; -1 for an id that is not there (deleted)
        std::size_t pages;
        bool found;
    };
    // A page holds 30 messages, so opening a history of 400 loads indexes 370 to 399. Index 320
    // then takes two more pages, 340 to 369 and 310 to 339. With 20 messages the first page
    // already holds them all, and one empty page ends the search. Ten pages reach back to index
    // 70, so the deleted message's case stops at the limit and not at the end of the history.
    const Case cases[] = {
        {"already loaded", 400, 390, 0, true},
        {"50 older than the oldest loaded", 400, 320, 2, true},
        {"the server has nothing older", 20, -1, 1, false},
        {"a deleted message gives up after ten pages", 400, -1, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = history(c.messages, QString::fromLatin1(c.what));
        openNewest(id);
        const std::int64_t target = c.target >= 0 ? messages[id][c.target] : 999999;
        // Counted after opening, so the newest page is not part of the difference.
        const std::size_t before = pageRequests();
        EXPECT_EQ(run(jump->ensureMessageLoaded(target)), c.found);
        EXPECT_EQ(pageRequests() - before, c.pages);
        EXPECT_FALSE(chat->state().loadingMoreMessages);
        // `openNewest` replaces the scroller before the jump, so the old jump has to go first or
        // it would refer to a destroyed scroller.
        jump.reset();
        chat->clearSelectedConversation();
    }
}

TEST_F(MessageJumpTest, ShowsTheLoadingFlagWhileItLoadsAndLeavesOneSetByOthers) {
    const int id = history(400);
    openNewest(id);
    // Holding the reply keeps the jump suspended inside its first page, the one moment at which
    // the flag can be seen set.
    hold("/getChatMessages");
    auto loading = jump->ensureMessageLoaded(messages[id][300]);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatMessages")) == 1; }));
    EXPECT_TRUE(chat->state().loadingMoreMessages);
    server.releaseHeld(QStringLiteral("/getChatMessages"));
    EXPECT_TRUE(run(std::move(loading)));
    EXPECT_FALSE(chat->state().loadingMoreMessages);

    chat->setLoadingMoreMessages(true);  // someone else's page
    // Index 200 is older than what the first jump loaded, so this one does fetch pages. It found
    // the flag set and so must leave it set.
    EXPECT_TRUE(run(jump->ensureMessageLoaded(messages[id][200])));
    EXPECT_TRUE(chat->state().loadingMoreMessages);
}

TEST_F(MessageJumpTest, AFailingPageClearsTheFlagAndFails) {
    const int id = history(400);
    openNewest(id);
    fail("/getChatMessages", ApiReply::message(500, QStringLiteral("chat store down")));
    // The failure has to come out of the task itself; a plain false would look like a message that
    // was not found.
    EXPECT_TRUE(failureOf(jump->ensureMessageLoaded(messages[id][100])));
    EXPECT_FALSE(chat->state().loadingMoreMessages);
}

TEST_F(MessageJumpTest, JoinsAPageAlreadyLoadingInsteadOfAskingForItTwice) {
    const int id = history(400);
    openNewest(id);
    hold("/getChatMessages");
    // The task starts running at once, so its request is already on its way before the jump
    // begins.
    auto viewsPage = scroller->loadOlderPage();  // the view's own older page, still on its way
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatMessages")) == 1; }));
    auto jumping = jump->ensureMessageLoaded(messages[id][320]);
    server.releaseHeld(QStringLiteral("/getChatMessages"));
    EXPECT_TRUE(run(std::move(jumping)));
    run(std::move(viewsPage));
    std::vector<std::int64_t> offsets;
    for (const auto& request : sent("/getChatMessages")) {
        offsets.push_back(request.json->at("offset").get<std::int64_t>());
    }
    // Offset 0 is the opening page, 30 the page that the view and the jump share, and 60 the
    // second page the jump needs for index 320. Without the joining, 30 would appear twice.
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 30, 60}));
}

TEST_F(MessageJumpTest, ASwitchToAnotherConversationEndsTheJump) {
    const int id = history(400);
    const int other = history(5, QStringLiteral("Other"));
    openNewest(id);
    run(chat->updateConversation(other));
    hold("/getChatMessages");
    // Index 10 is many pages away, so the jump would ask for another page after this one if the
    // switch did not stop it.
    auto jumping = jump->ensureMessageLoaded(messages[id][10]);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatMessages")) == 1; }));
    chat->selectConversation(chat->state().conversations.at(other));
    server.releaseHeld(QStringLiteral("/getChatMessages"));
    // Taken before `run` lets the jump go on, so a further request made by the jump would show up
    // in the difference.
    const std::size_t before = pageRequests();
    EXPECT_FALSE(run(std::move(jumping)));
    EXPECT_EQ(pageRequests(), before);
    EXPECT_FALSE(chat->state().loadingMoreMessages);
}

TEST_F(MessageJumpTest, AQuoteScrollsOnlyToAFoundMessageAndASearchHitAlways) {
    const int id = history(400, QStringLiteral("Help"), 100);  // hits at 0, 100, 200, 300
    openNewest(id);
    // The oldest hit lies beyond ten pages: the search still tries, finds no row and only warns.
    chat->openMessageSearch();
    run(chat->searchMessages("needle"));
    ASSERT_EQ(chat->state().messageSearchResults.size(), 4u);
    chat->searchNavigatePrev();  // the results come newest first: back to the oldest
    // Makes sure that stepping back from the newest hit came round to the oldest, index 0; the ten
    // pages reach only index 70.
    ASSERT_EQ(chat->state().currentSearchHighlightId(), messages[id][0]);
    run(jump->jumpToCurrentSearchHit());
    EXPECT_TRUE(scroller->scrolled.empty());
    EXPECT_TRUE(logged("Error scrolling to message id: " + std::to_string(messages[id][0])));

    // The search jump has already loaded the thread back to index 70, so this message is found
    // without another page.
    run(jump->handleReplyReferenceTap(messages[id][250]));
    EXPECT_EQ(scroller->scrolled, (std::vector<std::int64_t>{messages[id][250]}));
    EXPECT_EQ(scroller->flashed, scroller->scrolled);
    run(jump->handleReplyReferenceTap(999999));  // gone from the server: nothing moves
    EXPECT_EQ(scroller->scrolled.size(), 1u);
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
