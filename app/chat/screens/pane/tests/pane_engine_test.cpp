// The chats page against the real chat engine, the API double and the real-time double.
#include "chat/engine/tests/chat_fixture.h"
#include "chat/screens/chats_page.h"
#include "chat/screens/pane/chat_list_delegate.h"
#include "chat/screens/pane/chat_list_header.h"
#include "chat/screens/pane/chat_list_model.h"
#include "chat/screens/pane/chat_list_row.h"
#include "chat/screens/pane/empty_conversation_placeholder.h"
#include "platform/ui/anchored_menu.h"
#include "platform/ui/frame_hooks.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/widgets/tests/screenshot_support.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <functional>

namespace tandrell::chat::screens {
namespace {

using chat::testkit::ChatFixture;
using chat::testkit::kAgent;
namespace shelltest = shell::testkit;

// Puts the desktop chats page over the engine that the base fixture provides. A test signs in and
// creates its conversations, calls showPage, then acts through mouse, keys or the real-time double
// and waits for the list to follow. built_ keeps the ids the right side was built for, in order,
// and lastView_ turns null once the latest of those views is deleted.
class ChatsPageTest : public ChatFixture {
protected:
    void TearDown() override {
        // The page holds a pointer to the base fixture's engine, so it must go before the base
        // tears down. In a test that showed no page this deletes null, which does nothing.
        delete root_;
        ChatFixture::TearDown();
    }

    // The page in a window of `height` px, shown and painted; the right side records what it was built for.
    ChatsDesktopPane* showPage(int height = 640) {
        ChatsPageServices services;
        services.chat = chat.get();
        services.auth = cubit.get();
        services.conversationView = [this](std::int64_t id) -> QWidget* {
            // The view before must be gone by now.
            EXPECT_TRUE(lastView_.isNull()) << "conversation " << id << " was built before the old view went";
            built_.push_back(id);
            auto* view = new QLabel(QString::number(id));
            lastView_ = view;
            return view;
        };
        root_ = shelltest::sceneRoot(
            {}, [&](QWidget*) { return page_ = new ChatsDesktopPane(services); }, QSize(900, height));
        root_->show();
        return page_;
    }
    ChatListPane& pane() const { return *page_->listPane(); }
    ChatListModel& model() const { return pane().model(); }

    // Runs until the list has been painted once more after its last build.
    void nextListFrame() {
        bool painted = false;
        platform::ui::FrameHooks::afterNextFrame(pane().list(), [&] { painted = true; });
        ASSERT_TRUE(waitUntil([&] { return painted; }));
    }
    // The state and the model are both checked, since the state can have its conversations before
    // the rows are rebuilt. A loader row would also make the model one row too long.
    bool listed(std::size_t count) {
        return chat->state().conversations.size() == count && !chat->state().isLoadingMoreConversations &&
               model().rowCount() == static_cast<int>(count);
    }
    // Worked out at the time of the call, because a row moves when its conversation is pinned or
    // gets news. The row has to be inside the viewport for a click there to reach it.
    QPoint rowCentre(std::int64_t conversationId) const {
        return pane().list()->visualRect(model().index(model().indexOf(conversationId))).center();
    }
    // The menu is looked up straight after the click with no wait, so it has to open while the
    // click is handled. Callers check the result for null before using it.
    platform::ui::AnchoredMenu* rightClick(std::int64_t conversationId) {
        QTest::mouseClick(pane().list()->viewport(), Qt::RightButton, {}, rowCentre(conversationId));
        return platform::ui::AnchoredMenu::current(&pane());
    }
    // `row` is the entry's index in the menu: 0 is the pin entry and 1 the mute entry.
    void choose(platform::ui::AnchoredMenu* menu, int row) {
        QTest::mouseClick(menu->card(), Qt::LeftButton, {}, menu->rowRect(row).center());
    }
    QStringList labels(platform::ui::AnchoredMenu* menu) const {
        QStringList out;
        for (const auto& entry : menu->entries()) out << entry.label;
        return out;
    }

