/*
 * Checks which route stack SplashDecision gives for combinations of session, call and time limits,
 * using the fixture's server. services() answers from the fields `call` and `finished` and records
 * what it was asked in `askedFinished` and `follower`, so a test sets the first two, runs the
 * decision and reads the others. Tests that need the decision after its run build it themselves;
 * the rest go through decide(). The last test leaves the decision out and checks how a finished
 * stack reaches a router.
 */
#include "session_fixture.h"

#include "platform/ui/router.h"
#include "root/splash/splash_decision.h"
#include "root/splash/splash_screen.h"

#include <QApplication>

namespace tandrell::shell {
namespace {

using accounts::testkit::SessionFixture;
using core::models::CallStatus;
using tandrell::testkit::ScriptedFailure;
using Json = core::models::Json;

constexpr const char* kEmail = "ann@example.test";
constexpr const char* kPassword = "Pass word 1";

class SplashDecisionTest : public SessionFixture {
protected:
    // Ends with the login's own requests settled and cleared, so that later request counts start
    // at zero and show only what the splash sends.
    void signIn() {
        start();
        ASSERT_TRUE(run(cubit->login(kEmail, kPassword)));
        settle();
        server.clearRequests();
    }

    // Only stores the credentials; the session stays signed out. The decision's silent sign-in is
    // what uses them.
    void rememberSignIn() {
        setSecure(accounts::secure_keys::kSavedEmail, QString::fromLatin1(kEmail));
        setSecure(accounts::secure_keys::kSavedPassword, QString::fromLatin1(kPassword));
    }

    // The lambdas read the fields when they are called, not when the services are built, so a test
    // can still change `call` or `finished` after creating the decision. The entries left unset
    // yield nothing.
    SplashServices services() {
        SplashServices s;
        s.currentCall = [this] {
            return call;
        };
        // A set `follower` means the decision is following the call, and the returned function
        // clears it. Tests use this both to send call states and to see that the following has
        // stopped.
        s.followCall = [this](std::function<void(std::optional<SplashCall>)> changed) {
            follower = std::move(changed);
            return std::function<void()>([this] { follower = nullptr; });
        };
        s.isCallFinished = [this](std::string uuid) -> QCoro::Task<bool> {
            askedFinished.push_back(uuid);
            co_return finished;
        };
        return s;
    }

    // Makes a new decision each time because run() works once per object.
    std::vector<QString> decide(SplashLimits limits = {}) {
        auto decision = std::make_shared<SplashDecision>(*cubit, logger, services(), limits);
        return run(decision->run());
    }

    static std::vector<QString> stack(std::initializer_list<const char*> paths) {
        std::vector<QString> result;
        for (const char* p : paths) {
            result.push_back(QString::fromLatin1(p));
        }
        return result;
    }

