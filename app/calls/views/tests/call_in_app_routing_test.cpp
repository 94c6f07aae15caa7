/*
 * Checks how call states move the window between pages. The routing tests publish a call state,
 * let CallInAppRouting act on it, and then compare the router's path and the cubit's
 * showCallScreen flag with what is expected. The fixture's signedIn and serverFinished switches
 * feed that decision, so they are set before the state is published. The last test leaves the
 * cubit out and drives navigateToInCallScreen directly on a fresh router per case, checking the
 * page stack and when its task completes.
 */
#include "calls/views/call_in_app_routing.h"
#include "calls/views/call_navigation.h"
#include "views_fixture.h"

#include <QSignalSpy>

namespace tandrell::calls {
namespace {

using testkit::callRecord;
using testkit::waitUntil;

class CallInAppRoutingTest : public testkit::ViewsFixture {
protected:
    // The spy is attached only once the routing reports that it is listening, so `handled` counts
    // just what is decided after mounting. publishAndSettle reads that spy and therefore needs
    // mount() first.
    void mount() {
        routing = new CallInAppRouting(services(), view.get());
        routing->show();
        ASSERT_TRUE(waitUntil([&] { return routing->listening(); }));
        handled = std::make_unique<QSignalSpy>(routing, &CallInAppRouting::stateHandled);
    }
    // Publishes and waits until the rule has decided it (and the state it may publish in turn).
    void publishAndSettle(std::optional<AppCallData> call, bool flag) {
        // Taken before publishing, so a decision signalled during publishCall itself still counts
        // as new.
        const qsizetype before = handled->count();
        // Without this return the wait below would run out, since no stateHandled would follow.
        if (callCubit->state().ongoingCall == call && callCubit->state().showCallScreen == flag) {
            return;  // an equal state is not published
        }
        publishCall(std::move(call), flag);
        ASSERT_TRUE(waitUntil([&] { return handled->count() > before; }));
        drain();
        // If the rule left the flag alone, the first half holds at once. If it changed the flag,
        // that change is a second state which must be handled too: a rejected call published with
        // false on the call page ends with true, so the count has to reach before + 2.
        ASSERT_TRUE(waitUntil(
            [&] { return callCubit->state().showCallScreen == flag || handled->count() > before + 1; }));
        drain();
    }

