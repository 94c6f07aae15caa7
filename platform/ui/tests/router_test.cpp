/*
 * Drives a Router with no widgets attached and checks its stack after each kind of navigation. go
 * rebuilds the stack, while push adds an entry and returns a task that completes when that entry
 * leaves. Entries of the same frame share one frame instance as long as the frame stays in use.
 * Stack changes are visible as soon as a call returns, but task results are awaited with
 * waitUntil. The paths and their frames come from sampleTable.
 */
#include "router_test_support.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

using testkit::capture;
using testkit::sampleTable;
using testkit::waitUntil;

class RouterTest : public ::testing::Test {
protected:
    // Not started here: the tests that navigate straight away rely on go working without start().
    Router router{sampleTable(), std::make_shared<NavigatorKey>()};

    // Flattens the stack, bottom first, into comparable strings; a dialog has no path, so it
    // appears as the word dialog.
    std::vector<QString> paths() const {
        std::vector<QString> out;
        for (const RouteEntry& entry : router.stack()) {
            out.push_back(entry.kind == EntryKind::dialog ? QStringLiteral("dialog") : entry.path);
        }
        return out;
    }
};

TEST_F(RouterTest, HasNoPathBeforeItIsReadyAndStartsAtTheInitialLocation) {
    EXPECT_FALSE(router.isReady());
    EXPECT_EQ(router.currentPath(), std::nullopt);
    router.start();
    EXPECT_EQ(router.currentPath(), QStringLiteral("/"));
    router.go(QStringLiteral("/login"));
    router.start();  // a second start changes nothing
    EXPECT_EQ(router.currentPath(), QStringLiteral("/login"));
}

TEST_F(RouterTest, GoReplacesTheWholeStackWithThePathsChain) {
    router.go(QStringLiteral("/login"));
    router.push(QStringLiteral("/register"));
    ASSERT_EQ(paths(), (std::vector<QString>{"/login", "/register"}));
    router.go(QStringLiteral("/chats"));
    EXPECT_EQ(paths(), std::vector<QString>{"/chats"});
    ASSERT_EQ(router.stack().front().shells.size(), 1u);
    EXPECT_EQ(router.stack().front().shells.front()->id, QStringLiteral("signedIn"));
}

TEST_F(RouterTest, GoBetweenPagesOfOneFrameKeepsTheFrameInstance) {
    router.go(QStringLiteral("/chats"));
    // /chats and /settings both name the signedIn frame, so going between them must reuse this
    // instance. /login lies in signedOut, and passing through it ends the instance.
    const ShellPtr frame = router.stack().front().shells.front();
    router.go(QStringLiteral("/settings"));
    EXPECT_EQ(router.stack().front().shells.front(), frame);
    router.go(QStringLiteral("/login"));
    router.go(QStringLiteral("/chats"));
    EXPECT_NE(router.stack().front().shells.front(), frame) << "a frame that left is built anew";
}

TEST_F(RouterTest, GoToTheSameLocationKeepsThePage) {
    router.go(QStringLiteral("/chats"));
    const auto key = router.stack().front().key;
    router.go(QStringLiteral("/chats"), 7);
    // The entry keeps its key while its extra becomes 7: new data arrives without the page losing
    // its identity.
    EXPECT_EQ(router.stack().front().key, key);
    EXPECT_EQ(router.stack().front().extra.toInt(), 7);
}

TEST_F(RouterTest, PushCompletesWithThePoppedResult) {
    router.go(QStringLiteral("/chats"));
    auto outcome = capture(router.push(QStringLiteral("/conversation")));
    EXPECT_EQ(router.currentPath(), QStringLiteral("/conversation"));
    // The push has already changed the stack, but its task stays pending until the entry is
    // popped.
    EXPECT_FALSE(outcome->done);
    ASSERT_TRUE(router.pop(QStringLiteral("picked")));
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->value, QVariant(QStringLiteral("picked")));
    EXPECT_EQ(router.currentPath(), QStringLiteral("/chats"));
}

TEST_F(RouterTest, PushCompletesWithoutResultOnEveryOtherRemoval) {
    // Each way of removing the pushed /settings must end its task with no value, or whoever awaits
    // it would hang. The replace case names the same path again, and that still counts as a
    // removal.
    const std::vector<std::pair<const char*, std::function<void(Router&)>>> removals = {
        {"pop without result",
         [](Router& r) {
             r.pop();
         }},
        {"go elsewhere",
         [](Router& r) {
             r.go(QStringLiteral("/login"));
         }},
        {"replace",
         [](Router& r) {
             r.replace(QStringLiteral("/settings"));
         }},
        {"pop above the first",
         [](Router& r) {
             r.popUntilFirst();
         }},
    };
    for (const auto& [name, remove] : removals) {
        SCOPED_TRACE(name);
        // Brings the shared router back to one entry, since the case before may have left it
        // elsewhere, for instance on /login.
        router.go(QStringLiteral("/chats"));
        auto outcome = capture(router.push(QStringLiteral("/settings")));
        remove(router);
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
        EXPECT_EQ(outcome->value, std::nullopt);
    }
}

