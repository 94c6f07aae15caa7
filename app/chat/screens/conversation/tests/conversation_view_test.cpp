// The conversation view against the real chat engine and the doubles: paging from the top, the anchor,
// reading, arrivals and the switch to another conversation.
#include "chat/screens/composer/composer_field.h"
#include "chat/screens/composer/message_input_bar.h"
#include "chat/screens/conversation/tests/conversation_fixture.h"
#include "chat/screens/jump/message_jump.h"
#include "shell/widgets/tests/screenshot_support.h"

namespace tandrell::chat::screens::testkit {
namespace {

using ConversationViewTest = ConversationFixture;

// Scrolls to the very top, where the oldest loaded message shows.
void toTop(QScrollBar& bar) {
    bar.setValue(0);
}

TEST_F(ConversationViewTest, OpensAtTheBottomWithTheFirstPageAndMarksItRead) {
    openConversation(45);
    server.clearRequests();
    ThreadView& list = show(420, 30);

    EXPECT_EQ(list.threadModel().rowCount(), 30);
    EXPECT_TRUE(list.isAtBottom());
    EXPECT_EQ(bar().value(), bar().maximum());
    EXPECT_TRUE(chat->isChatScreenActive);
    // Opening marks the conversation read once, and the first state watched marks it again after the delay.
    ASSERT_TRUE(waitUntil([&] { return count("/markMessagesAsRead") >= 1; }));
    EXPECT_FALSE(chat->state().loadingMoreMessages);
}

TEST_F(ConversationViewTest, ThePositionHoldsWhenAnOlderPageIsPrepended) {
    openConversation(60);
    show(420, 30);
    // Somewhere in the middle: neither the top (which would page) nor the bottom (which is pinned).
    bar().setValue(bar().maximum() / 2);
    const QString anchor = lowestVisibleKey();
    ASSERT_FALSE(anchor.isEmpty());
    const int bottomBefore = rectOf(anchor).bottom();

    QSignalSpy settled(&thread(), &ThreadView::settled);
    ASSERT_TRUE(run(view->loadOlderPage()));
    ASSERT_EQ(chat->state().selectedConversationMessages.size(), 60u);
    settle();

    EXPECT_EQ(thread().threadModel().rowCount(), 60);
    EXPECT_EQ(lowestVisibleKey(), anchor);
    EXPECT_EQ(rectOf(anchor).bottom(), bottomBefore);
    EXPECT_FALSE(thread().isAtBottom());
}

TEST_F(ConversationViewTest, TheBottomHoldsWhenTheNewestRowGrows) {
    const int id = openConversation(30);
    show(420, 30);
    ASSERT_TRUE(thread().isAtBottom());
    const auto& newest = chat->state().selectedConversationMessages.back();
    std::string longer;
    for (int i = 0; i < 40; ++i) longer += "a longer line that wraps ";
    chat->updateMessage(newest.id, std::nullopt, longer);
    ASSERT_TRUE(
        waitUntil([&] { return chat->state().selectedConversationMessages.back().content == longer; }));
    settle();
    EXPECT_EQ(bar().value(), bar().maximum());
    EXPECT_EQ(lowestVisibleKey(), threadRowKey(chat->state().selectedConversationMessages.back()));
    (void)id;
}

TEST_F(ConversationViewTest, ArrivingAtTheTopAsksForOneOlderPageAtATime) {
    openConversation(100);
    show(420, 30);
    QSignalSpy asked(view.get(), &ConversationView::olderPageRequested);
    server.clearRequests();
    hold("/getChatMessages");

    toTop(bar());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatMessages")) == 1; }));
    EXPECT_TRUE(chat->state().loadingMoreMessages);
    // More scrolling at the top while the page loads asks for nothing.
    for (int value : {3, 0, 7, 0, 1}) bar().setValue(value);
    settle();
    EXPECT_EQ(count("/getChatMessages"), 1u);
    EXPECT_EQ(asked.count(), 1);

    server.clearScripts();
    server.releaseHeld(QStringLiteral("/getChatMessages"));
    ASSERT_TRUE(waitUntil([&] {
        return chat->state().selectedConversationMessages.size() == 60u && !chat->state().loadingMoreMessages;
    }));
    settle();
    // The prepended page keeps the rows where they were: the top is not in view, so nothing more is asked.
    EXPECT_GT(bar().value(), 0);
    EXPECT_EQ(asked.count(), 1);

    // A new arrival at the top asks for the next page.
    toTop(bar());
    ASSERT_TRUE(waitUntil([&] { return chat->state().selectedConversationMessages.size() == 90u; }));
    EXPECT_EQ(asked.count(), 2);
}

// The view and a jump share the engine's one load: the jump joins the older page the view asked for and then
// asks for each further page once.
TEST_F(ConversationViewTest, AJumpDuringAnOlderPageJoinsItAndAsksEachPageOnce) {
    const int id = openConversation(150);
    const int oldest = store().messagesOf(id).back()->id;
    show(420, 30);
    server.clearRequests();
    hold("/getChatMessages");
    toTop(bar());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatMessages")) == 1; }));

    JumpOptions quick;
    quick.pagePause = 1ms;
    quick.frameWait = 1ms;
    quick.scrollDuration = 1ms;
    MessageJump jump(*chat, *view, quick);
    auto jumping = jump.ensureMessageLoaded(oldest);
    server.releaseHeld(QStringLiteral("/getChatMessages"));
    EXPECT_TRUE(run(std::move(jumping)));
    std::vector<std::int64_t> offsets;
    for (const auto& request : sent("/getChatMessages")) {
        offsets.push_back(request.json->at("offset").get<std::int64_t>());
    }
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{30, 60, 90, 120}));
    EXPECT_EQ(chat->state().messageOffset, 120);
    EXPECT_EQ(chat->state().selectedConversationMessages.size(), 150u);
    ASSERT_TRUE(waitUntil([&] { return !chat->state().loadingMoreMessages; }));
}