    QWidget* root_ = nullptr;
    ChatsDesktopPane* page_ = nullptr;
    std::vector<std::int64_t> built_;
    QPointer<QWidget> lastView_;
};

TEST_F(ChatsPageTest, PagesUntilTheListCanScrollThenOnlyNearTheEnd) {
    signIn();
    // Pages bring 30 conversations each, so 100 leaves more to fetch even after the third page
    // makes 90.
    conversations(100);
    // 30 rows fit in this window; 60 do not.
    showPage(30 * kChatListRowHeight + 400);
    ASSERT_TRUE(waitUntil([&] { return listed(60); }));
    // These frames give the pane's own check for a list too short to scroll the chance to run, so
    // an unwanted third request would show in the count below.
    nextListFrame();
    nextListFrame();
    EXPECT_EQ(count("/getChats"), 2u) << "a list that scrolls asks for no more on its own";
    EXPECT_GT(pane().list()->verticalScrollBar()->maximum(), 0);

    QScrollBar* bar = pane().list()->verticalScrollBar();
    // 250 px from the end, just outside the 200 px of kLoadMoreDistance.
    bar->setValue(bar->maximum() - kLoadMoreDistance - 50);
    nextListFrame();
    EXPECT_EQ(count("/getChats"), 2u) << "not yet within reach of the end";
    // 190 px from the end, which is inside the distance and asks for the third page.
    bar->setValue(bar->maximum() - kLoadMoreDistance + 10);
    ASSERT_TRUE(waitUntil([&] { return listed(90); }));
    EXPECT_EQ(count("/getChats"), 3u);
}

TEST_F(ChatsPageTest, KeepsLoadingWhileFewRowsFitUntilNothingIsLeft) {
    signIn();
    // One full page of 30 and a second of 5.
    conversations(35);
    // The window is 2000 px taller than all the rows together, so the list never scrolls and the
    // second page can only come from the check for a short list.
    showPage(2000 + 35 * kChatListRowHeight);
    ASSERT_TRUE(waitUntil([&] { return listed(35); }));
    ASSERT_TRUE(waitUntil([&] { return !chat->state().hasMoreConversations; }));
    nextListFrame();
    nextListFrame();
    // The first page and the short second one, which tells there are no more.
    EXPECT_EQ(count("/getChats"), 2u);
    EXPECT_EQ(pane().face(), "list");
}

// The engine's news rewrites only the rows it touches, and the list stays the one a whole rebuild gives.
TEST_F(ChatsPageTest, NewsRewritesOnlyTheRowsItTouches) {
    signIn();
    const auto ids = conversations(40);
    // The second argument rises with the index, which makes the last conversation the newest; the
    // assertion on ids[39] below relies on it.
    for (int i = 0; i < 40; ++i) message(ids[i], i);
    showPage(2000 + 40 * kChatListRowHeight);
    ASSERT_TRUE(waitUntil([&] { return listed(40) && !chat->state().hasMoreConversations; }));
    // The news goes out over the real-time link, so the conversations it concerns must be
    // subscribed before the first step posts anything.
    ASSERT_TRUE(waitUntil([&] { return subscribed(ids[5]) && subscribed(ids[7]) && subscribed(ids[20]); }));
    ASSERT_EQ(model().indexOf(ids[39]), 0);

    // `news` triggers the change and `shown` tells when the list has caught up with it.
    struct Step {
        const char* what;
        std::function<void()> news;
        std::function<bool()> shown;
    };
    const auto rowOf = [&](int id) {
        return model().row(model().indexOf(id));
    };
    // The steps build on each other and must run in this order. ids[5] starts at row 34 and goes
    // to row 0, then drops to row 1 when ids[20] is lifted above it; the last step undoes the
    // typing that the second one began.
    const std::vector<Step> steps{
        {"an agent's message lifts its conversation to the top",
         [&] { link().postAgentMessage(ids[5], kAgent, QStringLiteral("news")); },
         [&] {
             return model().indexOf(ids[5]) == 0 && rowOf(ids[5]).preview == "news";
         }},
        {"an agent starts typing", [&] { link().agentTypes(ids[7], kAgent, true); },
         [&] {
             return rowOf(ids[7]).typing;
         }},
        {"a message from the middle of the list", [&] { link().postAgentMessage(ids[20], kAgent, "more"); },
         [&] {
             return model().indexOf(ids[20]) == 0 && model().indexOf(ids[5]) == 1;
         }},
        {"the agent stops typing", [&] { link().agentTypes(ids[7], kAgent, false); },
         [&] {
             return !rowOf(ids[7]).typing;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.news();
        ASSERT_TRUE(waitUntil(step.shown));
        // Moving to the top shifts the rows in between, yet only the moved row may be worked out
        // again.
        EXPECT_EQ(model().lastChangeSize(), 1u) << "the delivery worked out more rows than it changed";
        // Row equality compares every field, place and time text included, so a stale value in a
        // row the news did not touch fails here too.
        EXPECT_EQ(model().rows(), chatListRows(chat->state(), "", accountId, core::DateTime::now()));
    }
}

TEST_F(ChatsPageTest, PinAndMuteFromTheRowMenuReachTheServer) {
    signIn();
    const auto ids = conversations(3);
    showPage();
    ASSERT_TRUE(waitUntil([&] { return listed(3); }));
    const int target = ids[1];

    auto* menu = rightClick(target);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(menu), (QStringList{"Pin", "Mute"}));
    choose(menu, 0);
    ASSERT_TRUE(waitUntil([&] { return count("/pinClientConversation") == 1; }));
    // The change is followed in three stages: the request is sent, the server's store records it
    // for this account, and the list moves the row.
    ASSERT_TRUE(waitUntil([&] { return store().conversation(target)->pinnedBy[accountId]; }));
    ASSERT_TRUE(waitUntil([&] { return model().indexOf(target) == 0; })) << "pinned rows come first";

    // The row now stands at the top, so the menu is opened again at its new position.
    menu = rightClick(target);
    ASSERT_NE(menu, nullptr);
    choose(menu, 1);
    ASSERT_TRUE(waitUntil([&] { return store().conversation(target)->mutedBy[accountId]; }));
    ASSERT_TRUE(waitUntil([&] { return model().row(model().indexOf(target)).muted; }));

    menu = rightClick(target);
    ASSERT_NE(menu, nullptr);
    // The labels name the opposite action once the conversation is pinned and muted.
    EXPECT_EQ(labels(menu), (QStringList{"Unpin", "Unmute"}));
    menu->close();  // dismissed: nothing is sent
    nextListFrame();
    // Both counts stay at the 1 left by the earlier choices, which shows that closing the menu
    // sent nothing.
    EXPECT_EQ(count("/pinClientConversation"), 1u);
    EXPECT_EQ(count("/muteClientConversation"), 1u);
}

TEST_F(ChatsPageTest, AClickOpensTheConversationAndTheRightSideIsBuiltOncePerSelection) {
    signIn();
    const auto ids = conversations(3);
    for (int id : ids) message(id, 5);
    showPage();
    ASSERT_TRUE(waitUntil([&] { return listed(3); }));
    // With nothing selected yet, the right side is the placeholder.
    EXPECT_NE(qobject_cast<EmptyConversationPlaceholder*>(page_->rightSide()), nullptr);

    QTest::mouseClick(pane().list()->viewport(), Qt::LeftButton, {}, rowCentre(ids[0]));
    ASSERT_TRUE(waitUntil([&] { return !built_.empty(); }));
    EXPECT_EQ(chat->state().selectedConversation->id, ids[0]);
    EXPECT_EQ(built_, (std::vector<std::int64_t>{ids[0]}));
    // The view can be built before the row is rewritten, so the selected mark is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return model().row(model().indexOf(ids[0])).selected; }));

    // Other news of the engine and a click on the open one leave the view as it is.
    message(ids[2], 30, "later");
    run(chat->updateConversation(ids[2]));
    QTest::mouseClick(pane().list()->viewport(), Qt::LeftButton, {}, rowCentre(ids[0]));
    nextListFrame();
    EXPECT_EQ(built_, (std::vector<std::int64_t>{ids[0]}));

    QTest::mouseClick(pane().list()->viewport(), Qt::LeftButton, {}, rowCentre(ids[1]));
    // Building the second view also runs the check in showPage that the first one is already gone.
    ASSERT_TRUE(waitUntil([&] { return built_.size() == 2; }));
    EXPECT_EQ(built_, (std::vector<std::int64_t>{ids[0], ids[1]}));
    EXPECT_EQ(page_->rightSide(), lastView_.data());

    chat->clearSelectedConversation();
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<EmptyConversationPlaceholder*>(page_->rightSide()) != nullptr; }));
    // The placeholder replaces the view and the view is deleted, not just hidden.
    EXPECT_TRUE(lastView_.isNull());
}