    std::optional<SplashCall> call;
    bool finished = false;
    std::vector<std::string> askedFinished;
    std::function<void(std::optional<SplashCall>)> follower;
};

// Each row sets up a session and a call and names the stack it must give. An unverified e-mail
// gives two routes, with the login page below the verification page, whether the user was signed
// in already or through the saved credentials.
TEST_F(SplashDecisionTest, SessionAndCallDecideTheFirstRoutes) {
    struct Case {
        const char* name;
        bool signedIn;
        bool verified;
        bool remembered;
        std::optional<CallStatus> callStatus;
        bool finished;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"signed out", false, true, false, std::nullopt, false, stack({"/login"})},
        {"signed out, remembered sign-in", false, true, true, std::nullopt, false, stack({"/chats"})},
        {"signed in", true, true, false, std::nullopt, false, stack({"/chats"})},
        {"signed in, e-mail not verified", true, false, false, std::nullopt, false,
         stack({"/login", "/email-verification"})},
        {"remembered sign-in, e-mail not verified", false, false, true, std::nullopt, false,
         stack({"/login", "/email-verification"})},
        {"signed in, call ended", true, true, false, CallStatus::ended, false, stack({"/chats"})},
        {"signed out, live call", false, true, false, CallStatus::connected, false, stack({"/login"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture, so the server's flag, the saved credentials and the stored
        // session are reset before start() or signIn() runs. Otherwise a remembered sign-in from
        // one row would sign in the next one.
        server.store().account(accountId)->isEmailVerified = c.verified;
        for (const char* key : {accounts::secure_keys::kSavedEmail, accounts::secure_keys::kSavedPassword}) {
            run(secureStore->remove(QString::fromLatin1(key)));
        }
        storage->seed(QString::fromLatin1(accounts::kAuthStorageKey), Json::object());
        if (c.signedIn) {
            signIn();
        } else {
            start();
        }
        if (c.remembered) {
            rememberSignIn();
        }
        server.clearRequests();
        call = c.callStatus ? std::optional<SplashCall>(SplashCall{"call-1", *c.callStatus, true})
                            : std::nullopt;
        finished = c.finished;
        EXPECT_EQ(decide(), c.expected);
        // A call that is present is put to the server once, whatever its status or the session:
        // the ended call and the signed-out live call both expect one question.
        EXPECT_EQ(askedFinished.size(), c.callStatus ? 1u : 0u);
        askedFinished.clear();
        // The profile is loaded once after every sign-in, the silent one included.
        const std::size_t profiles = c.signedIn || c.remembered ? 1u : 0u;
        // Waiting for "at least" lets a late request arrive; after settle() the exact count
        // catches a surplus one. With zero expected the wait passes at once, and the second check
        // does the work.
        EXPECT_TRUE(
            waitUntil([&] { return server.requestsTo(QStringLiteral("/getClient")).size() >= profiles; }));
        settle();
        EXPECT_EQ(server.requestsTo(QStringLiteral("/getClient")).size(), profiles);
    }
}

// Follows the fast path through its whole life: the stack comes without a profile or call request,
// following starts with stackApplied(), a connected call changes nothing, and an ended one
// releases a single profile request.
TEST_F(SplashDecisionTest, LiveCallTakesTheFastPathAndRefreshesTheProfileOnceItEnds) {
    signIn();
    call = SplashCall{"call-7", CallStatus::ringing, true};
    auto decision = std::make_shared<SplashDecision>(*cubit, logger, services());
    EXPECT_EQ(run(decision->run()), stack({"/chats", "/call"}));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/getClient")).empty());
    EXPECT_TRUE(askedFinished.empty());
    EXPECT_TRUE(
        logged("Splash: FSI-accept fast-path engaged (uuid=call-7, status=CallStatus.ringing); skipping "
               "/getClient + /getCallStatus"));
    // Gives queued work a chance to run, so a refresh started too early would show up as a set
    // follower.
    QCoreApplication::processEvents();
    EXPECT_FALSE(follower) << "the refresh waits until the stack is applied";
    decision->stackApplied();
    decision->stackApplied();  // applied once: one refresh
    ASSERT_TRUE(follower);
    // Moving from ringing to connected keeps the call live, so the refresh must go on waiting.
    follower(SplashCall{"call-7", CallStatus::connected, true});
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/getClient")).empty());
    follower(SplashCall{"call-7", CallStatus::ended, true});
    ASSERT_TRUE(waitUntil([this] { return server.requestsTo(QStringLiteral("/getClient")).size() == 1; }));
    EXPECT_FALSE(follower) << "stops following the call";
}

// Runs the same connected call with both server answers: "not finished" gives the chats with the
// call view on top, "finished" gives the chats alone.
TEST_F(SplashDecisionTest, ConnectedCallGoesToTheCallViewUnlessTheServerSaysItIsOver) {
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over);
        signIn();
        // The call turns live only after the fast path was passed: the call check decides.
        int reads = 0;
        auto decision = std::make_shared<SplashDecision>(*cubit, logger, [&] {
            SplashServices s = services();
            s.currentCall = [&reads]() -> std::optional<SplashCall> {
                // The first read belongs to the fast path and finds no call; from the second read
                // on, call-9 is there. The counter is captured by reference, so it has to outlive
                // the run.
                if (reads++ == 0) {
                    return std::nullopt;
                }
                return SplashCall{"call-9", CallStatus::connected, true};
            };
            return s;
        }());
        finished = over;
        EXPECT_EQ(run(decision->run()), over ? stack({"/chats"}) : stack({"/chats", "/call"}));
        EXPECT_EQ(askedFinished, std::vector<std::string>{"call-9"});
        EXPECT_TRUE(logged("isCallFinished: " + std::string(over ? "true" : "false")));
        askedFinished.clear();
    }
}

TEST_F(SplashDecisionTest, ExpiredRefreshTokenSignsOutAndFallsThroughToLogin) {
    // A router with bare pages is in place so that any navigation by the session check itself
    // would show as a changed path.
    auto router = std::make_unique<platform::ui::Router>(
        [] {
            platform::ui::RouteTable table;
            for (const char* path : {"/", "/login", "/chats"}) {
                table.addRoute(
                    {QString::fromLatin1(path), QString(), QString(), platform::ui::Transition::none, {}});
            }
            return table;
        }(),
        std::make_shared<platform::ui::NavigatorKey>());
    router->start();
    // The local variable hides the fixture's member of the same name, hence the explicit `this`.
    this->router = router.get();
    signIn();
    // Using up the refresh token on the server leaves the session with a stale one. Once the
    // access tokens have expired too, the session check can neither go on nor renew, and must sign
    // out.
    ASSERT_TRUE(server.store().rotate(QString::fromStdString(*cubit->state().refreshToken)));
    server.store().expireAccessTokens();
    EXPECT_EQ(decide(), stack({"/login"}));
    EXPECT_FALSE(cubit->state().isLoggedIn);
    // The startup check does not navigate by itself; the splash applies the stack.
    EXPECT_EQ(router->currentPath(), QStringLiteral("/"));
    this->router = nullptr;
}

// Stalls one server path per row and expects the matching limit to end the wait, log its warning
// and give a stack from the signed-in flag.
TEST_F(SplashDecisionTest, LimitsFallBackToTheSignedInFlag) {
    struct Case {
        const char* name;
        bool signedIn;
        const char* stalledPath;
        SplashLimits limits;
        std::vector<QString> expected;
        const char* warning;
    };
    // Each of these shortens one limit to 30 ms and keeps the others at their defaults, so the
    // row's outcome can be traced to that limit. The warnings hold fixed texts: a session check
    // cut at 30 ms still logs "5s".
    SplashLimits sessionShort;
    sessionShort.sessionCheck = std::chrono::milliseconds(30);
    SplashLimits silentShort;
    silentShort.silentSignIn = std::chrono::milliseconds(30);
    SplashLimits startupShort;
    startupShort.startup = std::chrono::milliseconds(30);
    const Case cases[] = {
        {"session check", true, "/getClient", sessionShort, stack({"/chats"}),
         "Splash: startup session validation timed out (5s); routing on hydrated state"},
        {"silent re-sign-in", false, "/login", silentShort, stack({"/login"}),
         "Splash: silent re-auth timed out (3s); falling through to /login"},
        {"whole startup, signed in", true, "/getClient", startupShort, stack({"/chats"}),
         "Splash: startup timed out (20s); forcing navigation"},
        {"whole startup, signed out", false, "/login", startupShort, stack({"/login"}),
         "Splash: startup timed out (20s); forcing navigation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storage->seed(QString::fromLatin1(accounts::kAuthStorageKey), Json::object());
        if (c.signedIn) {
            signIn();
        } else {
            start();
            rememberSignIn();
        }
        // Old lines are dropped so that the warning found below comes from this row.
        lines.clear();
        ScriptedFailure stall;
        stall.stall = true;
        // Scripted only after the sign-in, which needs the same paths to answer, and cleared at
        // the end of the row so that the next sign-in is not held up.
        server.script(QString::fromLatin1(c.stalledPath), stall);
        EXPECT_EQ(decide(c.limits), c.expected);
        EXPECT_TRUE(logged(c.warning));
        server.clearScripts();
    }
}

TEST_F(SplashDecisionTest, ScreenReplacesItselfWithTheStackInOrder) {
    platform::ui::RouteTable table;
    for (const char* path : {"/", "/login", "/email-verification", "/chats"}) {
        table.addRoute({QString::fromLatin1(path), QString(), QString(), platform::ui::Transition::none, {}});
    }
    platform::ui::Router router(std::move(table), std::make_shared<platform::ui::NavigatorKey>());
    router.start();
    // "/login" takes the place of "/", so two pages remain and not three. Only the second route is
    // pushed, which is why the log line checked below names it.
    applyRouteStack(router, stack({"/login", "/email-verification"}), logger, std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return router.stack().size() == 2; }));
    EXPECT_EQ(router.stack()[0].path, QStringLiteral("/login"));
    EXPECT_EQ(router.stack()[1].path, QStringLiteral("/email-verification"));
    EXPECT_TRUE(logged("🟢 Pushing route: /email-verification"));
}

}  // namespace
}  // namespace tandrell::shell
