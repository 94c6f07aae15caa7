/*
 * Runs the application's route table from the splash page to the page a user lands on, with real
 * widgets and the fixture's server. openAtSplash() installs the sign-in pages with services taken
 * from the fixture, creates the router and shows its view. Each test first calls start(), and
 * signs in or sets a call where needed, because the splash reads that state once it is on screen.
 * The tests then wait for a path instead of calling the decision directly.
 */
#include "session_fixture.h"

#include "accounts/login_screen.h"
#include "calls/call_cubit.h"
#include "platform/ui/router.h"
#include "platform/ui/router_view.h"
#include "root/splash/sign_in_pages.h"
#include "root/splash/splash_screen.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/widgets/app_form_field.h"

#include <QTest>

namespace tandrell::shell {
namespace {

using accounts::testkit::SessionFixture;

// The road from the splash page to the first page, through the application's route table.
class SignInPagesTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        calls = std::make_unique<calls::CallCubit>(repository, logger, storage);
    }
    // The view points at the router, and the pages use the fixture's session objects, so they go
    // in this order, before the fixture's own clean-up.
    void TearDown() override {
        view.reset();
        routerObject.reset();
        SessionFixture::TearDown();
    }

    void openAtSplash() {
        ShellPages pages = ShellPages::placeholders();
        installSignInPages(pages, [this] {
            SignInPageServices s;
            s.auth = cubit.get();
            s.logger = &logger;
            s.connectivity = connectivity.get();
            s.secureStore = secureStore.get();
            s.notices = &notices;
            s.callCubit = calls.get();
            // With this answer the ordinary call check would drop a call from the stack. The
            // live-call test still expects the call view, so it passes only by the fast path,
            // which does not ask.
            s.isCallFinished = [](std::string) -> QCoro::Task<bool> {
                co_return true;
            };
            return s;
        });
        routerObject = createRouter(pages, notices);
        view = std::make_unique<platform::ui::RouterView>(
            routerObject.get(), nullptr, platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
        view->resize(1100, 760);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    QWidget* topPage() const { return view->pageWidget(routerObject->stack().back().key); }

    UiNotificationCubit notices;
    std::unique_ptr<calls::CallCubit> calls;
    std::unique_ptr<platform::ui::Router> routerObject;
    std::unique_ptr<platform::ui::RouterView> view;
};

TEST_F(SignInPagesTest, SignedOutGoesFromTheSplashToTheLoginScreen) {
    start();
    openAtSplash();
    ASSERT_TRUE(waitUntil([this] { return routerObject->currentPath() == QStringLiteral("/login"); }));
    EXPECT_EQ(routerObject->stack().size(), 1u);
    ASSERT_TRUE(waitUntil([this] { return topPage() != nullptr; }));
    QWidget* page = topPage();
    EXPECT_TRUE(qobject_cast<accounts::LoginScreen*>(page) || page->findChild<accounts::LoginScreen*>());
}

TEST_F(SignInPagesTest, SigningInOnTheLoginScreenReachesTheChats) {
    start();
    openAtSplash();
    accounts::LoginScreen* login = nullptr;
    // The path can change before the page and its fields exist, so one wait covers all three.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* page = routerObject->currentPath() == QStringLiteral("/login") ? topPage() : nullptr;
        login = page ? qobject_cast<accounts::LoginScreen*>(page) : nullptr;
        return login != nullptr && login->emailField() != nullptr;
    }));
    QTest::keyClicks(login->emailField()->field(), QStringLiteral("ann@example.test"));
    QTest::keyClicks(login->passwordField()->field(), QStringLiteral("Pass word 1"));
    QTest::keyClick(login->passwordField()->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return routerObject->currentPath() == QStringLiteral("/chats"); }));
    EXPECT_EQ(routerObject->stack().size(), 1u);
    EXPECT_TRUE(cubit->state().isLoggedIn);
    EXPECT_EQ(cubit->state().clientName, "Ann");
}

TEST_F(SignInPagesTest, SignedInGoesFromTheSplashToTheChats) {
    start();
    ASSERT_TRUE(run(cubit->login("ann@example.test", "Pass word 1")));
    // Whatever the login requested is finished and then forgotten here, so the single profile
    // request counted at the end belongs to the splash.
    settle();
    server.clearRequests();
    openAtSplash();
    ASSERT_TRUE(waitUntil([this] { return routerObject->currentPath() == QStringLiteral("/chats"); }));
    EXPECT_EQ(routerObject->stack().size(), 1u);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/getClient")).size(), 1u);
}

TEST_F(SignInPagesTest, ALiveCallGoesStraightToTheCallViewAndRefreshesTheProfileWhenItEnds) {
    start();
    ASSERT_TRUE(run(cubit->login("ann@example.test", "Pass word 1")));
    settle();
    calls::CallState ringing = calls->state();
    ringing.ongoingCall =
        calls::AppCallData{.state = "s", .uuid = "call-1", .callStatus = calls::CallStatus::ringing};
    // The call has to be in the holder before the splash opens, since the decision reads it at its
    // start.
    calls->emit(ringing);
    server.clearRequests();
    openAtSplash();
    ASSERT_TRUE(waitUntil([this] { return routerObject->currentPath() == QStringLiteral("/call"); }));
    EXPECT_EQ(routerObject->stack().size(), 2u);
    // The fast path leaves the profile alone while the call is live, although the pages are
    // already up.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/getClient")).empty());

    calls::CallState ended = calls->state();
    ended.ongoingCall->callStatus = calls::CallStatus::ended;
    // This state change is what lets the postponed refresh run, and exactly one request is
    // expected from it.
    calls->emit(ended);
    ASSERT_TRUE(waitUntil([this] { return server.requestsTo(QStringLiteral("/getClient")).size() == 1; }));
}

}  // namespace
}  // namespace tandrell::shell