// The hint of the empty right side is read whole: it takes the width it is given and the height its lines
// need.
TEST(EmptyConversationPlaceholderTest, TheHintIsShownWholeOnOneLineWhenThereIsRoom) {
    // The hint's text comes from the translations, and the size checks below mean nothing on an
    // empty label.
    shell::FallbackTranslations::preload();
    EmptyConversationPlaceholder placeholder;
    placeholder.resize(760, 700);
    placeholder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&placeholder));
    const auto* hint = placeholder.findChild<QLabel*>(QStringLiteral("SelectConversationText"));
    ASSERT_NE(hint, nullptr);
    ASSERT_FALSE(hint->text().isEmpty());
    // The first check asks for room for the whole text on one line, the second for the height that
    // wrapping at this width needs.
    EXPECT_GE(hint->width(), hint->fontMetrics().horizontalAdvance(hint->text()));
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
}

TEST_F(ChatsPageTest, TheFilterNarrowsTheListAndClearsFromTheEmptyResult) {
    signIn();
    conversation(QStringLiteral("Billing"), {kAgent}, true);
    conversation(QStringLiteral("Shipping"), {kAgent}, true);
    showPage();
    ASSERT_TRUE(waitUntil([&] { return listed(2); }));

    QTest::mouseClick(pane().header()->searchToggle(), Qt::LeftButton);
    QLineEdit* field = pane().header()->filterField();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // The outer spaces are dropped from the query, and "bill" finds "Billing", so case does not
    // matter.
    QTest::keyClicks(field, QStringLiteral("  bill "));
    EXPECT_EQ(pane().query(), "bill");
    // Checked without waiting: the filter takes effect while the keys are handled.
    ASSERT_EQ(model().rowCount(), 1);
    EXPECT_EQ(model().row(0).name, "Billing");

    // Matches neither name, so the list gives way to the empty result, whose text repeats the
    // query.
    field->setText(QStringLiteral("zzz"));
    EXPECT_EQ(pane().face(), "emptySearch");
    auto* text = pane().findChild<QLabel*>(QStringLiteral("NoSearchResultsText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral("zzz"))) << text->text().toStdString();
    auto* clear = pane().findChild<QWidget*>(QStringLiteral("ClearSearchButton"));
    // One click has to undo the whole search: the list returns with both rows, the query is empty
    // and the header leaves its search mode.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(pane().face(), "list");
    EXPECT_EQ(pane().query(), "");
    EXPECT_FALSE(pane().header()->searching());
    EXPECT_EQ(model().rowCount(), 2);
}

}  // namespace
}  // namespace tandrell::chat::screens
