// The chats page with every kind of row and the row menu, light, dark and right to left, against the engine
// and the doubles with the demo content.
#include "chat/engine/tests/chat_fixture.h"
#include "chat/screens/chats_page.h"
#include "chat/screens/pane/chat_list_model.h"
#include "demo_content.h"
#include "platform/ui/anchored_menu.h"
#include "platform/ui/frame_hooks.h"
#include "platform/ui/image_loader.h"
#include "shell/widgets/tests/screenshot_support.h"

#include <QtTest/QTest>
#include <QtWidgets/QListView>

namespace tandrell::chat::screens {
namespace {

namespace shelltest = shell::testkit;

// Runs the real page on the fixture's engine. page_ is created inside the scene's root_ and isn't
// deleted on its own.
class ChatsPageScreenshots : public chat::testkit::ChatFixture,
                             public ::testing::WithParamInterface<shelltest::Scene> {
protected:
    // The page holds plain pointers to the fixture's chat and cubit, so the widgets must go before
    // the fixture tears those down. If the test stopped before building the root, deleting null
    // does nothing.
    void TearDown() override {
        delete root_;
        ChatFixture::TearDown();
    }

    ChatListModel& model() const { return page_->listPane()->model(); }
    // Finds the first row with exactly this name; 0 means there is none.
    std::int64_t rowNamed(const QString& name) const {
        for (const auto& row : model().rows()) {
            if (row.name == name)
                return row.id;
        }
        return 0;
    }
    // Waits until the list has painted once more, so a screenshot shows the current state and not
    // the frame before. A failed ASSERT here leaves this helper, not the test that called it.
    void nextFrame() {
        bool painted = false;
        platform::ui::FrameHooks::afterNextFrame(page_->listPane()->list(), [&] { painted = true; });
        ASSERT_TRUE(waitUntil([&] { return painted; }));
    }

    QWidget* root_ = nullptr;
    ChatsDesktopPane* page_ = nullptr;
};

TEST_P(ChatsPageScreenshots, EveryRowKindAndTheRowMenu) {
    const shelltest::Scene scene = GetParam();
    signIn();
    // The content is in place before the page exists, so the page's first load already finds it.
    tandrell::testkit::seedDemoContent(server, accountId);
    ChatsPageServices services;
    services.chat = chat.get();
    services.auth = cubit.get();
    root_ = shelltest::sceneRoot(scene, [&](QWidget*) { return page_ = new ChatsDesktopPane(services); },
                                 {900, 640});
    root_->show();
    // Seven rows alone wouldn't be enough: a loader row can be one of them while more
    // conversations are loading.
    ASSERT_TRUE(
        waitUntil([&] { return model().rowCount() == 7 && !chat->state().isLoadingMoreConversations; }));

    // Someone types in the long thread; a conversation without unread messages is open.
    const std::int64_t support = rowNamed(QStringLiteral("Dana Whitfield"));
    // The typing event travels over the link, so the conversation must be subscribed before it is
    // sent.
    ASSERT_TRUE(waitUntil([&] { return subscribed(static_cast<int>(support)); }));
    link().agentTypes(static_cast<int>(support), tandrell::testkit::kDemoAgentDana, true);
    // The event arrives later, so the row is polled. Its index is looked up on each try, since the
    // order may change meanwhile, and -1 must not reach row().
    ASSERT_TRUE(waitUntil([&] {
        const int at = model().indexOf(support);
        return at >= 0 && model().row(at).typing;
    }));
    chat->selectConversation(chat->state().conversations.at(rowNamed(QStringLiteral("Sam Rivera"))));
    // The pictures of the rows that have one are in.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& row : model().rows()) {
            if (!row.avatarUrl.isEmpty() &&
                !platform::ui::ImageLoader::instance().cached(QUrl(row.avatarUrl), QSize(44, 44)))
                return false;
        }
        return true;
    }));
    // Asks for a repaint, because an idle list might not draw another frame for nextFrame() to
    // wait for.
    page_->listPane()->list()->viewport()->update();
    nextFrame();
    shelltest::saveScreenshot(root_, QStringLiteral("chats_pane_") + scene.suffix());

    QListView* list = page_->listPane()->list();
    const QModelIndex onboarding = model().index(model().indexOf(rowNamed(QStringLiteral("Onboarding"))));
    // The click goes to the viewport, which receives a list view's mouse events and whose
    // coordinates visualRect() uses.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(onboarding).center());
    // Read straight after the click without waiting, so the menu has to open while the click is
    // handled.
    auto* menu = platform::ui::AnchoredMenu::current(page_);
    ASSERT_NE(menu, nullptr);
    // Fatal, as the entries are indexed next. The labels show that this conversation is both
    // pinned and muted in the demo content.
    ASSERT_EQ(menu->entries().size(), 2);
    EXPECT_EQ(menu->entries()[0].label, "Unpin");
    EXPECT_EQ(menu->entries()[1].label, "Unmute");
    nextFrame();
    shelltest::saveScreenshot(root_, QStringLiteral("chats_pane_menu_") + scene.suffix());
    menu->close();
}

// Three scenes, with the two flags never set together. The suffix becomes part of the test name
// and of the image's name, so it must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenes, ChatsPageScreenshots,
                         ::testing::Values(shelltest::Scene{false, false}, shelltest::Scene{true, false},
                                           shelltest::Scene{false, true}),
                         [](const auto& info) { return info.param.suffix().toStdString(); });

}  // namespace
}  // namespace tandrell::chat::screens