TEST(RouterLifetimeTest, PushCompletesWhenTheRouterGoesAway) {
    auto router = std::make_unique<Router>(sampleTable(), nullptr);
    router->go(QStringLiteral("/chats"));
    auto outcome = capture(router->push(QStringLiteral("/conversation")));
    // The outcome is held outside the router, so it can still be read once the router is
    // destroyed.
    router.reset();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->value, std::nullopt);
}

TEST_F(RouterTest, PopLeavesTheLastRouteInPlace) {
    router.go(QStringLiteral("/chats"));
    EXPECT_FALSE(router.canPop());
    // With one entry left, pop returns false instead of emptying the stack.
    EXPECT_FALSE(router.pop());
    EXPECT_EQ(paths(), std::vector<QString>{"/chats"});
}

TEST_F(RouterTest, ReplaceSwapsTheTopPageInsideItsFrame) {
    router.go(QStringLiteral("/login"));
    const ShellPtr frame = router.stack().front().shells.front();
    // /login and /register both belong to signedOut, so the page changes while the frame around it
    // stays.
    router.replace(QStringLiteral("/register"));
    EXPECT_EQ(paths(), std::vector<QString>{"/register"});
    EXPECT_EQ(router.stack().front().shells.front(), frame);
}

TEST_F(RouterTest, PushOfAPageOfTheSameFrameGoesInsideIt) {
    router.go(QStringLiteral("/chats"));
    router.push(QStringLiteral("/settings"));
    ASSERT_EQ(router.stack().size(), 2u);
    EXPECT_EQ(router.stack()[1].shells.front(), router.stack()[0].shells.front());
}

TEST_F(RouterTest, PushOfAPageOfAnotherFrameIsANewEntryWithItsOwnFrames) {
    router.go(QStringLiteral("/chats"));
    // /conversation has no frame in the table, so its entry carries an empty shell list. /login
    // then brings signedOut on top, making three entries that two pops reduce to /chats.
    router.push(QStringLiteral("/conversation"));
    ASSERT_EQ(router.stack().size(), 2u);
    EXPECT_TRUE(router.stack()[1].shells.empty()) << "shown full-window, outside the signed-in frame";
    router.push(QStringLiteral("/login"));
    ASSERT_EQ(router.stack().size(), 3u);
    ASSERT_EQ(router.stack()[2].shells.size(), 1u);
    EXPECT_EQ(router.stack()[2].shells.front()->id, QStringLiteral("signedOut"));
    router.pop();
    router.pop();
    EXPECT_EQ(router.currentPath(), QStringLiteral("/chats"));
}

TEST_F(RouterTest, PopAboveTheFirstClosesDialogsToo) {
    router.go(QStringLiteral("/chats"));
    auto page = capture(router.push(QStringLiteral("/settings")));
    auto dialog = capture(router.showDialog({}));
    ASSERT_EQ(paths(), (std::vector<QString>{"/chats", "/settings", "dialog"}));
    EXPECT_EQ(router.currentPath(), QStringLiteral("/settings")) << "a dialog has no path of its own";
    router.popUntilFirst();
    EXPECT_EQ(paths(), std::vector<QString>{"/chats"});
    ASSERT_TRUE(waitUntil([&] { return page->done && dialog->done; }));
    EXPECT_EQ(dialog->value, std::nullopt);
}

TEST_F(RouterTest, ADialogClosesWithItsResultWhereverItStands) {
    router.go(QStringLiteral("/chats"));
    auto dialog = capture(router.showDialog({}));
    // The key still finds the dialog after /conversation covers it: closing by key takes the
    // middle entry out of /chats, dialog, /conversation and leaves the top page alone.
    const auto key = router.stack().back().key;
    router.push(QStringLiteral("/conversation"));
    DialogHandle(&router, key).close(QStringLiteral("developer-options"));
    EXPECT_EQ(paths(), (std::vector<QString>{"/chats", "/conversation"}));
    ASSERT_TRUE(waitUntil([&] { return dialog->done; }));
    EXPECT_EQ(dialog->value, QVariant(QStringLiteral("developer-options")));
    DialogHandle(&router, key).close();  // closing again does nothing
    EXPECT_EQ(router.stack().size(), 2u);
}

TEST_F(RouterTest, UnknownPathsAreRefusedAndChangeNothing) {
    router.go(QStringLiteral("/chats"));
    // A refused path must throw before the stack is touched, which leaves /chats as the sole
    // entry.
    EXPECT_THROW(router.go(QStringLiteral("/nowhere")), UnknownRouteError);
    EXPECT_THROW(router.push(QStringLiteral("/nowhere")), UnknownRouteError);
    EXPECT_EQ(paths(), std::vector<QString>{"/chats"});
}

TEST_F(RouterTest, ReportsEveryChangeOfTheStack) {
    int changes = 0;
    QObject::connect(&router, &Router::stackChanged, [&] { ++changes; });
    router.go(QStringLiteral("/chats"));
    router.push(QStringLiteral("/settings"));
    router.pop();
    router.pop();  // refused: nothing changes
    // One signal each for go, push and the first pop; the pop refused on the last entry emits
    // none.
    EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace platform::ui