TEST_F(ConversationViewTest, AnExhaustedTopIsAskedOncePerArrivalAndAFailedPageClearsTheFlag) {
    openConversation(30);
    show(420, 30);
    QSignalSpy asked(view.get(), &ConversationView::olderPageRequested);
    fail("/getChatMessages", ApiReply::message(500, QStringLiteral("thread store down")));

    toTop(bar());
    ASSERT_TRUE(waitUntil([&] { return asked.count() == 1 && !chat->state().loadingMoreMessages; }));
    EXPECT_EQ(chat->state().selectedConversationMessages.size(), 30u);
    // Staying at the top asks for nothing more, however often it scrolls.
    for (int value : {2, 0, 4, 0}) bar().setValue(value);
    settle();
    EXPECT_EQ(asked.count(), 1);

    // Leaving the top and coming back asks again, and now the page comes (empty: the start is reached).
    bar().setValue(bar().maximum());
    settle();
    toTop(bar());
    ASSERT_TRUE(waitUntil([&] { return asked.count() == 2 && !chat->state().loadingMoreMessages; }));
    EXPECT_EQ(chat->state().selectedConversationMessages.size(), 30u);
}

TEST_F(ConversationViewTest, ABurstOfThreadChangesIsMarkedReadOnceAfterTheLastOne) {
    openConversation(30);
    server.clearRequests();
    show(420, 30);
    // Opening marks once, and the first state the view watches marks once more; nothing else does until the
    // thread changes. Two states that leave the thread alone make sure that first state has come.
    chat->setLoadingMoreMessages(true);
    chat->setLoadingMoreMessages(false);
    ASSERT_TRUE(waitUntil([&] { return count("/markMessagesAsRead") == 2 && count("/getChatInfo") == 2; }));
    settle();
    server.clearRequests();

    const auto thread = chat->state().selectedConversationMessages;
    for (int i = 0; i < 3; ++i)
        chat->updateMessage(thread[std::size_t(i)].id, std::nullopt, "edited " + std::to_string(i));
    ASSERT_TRUE(waitUntil([&] { return count("/markMessagesAsRead") == 1 && count("/getChatInfo") == 1; }));
    settle();
    EXPECT_EQ(count("/markMessagesAsRead"), 1u);

    // A later change marks it again.
    chat->updateMessage(thread[5].id, std::nullopt, "edited later");
    ASSERT_TRUE(waitUntil([&] { return count("/markMessagesAsRead") == 2; }));
}

TEST_F(ConversationViewTest, AnAgentsMessageScrollsInAtTheBottomAndIsMarkedRead) {
    const int id = openConversation(30);
    show(420, 30);
    bar().setValue(bar().maximum() / 2);
    settle();
    ASSERT_FALSE(thread().isAtBottom());
    ASSERT_TRUE(waitUntil([&] { return count("/getChatInfo") >= count("/markMessagesAsRead"); }));
    server.clearRequests();

    const int arrived = link().postAgentMessage(id, kAgent, QStringLiteral("Anything else?")).id;
    ASSERT_TRUE(waitUntil([&] { return rowOf(arrived) == thread().threadModel().rowCount() - 1; }));
    ASSERT_TRUE(waitUntil([&] { return thread().isAtBottom() && bar().value() == bar().maximum(); }));
    EXPECT_EQ(lowestVisibleKey(), keyOf(arrived));
    ASSERT_TRUE(waitUntil([&] { return count("/markMessagesAsRead") >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return store().conversation(id)->unreadBy[accountId] == 0; }));
}

TEST_F(ConversationViewTest, NoAutoScrollWhileReplying) {
    const int id = openConversation(30);
    show(420, 30);
    bar().setValue(bar().maximum() / 2);
    settle();
    // The reply strip takes its height from the thread first.
    view->startReplyToMessage(chat->state().selectedConversationMessages.front());
    settle();
    const int before = bar().value();

    const int arrived = link().postAgentMessage(id, kAgent, QStringLiteral("Still there?")).id;
    ASSERT_TRUE(waitUntil([&] { return rowOf(arrived) >= 0; }));
    settle();
    EXPECT_EQ(bar().value(), before);
    EXPECT_FALSE(thread().isAtBottom());
}