    CallInAppRouting* routing = nullptr;
    std::unique_ptr<QSignalSpy> handled;
};

TEST_F(CallInAppRoutingTest, NavigationAndFlagRulesOverSessionFlagStatusServerAndPath) {
    // One row: the session, the published flag and call, the server's answer and the starting
    // path, then the path and flag expected once everything has settled.
    struct Case {
        bool signedIn;
        bool flag;
        std::optional<CallStatus> status;  // none: no call
        bool finished;
        QString from;
        QString to;
        bool flagAfter;
    };
    using S = CallStatus;
    const QString root = shell::paths::root, chats = shell::paths::chats, call = shell::paths::call,
                  settings = shell::paths::settings;
    const std::vector<Case> cases = {
        // No call: only the call page is left.
        {true, true, std::nullopt, false, call, chats, true},
        {true, true, std::nullopt, false, settings, settings, true},
        {false, true, std::nullopt, false, call, call, true},
        // A ringing or connecting call opens the call page over the chats, whatever the flag.
        {true, false, S::ringing, false, root, call, true},
        {true, true, S::ringing, false, chats, call, true},
        {true, false, S::connecting, false, settings, call, true},
        {true, true, S::ringing, false, call, call, true},
        // ... unless the server reports the call finished, or nobody is signed in.
        {true, false, S::ringing, true, chats, chats, false},
        {false, false, S::ringing, false, chats, chats, false},
        // A connected call only while the user wants to see it.
        {true, true, S::connected, false, chats, call, true},
        {true, false, S::connected, false, chats, chats, false},
        {true, true, S::connected, true, chats, chats, true},
        // An ended or rejected call leaves the call page; away from it the flag is set again.
        {true, true, S::ended, false, call, chats, true},
        // The flag rule sees the location the navigation rule has just left.
        {true, false, S::rejected, false, call, chats, true},
        {true, false, S::ended, false, chats, chats, true},
        {false, false, S::ended, false, chats, chats, false},
        {false, true, S::ended, false, call, call, true},
        // Disconnecting and idle records do nothing.
        {true, true, S::disconnecting, false, call, call, true},
        {true, false, S::idle, false, chats, chats, false},
    };
    mount();
    for (const Case& c : cases) {
        SCOPED_TRACE(testkit::describeCase(c.signedIn, c.flag, c.status, c.finished, c.from));
        signedIn = true;
        // The opposite flag makes the case's own state differ from the current one, so
        // publishAndSettle does not skip it, even in the rows without a call.
        publishAndSettle(std::nullopt, !c.flag);  // a neutral state in between
        // Placed after the neutral state, because a state without a call leaves the call page and
        // would undo a start at `call`.
        router->go(c.from);
        // Changed only now, as the neutral state is handled with a signed-in user.
        signedIn = c.signedIn;
        serverFinished = c.finished;
        std::optional<AppCallData> record;
        if (c.status) {
            record = callRecord(*c.status);
        }
        publishAndSettle(record, c.flag);
        EXPECT_EQ(path(), c.to);
        EXPECT_EQ(callCubit->state().showCallScreen, c.flagAfter);
    }
}

TEST_F(CallInAppRoutingTest, OnlyLaterStatesCountAndEachStateWithACallAsksTheServerOnce) {
    router->go(shell::paths::chats);
    // Published directly, since the spy that publishAndSettle needs does not exist before mount().
    publishCall(callRecord(CallStatus::ringing), true);
    drain();
    mount();
    drain();
    EXPECT_EQ(path(), shell::paths::chats) << "the state at subscription is not acted on";
    EXPECT_TRUE(finishedAsked.empty());

    serverFinished = true;
    publishCall(callRecord(CallStatus::connecting), true);
    ASSERT_TRUE(waitUntil([&] { return finishedAsked.size() == 1; }));
    drain();
    EXPECT_EQ(path(), shell::paths::chats) << "finished on the server: no navigation";
    // finishedAsked already holds one entry from the connecting call, so a size still at 1
    // afterwards shows that this state added none.
    publishCall(std::nullopt, true);
    drain();
    EXPECT_EQ(finishedAsked.size(), 1u) << "a state without a call asks nothing";
}

TEST_F(CallInAppRoutingTest, ACallOpenedFromTheSplashReturnsToTheChatsWhenClosed) {
    mount();
    ASSERT_EQ(path(), shell::paths::root);
    // The flag is published as false, yet a ringing call opens the page and turns the flag on.
    publishCall(callRecord(CallStatus::ringing), false);
    ASSERT_TRUE(waitUntil([&] { return path() == shell::paths::call; }));
    EXPECT_TRUE(callCubit->state().showCallScreen);
    // The splash is replaced, not kept underneath: the stack is chats then call, so one pop lands
    // on the chats.
    ASSERT_EQ(router->stack().size(), 2u);
    EXPECT_EQ(router->stack().front().path, shell::paths::chats);
    router->pop();
    EXPECT_EQ(path(), shell::paths::chats);
}

// Sets `closed` only after the navigation task has finished. Both pointers are used after the
// suspension, so their targets must outlive the returned task.
QCoro::Task<void> openAndNote(platform::ui::Router* router, bool* closed) {
    QCoro::Task<void> navigating = navigateToInCallScreen(router);
    co_await navigating;
    *closed = true;
}

TEST(CallNavigationTest, OpensTheCallViewOverTheChatsFromAnywhere) {
    struct Case {
        std::optional<QString> from;  // none: the router is not started
        std::vector<QString> stack;
    };
    const std::vector<Case> cases = {
        {shell::paths::root, {shell::paths::chats, shell::paths::call}},
        {shell::paths::chats, {shell::paths::chats, shell::paths::call}},
        {shell::paths::settings, {shell::paths::chats, shell::paths::call}},
        {shell::paths::call, {shell::paths::call}},
        {std::nullopt, {shell::paths::chats, shell::paths::call}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.value_or("unready").toStdString());
        shell::UiNotificationCubit notices;
        auto router = shell::createRouter(shell::ShellPages::placeholders(), notices);
        if (c.from) {
            router->go(*c.from);
            EXPECT_EQ(currentRouterPath(router.get()), c.from);
        } else {
            EXPECT_EQ(currentRouterPath(router.get()), std::nullopt);
        }
        bool closed = false;
        // A QCoro task runs eagerly up to its first suspension, so the stack can be read right
        // after this call without turning the event loop.
        QCoro::Task<void> opening = openAndNote(router.get(), &closed);
        std::vector<QString> stack;
        for (const platform::ui::RouteEntry& entry : router->stack()) {
            stack.push_back(entry.path);
        }
        EXPECT_EQ(stack, c.stack);
        // Two entries mean the call page was pushed and the task waits for its pop. Starting on
        // the call page pushes nothing, leaving one entry, and the task finishes without a pop.
        if (c.stack.size() == 2) {
            EXPECT_FALSE(closed) << "completes when the call page closes";
            router->pop();
        }
        tandrell::testkit::waitFor(std::move(opening));
        EXPECT_TRUE(closed);
    }
    EXPECT_TRUE(isAppShellRoot(shell::paths::chats));
    EXPECT_FALSE(isAppShellRoot(shell::paths::root));
    EXPECT_FALSE(isAppShellRoot(shell::paths::call));
    EXPECT_EQ(currentRouterPath(nullptr), std::nullopt);
}

}  // namespace
}  // namespace tandrell::calls