TEST_F(ConversationViewTest, TheOlderPageFlagIsClearedWhenTheViewGoesDuringTheLoad) {
    const int first = openConversation(60, "Billing");
    const int second = conversation(QStringLiteral("Shipping"));
    for (int i = 0; i < 60; ++i) message(second, i, "other " + std::to_string(i));
    run(chat->activateConversations(true));
    show(420, 30);
    hold("/getChatMessages");
    toTop(bar());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatMessages")) == 1; }));
    ASSERT_TRUE(chat->state().loadingMoreMessages);

    // The pane deletes the old view first, then opens the other conversation in a new one.
    view.reset();
    EXPECT_FALSE(chat->isChatScreenActive);
    EXPECT_FALSE(chat->state().loadingMoreMessages);
    server.clearScripts();
    chat->selectConversation(chat->state().conversations.at(second));
    show(420, 30);
    EXPECT_TRUE(chat->isChatScreenActive);
    // The held page of the first conversation arrives late and changes nothing here.
    server.releaseHeld(QStringLiteral("/getChatMessages"));
    settle();
    EXPECT_EQ(chat->state().selectedConversation->id, second);
    EXPECT_FALSE(chat->state().loadingMoreMessages);

    // The new view pages as usual.
    QSignalSpy asked(view.get(), &ConversationView::olderPageRequested);
    toTop(bar());
    ASSERT_TRUE(waitUntil([&] { return chat->state().selectedConversationMessages.size() == 60u; }));
    EXPECT_EQ(asked.count(), 1);
    (void)first;
}

// The chats page and the "/conversation" page may both show a view; arrivals are read at once until the last
// of them goes.
TEST_F(ConversationViewTest, TheScreenStaysActiveWhileAnyViewIsShown) {
    openConversation(3);
    show(420, 3);
    auto page = std::make_unique<ConversationView>(*chat, *cubit, fast());
    page->show();
    EXPECT_TRUE(chat->isChatScreenActive);
    page.reset();
    EXPECT_TRUE(chat->isChatScreenActive) << "the first view still shows";
    view.reset();
    EXPECT_FALSE(chat->isChatScreenActive);
}

TEST_F(ConversationViewTest, AFailedFirstPageShowsAnEmptyThreadNotASpinner) {
    const int id = conversation(QStringLiteral("Billing"));
    signIn();
    run(chat->activateConversations(true));
    ASSERT_TRUE(waitUntil([&] { return subscribed(id); }));
    open(id);
    fail("/getChatMessages", ApiReply::message(500, QStringLiteral("thread store down")));
    view = std::make_unique<ConversationView>(*chat, *cubit, fast());
    view->resize(520, 420);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return count("/getChatMessages") == 1 && !chat->state().loadingMessages; }));
    settle();
    EXPECT_TRUE(thread().isVisible());
    EXPECT_EQ(thread().threadModel().rowCount(), 0);
}

TEST_F(ConversationViewTest, TheComposerSendsATrimmedLineAndScrollsToIt) {
    openConversation(30);
    show(420, 30);
    bar().setValue(0 + bar().maximum() / 2);
    ASSERT_NE(view->composer(), nullptr);
    ComposerField* field = view->composer()->field();
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, QStringLiteral("  My invoice is wrong  "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return count("/sendChatMessage") == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        return chat->state().selectedConversationMessages.back().content == "My invoice is wrong" &&
               thread().isAtBottom();
    }));
    EXPECT_TRUE(field->toPlainText().isEmpty());
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit

namespace tandrell::chat::screens::testkit {
namespace {

// The whole view as the pane shows it, scrolled up so the scroll-to-bottom button shows, in each scene.
TEST_F(ConversationViewTest, ScrolledUpItOffersTheWayBackToTheBottom) {
    openConversation(40);
    for (const shell::testkit::Scene scene :
         {shell::testkit::Scene{false, false}, shell::testkit::Scene{true, false},
          shell::testkit::Scene{false, true}}) {
        std::unique_ptr<QWidget> root(shell::testkit::sceneRoot(scene,
                                                                [&](QWidget* context) {
                                                                    view = std::make_unique<ConversationView>(
                                                                        *chat, *cubit, fast(), context);
                                                                    return view.get();
                                                                },
                                                                {760, 560}));
        root->show();
        ASSERT_TRUE(waitUntil([&] { return thread().threadModel().rowCount() == 30; }));
        settle();
        auto* button = view->findChild<QWidget*>(QStringLiteral("scrollToBottom"));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isVisible());

        bar().setValue(bar().maximum() / 2);
        ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }));
        const QString path =
            shell::testkit::saveScreenshot(root.get(), QStringLiteral("chat_conversation_") + scene.suffix());
        EXPECT_FALSE(QImage(path).isNull());

        QMetaObject::invokeMethod(button, "click");
        ASSERT_TRUE(waitUntil([&] { return thread().isAtBottom() && !button->isVisible(); }));
        view.reset();
    }
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
