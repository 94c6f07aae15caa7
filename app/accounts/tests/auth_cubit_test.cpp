/*
 * Takes the AuthCubit session through its life: sign-in, restore at start, token refresh, silent
 * re-sign-in and sign-out. A test prepares the scripted server, the secure store and the plain
 * state storage, runs a cubit call and compares the state, both stores, the notices and the log.
 * Tokens belong in the secure store and must not show up in the plain storage. Calling start()
 * again plays a restart over the same stores, so whatever it should find has to be in place before
 * the call.
 */
#include "session_fixture.h"

#include "core/api/api_exceptions.h"
#include "platform/ui/router.h"

#include <algorithm>

namespace tandrell::accounts::testkit {
namespace {

using tandrell::testkit::ApiReply;
using tandrell::testkit::ScriptedFailure;

constexpr const char* kEmail = "ann@example.test";
const QString kPassword = QStringLiteral("Pass word 1");

class AuthCubitTest : public SessionFixture {
protected:
    // Signs in through the real login call, so the server's tokens, the state and the secure store
    // agree when a test begins.
    void signIn() {
        start();
        const auto response = run(cubit->login(kEmail, kPassword.toStdString()));
        ASSERT_TRUE(response);
        settle();
    }

    // The account's push tokens as the server last reported them.
    void givePushTokens(const std::vector<std::string>& texts) {
        // Works on a copy and publishes it whole. The tokens are added to those already in the
        // state, not put in their place.
        AuthState next = cubit->state();
        for (const auto& text : texts) {
            core::models::PushMessageToken token;
            token.token = text;
            token.type = "desktop";
            next.localPushMessageTokens.push_back(token);
        }
        cubit->publish(next);
    }
};

TEST_F(AuthCubitTest, SignInWithGoodCredentialsKeepsTheTokensOnlyInTheSecureStore) {
    signIn();
    const AuthState& state = cubit->state();
    EXPECT_TRUE(state.isLoggedIn);
    EXPECT_EQ(state.clientId, accountId);
    EXPECT_EQ(state.clientName, "Ann");
    EXPECT_EQ(state.clientEmail, kEmail);
    EXPECT_TRUE(state.isEmailVerified);
    // Both are dereferenced below, so the test stops here if either is missing.
    ASSERT_TRUE(state.accessToken && state.refreshToken);
    EXPECT_EQ(secure(secure_keys::kAccessToken), QString::fromStdString(*state.accessToken));
    EXPECT_EQ(secure(secure_keys::kRefreshToken), QString::fromStdString(*state.refreshToken));

    // Searches the whole stored text, so a token would be found under whatever key it was written.
    const std::string stored = storedState().dump();
    EXPECT_NE(stored.find("\"isLoggedIn\":true"), std::string::npos) << stored;
    EXPECT_EQ(stored.find(*state.accessToken), std::string::npos) << stored;
    EXPECT_EQ(stored.find(*state.refreshToken), std::string::npos) << stored;
    EXPECT_TRUE(notifier.notices.empty());
    // Neither the password nor the access token may appear in the log.
    EXPECT_FALSE(anyLineContains(kPassword.toStdString()));
    EXPECT_FALSE(anyLineContains(*state.accessToken));
}

TEST_F(AuthCubitTest, FailedSignInShowsTheServersMessageAndLeavesNoSession) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString notice;
    };
    // The first case needs no script, because the server itself refuses the password. In the last
    // one the login succeeds and the profile fails, so tokens that were already received have to
    // be dropped again.
    const Case cases[] = {
        {"wrong password", [] {}, QStringLiteral("Invalid credentials")},
        {"unreadable answer",
         [this] {
             answer(QStringLiteral("/login"), ApiReply::data(Json{{"id", 1}}));
         },
         QStringLiteral("tr:authIncorrectCredentials")},
        {"profile refused after the sign-in",
         [this] {
             answer(QStringLiteral("/getClient"),
                    ApiReply::message(500, QStringLiteral("profile store down")));
         },
         QStringLiteral("profile store down")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        notifier.notices.clear();
        c.arrange();
        // The other cases send the right password, so that their failure can come from the script
        // alone.
        const std::string password =
            std::string(c.name) == "wrong password" ? "nope" : kPassword.toStdString();
        EXPECT_TRUE(failureOf(cubit->login(kEmail, password)));
        settle();
        ASSERT_EQ(notifier.notices.size(), 1u);
        EXPECT_EQ(notifier.notices[0].first, "error");
        EXPECT_EQ(notifier.notices[0].second, c.notice);
        EXPECT_FALSE(cubit->state().isLoggedIn);
        // A half-finished sign-in would show here: the state and the secure store must both be
        // empty of tokens, not just marked signed out.
        EXPECT_FALSE(cubit->state().accessToken);
        EXPECT_FALSE(cubit->state().clientId);
        EXPECT_FALSE(secure(secure_keys::kAccessToken));
        EXPECT_FALSE(secure(secure_keys::kRefreshToken));
        // Otherwise a script of this case could answer the next one's requests.
        server.clearScripts();
    }
}

TEST_F(AuthCubitTest, RestartRestoresTheSessionFromTheSecureStore) {
    signIn();
    // A copy, because start() replaces the session this state came from.
    const AuthState before = cubit->state();
    // Forgets the first login, so that the empty /login list below proves the restart did not sign
    // in again.
    server.clearRequests();
    start();
    EXPECT_EQ(cubit->state(), before);
    // The restored tokens work against the server.
    const auto profile = run(cubit->getClient());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->email, kEmail);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/login")).empty());
    EXPECT_TRUE(logged("[AuthCubit] fromJson — restored isLoggedIn=true hasAccess=true hasRefresh=true"));
}

TEST_F(AuthCubitTest, RestoreRuleAndEarlierStoredForms) {
    const Json signedInJson = Json::parse(R"({"isLoggedIn": true, "isEmailVerified": true, "clientId": 7,
        "clientName": "Ann", "clientEmail": "ann@example.test",
        "profilePicture": {"uploadedFileName": "u", "originalFileName": "o", "fileUrl": "/f"},
        "createdAt": null, "localPushMessageTokens": [{"token": "p1", "type": "desktop", "isPushKit": false}],
        "isDeveloper": false})");
    // The earlier form differs in one way: the tokens lie in the plain state itself.
    Json legacyJson = signedInJson;
    legacyJson["accessToken"] = "old-access";
    legacyJson["refreshToken"] = "old-refresh";
    struct Case {
        const char* name;
        Json stored;
        std::optional<QString> access, refresh;  // in the secure store before the start
        bool loggedIn;
        std::optional<std::string> expectAccess, expectRefresh;
        const char* logLine;
    };
    // The session survives just when a non-empty access token is found. A refresh token alone is
    // not enough and is removed along with the session. Tokens from the earlier form are used when
    // the secure store has none; with "a2" stored there, "old-access" is ignored.
    const Case cases[] = {
        {"both tokens stored", signedInJson, QStringLiteral("a1"), QStringLiteral("r1"), true, "a1", "r1",
         "restored isLoggedIn=true hasAccess=true hasRefresh=true"},
        {"refresh token only", signedInJson, std::nullopt, QStringLiteral("r1"), false, std::nullopt,
         std::nullopt,
         "coercing to logged-out (isLoggedIn=true but accessToken empty); hadRefreshToken=true"},
        {"empty access token", signedInJson, QString(), QStringLiteral("r1"), false, std::nullopt,
         std::nullopt, "hadRefreshToken=true"},
        {"no tokens", signedInJson, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt,
         "hadRefreshToken=false"},
        {"earlier form, empty secure store", legacyJson, std::nullopt, std::nullopt, true, "old-access",
         "old-refresh", "hasAccess=true"},
        {"earlier form, secure store wins", legacyJson, QStringLiteral("a2"), QStringLiteral("r2"), true,
         "a2", "r2", "hasAccess=true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        // The old cubit goes first, so that it cannot write its own state over the seeded one.
        cubit.reset();
        storage->seed(QString::fromLatin1(kAuthStorageKey), c.stored);
        run(secureStore->remove(QString::fromLatin1(secure_keys::kAccessToken)));
        run(secureStore->remove(QString::fromLatin1(secure_keys::kRefreshToken)));
        // An empty string is written as well: the third case stores an empty access token, which
        // must count the same as none.
        if (c.access) {
            setSecure(secure_keys::kAccessToken, *c.access);
        }
        if (c.refresh) {
            setSecure(secure_keys::kRefreshToken, *c.refresh);
        }
        start();
        const AuthState& state = cubit->state();
        EXPECT_EQ(state.isLoggedIn, c.loggedIn);
        EXPECT_EQ(state.accessToken, c.expectAccess);
        EXPECT_EQ(state.refreshToken, c.expectRefresh);
        // Everything but the session itself is kept.
        EXPECT_EQ(state.clientId, 7);
        EXPECT_EQ(state.clientName, "Ann");
        EXPECT_TRUE(state.profilePicture);
        EXPECT_EQ(state.localPushMessageTokens.size(), 1u);
        EXPECT_TRUE(logged(c.logLine));
        // The state holds standard strings and the secure store Qt strings; this brings the
        // expectation into the second form and keeps "absent" absent.
        const auto toQString = [](const std::optional<std::string>& v) {
            return v ? std::optional<QString>(QString::fromStdString(*v)) : std::nullopt;
        };
        // Checks the move as well as the restore: tokens of the earlier form end up in the secure
        // store, and a lone refresh token is gone from it.
        EXPECT_EQ(secure(secure_keys::kAccessToken), toQString(c.expectAccess));
        EXPECT_EQ(secure(secure_keys::kRefreshToken), toQString(c.expectRefresh));
        // Holds for the earlier form too, which had both keys in the plain state when it was
        // seeded.
        EXPECT_FALSE(storedState().contains("accessToken"));
        EXPECT_FALSE(storedState().contains("refreshToken"));
    }
}

TEST_F(AuthCubitTest, UnreadableSecureStoreRestoresSignedOut) {
    storage->seed(QString::fromLatin1(kAuthStorageKey), Json{{"isLoggedIn", true}, {"clientName", "Ann"}});
    // Set before the start, so that the very first token read fails. Just the session is lost
    // then; the name from the plain storage stays.
    secureStore->failWith(QStringLiteral("keyring locked"));
    start();
    EXPECT_FALSE(cubit->state().isLoggedIn);
    EXPECT_EQ(cubit->state().clientName, "Ann");
    EXPECT_TRUE(logged("keyring locked"));
    // Lets the store work again for whatever still uses it after this test.
    secureStore->failWith(std::nullopt);
}

// A stored client id that fits no 64-bit integer makes the stored state unreadable: the holder starts from
// its initial state rather than from an undefined number.
TEST_F(AuthCubitTest, AStoredClientIdBeyond64BitsStartsFromTheInitialState) {
    storage->seed(QString::fromLatin1(kAuthStorageKey),
                  Json::parse(R"({"isLoggedIn": true, "clientId": 1e300, "clientName": "Ann"})"));
    // Both tokens are present, so the signed-out result can come from the bad client id alone.
    setSecure(secure_keys::kAccessToken, QStringLiteral("a1"));
    setSecure(secure_keys::kRefreshToken, QStringLiteral("r1"));
    start();
    EXPECT_FALSE(cubit->state().isLoggedIn);
    EXPECT_EQ(cubit->state().clientId, std::nullopt);
    // The name was readable, yet it is dropped too: the stored state is taken whole or not at all.
    EXPECT_EQ(cubit->state().clientName, std::nullopt);
}

TEST_F(AuthCubitTest, RestoreIsSharedByEveryCaller) {
    storage->seed(QString::fromLatin1(kAuthStorageKey), Json{{"isLoggedIn", true}, {"clientName", "Ann"}});
    setSecure(secure_keys::kAccessToken, QStringLiteral("a-0"));
    setSecure(secure_keys::kRefreshToken, QStringLiteral("r-0"));
    secureStore->journal.clear();
    // Keeps the reads waiting until release(), so that the test can look at the cubit in the
    // middle of a restore.
    secureStore->hold();
    cubit = std::make_unique<AuthCubit>(logger, repository, notifier, options());
    // Each caller looks at the tokens as soon as its wait is over.
    const auto tokenAfterRestore = [this]() -> QCoro::Task<std::optional<std::string>> {
        QCoro::Task<void> restoring = cubit->restoreSessionTokens();
        co_await restoring;
        co_return cubit->state().accessToken;
    };
    // A QCoro task runs at once up to its first wait, so both callers are already waiting when the
    // next checks run.
    auto first = tokenAfterRestore();
    auto second = tokenAfterRestore();
    EXPECT_FALSE(cubit->sessionTokensRestored());
    EXPECT_EQ(secureStore->held(), 1) << "one restore, waiting for the store";

    secureStore->release();
    EXPECT_EQ(run(std::move(first)), "a-0");
    EXPECT_EQ(run(std::move(second)), "a-0");
    EXPECT_TRUE(cubit->sessionTokensRestored());
    EXPECT_TRUE(cubit->state().isLoggedIn);
    // A wait after the run ended completes at once, without reading again.
    run(tokenAfterRestore());
    // Three waits, but one read of each key: the callers shared a single run.
    EXPECT_EQ(secureStore->journal,
              (std::vector<std::string>{"read session_access_token", "read session_refresh_token"}));
}

TEST_F(AuthCubitTest, ExpiredAccessTokenIsRefreshedAndTheNewPairStored) {
    signIn();
    const AuthState before = cubit->state();
    // The client still holds the old token, so the profile request is refused first and has to go
    // through a refresh before it succeeds.
    server.store().expireAccessTokens();
    const auto profile = run(cubit->getClient());
    ASSERT_TRUE(profile);
    settle();
    EXPECT_EQ(server.requestsTo(QStringLiteral("/refreshToken")).size(), 1u);
    EXPECT_TRUE(cubit->state().isLoggedIn);
    ASSERT_TRUE(cubit->state().accessToken);
    // Both tokens must be new, because the server replaces the refresh token along with the access
    // token.
    EXPECT_NE(cubit->state().accessToken, before.accessToken);
    EXPECT_NE(cubit->state().refreshToken, before.refreshToken);
    EXPECT_EQ(secure(secure_keys::kAccessToken), QString::fromStdString(*cubit->state().accessToken));
    EXPECT_EQ(secure(secure_keys::kRefreshToken), QString::fromStdString(*cubit->state().refreshToken));
    // The rotated pair survives a restart.
    const AuthState rotated = cubit->state();
    start();
    EXPECT_EQ(cubit->state(), rotated);
}

// A refused refresh token ends the session in both cases. With startup validation the navigation
// alone is left out, so the router stays at /chats.
TEST_F(AuthCubitTest, RejectedRefreshTokenSignsOutAndNavigatesUnlessValidatingAtStart) {
    struct Case {
        bool startupValidation;
        QString expectedPath;
    };
    for (const Case& c : {Case{false, QStringLiteral("/login")}, Case{true, QStringLiteral("/chats")}}) {
        SCOPED_TRACE(c.startupValidation);
        auto routerAtChats = makeRouter(QStringLiteral("/chats"));
        // Set before the sign-in, so that the router is in place when the session ends.
        router = routerAtChats.get();
        signIn();
        // The server rotates the refresh token away, so the one the client holds is rejected.
        ASSERT_TRUE(server.store().rotate(QString::fromStdString(*cubit->state().refreshToken)));
        server.store().expireAccessTokens();
        EXPECT_FALSE(run(cubit->getClient(c.startupValidation)));
        settle();
        EXPECT_FALSE(cubit->state().isLoggedIn);
        EXPECT_FALSE(cubit->state().accessToken);
        EXPECT_FALSE(secure(secure_keys::kAccessToken));
        EXPECT_FALSE(secure(secure_keys::kRefreshToken));
        // For the second case this is true at once; the settle() above gives an unwanted
        // navigation the time to show itself.
        ASSERT_TRUE(waitUntil([&] { return router->currentPath() == c.expectedPath; }))
            << router->currentPath().value_or("none").toStdString();
        // The router belongs to this round and is destroyed with it.
        router = nullptr;
    }
}

// The session ends when the server refuses the refresh token, not when a request fails for other
// reasons. Neither a 401 that stays after a good refresh nor a connection lost during the refresh
// proves the session invalid.
TEST_F(AuthCubitTest, ProfileFailuresThatKeepTheSession) {
    signIn();
    struct Case {
        const char* name;
        ScriptedFailure failure;
    };
    ScriptedFailure unauthorized;
    unauthorized.reply = ApiReply::message(401, QStringLiteral("not allowed"));
    unauthorized.times = 2;  // the request and its retry after the refresh
    ScriptedFailure refreshDropped;
    refreshDropped.drop = true;
    refreshDropped.times = -1;
    for (const auto& c :
         {Case{"unauthorized", unauthorized}, Case{"network during refresh", refreshDropped}}) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "network during refresh") {
            // Without an expired token the client would have no reason to call /refreshToken, and
            // the script would not be used.
            server.store().expireAccessTokens();
            script(QStringLiteral("/refreshToken"), c.failure);
        } else {
            script(QStringLiteral("/getClient"), c.failure);
        }
        // The failure shows as an empty result, not as an exception.
        EXPECT_FALSE(run(cubit->getClient()));
        EXPECT_TRUE(cubit->state().isLoggedIn);
        server.clearScripts();
    }
}

TEST_F(AuthCubitTest, ProfileWhileSignedOutSendsNothing) {
    start();
    // With no session the call gives an empty result without asking the server.
    EXPECT_FALSE(run(cubit->getClient()));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/getClient")).empty());
}

TEST_F(AuthCubitTest, SilentReSignInFromTheRememberedSignIn) {
    struct Case {
        const char* name;
        std::optional<QString> remember;
        std::optional<QString> email;
        std::optional<QString> password;
        // The defaults describe an attempt that ends before any request, so rows for such cases
        // can stop after the password.
        bool online = true;
        bool verified = true;
        bool expected = false;
        // Kept apart from the returned value: an account with an unverified e-mail is signed in,
        // yet the call answers false.
        bool signedIn = false;
        bool requested = false;
        const char* logLine = nullptr;
    };
    // Spaces and capitals as a user may have typed them; the login request must carry the plain
    // lower-case address.
    const QString email = QStringLiteral("  Ann@Example.TEST ");
    // An absent remember flag counts as on, and just the stored "false" turns the attempt off. An
    // empty password is treated as a missing one. The last row shows that a password changed
    // elsewhere costs one request and then fails.
    const Case cases[] = {
        {"remember absent", std::nullopt, email, kPassword, true, true, true, true, true,
         "silent re-auth succeeded"},
        {"remember true, unverified", QStringLiteral("true"), email, kPassword, true, false, false, true,
         true, "silent re-auth succeeded"},
        {"remember false", QStringLiteral("false"), email, kPassword},
        {"no password", QStringLiteral("true"), email, QString()},
        {"no e-mail", QStringLiteral("true"), std::nullopt, kPassword},
        {"offline", QStringLiteral("true"), email, kPassword, false, true, false, false, false,
         "skipping (offline), falling back to /login"},
        {"password changed", QStringLiteral("true"), email, QStringLiteral("old"), true, true, false, false,
         true, "silent re-auth failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key :
             {secure_keys::kRememberMe, secure_keys::kSavedEmail, secure_keys::kSavedPassword}) {
            // A row writes just the values it has, so the keys of the row before must go first.
            run(secureStore->remove(QString::fromLatin1(key)));
        }
        if (c.remember) {
            setSecure(secure_keys::kRememberMe, *c.remember);
        }
        if (c.email) {
            setSecure(secure_keys::kSavedEmail, *c.email);
        }
        if (c.password) {
            setSecure(secure_keys::kSavedPassword, *c.password);
        }
        reachability->setOnline(c.online);
        server.store().account(accountId)->isEmailVerified = c.verified;
        // An empty stored state, so that no earlier session is restored and the attempt alone
        // decides the result.
        storage->seed(QString::fromLatin1(kAuthStorageKey), Json::object());
        start();
        server.clearRequests();
        // Cleared after the start, so that the log check sees the lines of the attempt and not
        // those of the restore.
        lines.clear();
        EXPECT_EQ(run(cubit->tryAutoLoginFromSavedCredentials()), c.expected);
        settle();
        EXPECT_EQ(cubit->state().isLoggedIn, c.signedIn);
        const auto logins = server.requestsTo(QStringLiteral("/login"));
        EXPECT_EQ(logins.size(), c.requested ? 1u : 0u);
        if (!logins.empty()) {
            // A missing JSON body or user name gives null here, which fails the comparison instead
            // of throwing.
            EXPECT_EQ(logins[0].json.value_or(Json()).value("username", Json()), kEmail);
        }
        if (c.signedIn) {
            EXPECT_EQ(secure(secure_keys::kAccessToken), QString::fromStdString(*cubit->state().accessToken));
            // The profile follows, as after every sign-in.
            ASSERT_TRUE(
                waitUntil([&] { return server.requestsTo(QStringLiteral("/getClient")).size() == 1; }));
            ASSERT_TRUE(
                waitUntil([&] { return cubit->state().clientName == std::optional<std::string>("Ann"); }));
            EXPECT_EQ(cubit->state().clientEmail, std::optional<std::string>(kEmail));
        }
        if (c.logLine) {
            EXPECT_TRUE(logged(c.logLine));
        }
        // Silent means silent: even a refused password shows the user nothing.
        EXPECT_TRUE(notifier.notices.empty());
        EXPECT_FALSE(anyLineContains(kPassword.toStdString()));
        // Ends the session before the next row, which has to begin signed out.
        if (cubit->state().isLoggedIn) {
            run(cubit->logout(false));
        }
    }
    reachability->setOnline(true);
}

TEST_F(AuthCubitTest, SilentReSignInGivesUpAtItsLimitAndWhenTheStoreFails) {
    setSecure(secure_keys::kSavedEmail, QString::fromLatin1(kEmail));
    setSecure(secure_keys::kSavedPassword, kPassword);
    // The stalled login gets no answer, so the cubit's own limit has to end the attempt; 50 ms
    // keeps the test short.
    start([](AuthCubit::Options& o) { o.silentSignInLimit = std::chrono::milliseconds(50); });
    ScriptedFailure stall;
    stall.stall = true;
    script(QStringLiteral("/login"), stall);
    EXPECT_FALSE(run(cubit->tryAutoLoginFromSavedCredentials()));
    EXPECT_TRUE(logged("tryAutoLoginFromSavedCredentials: silent re-auth timed out (network stalled): "));
    EXPECT_FALSE(cubit->state().isLoggedIn);

    // Set after the start, so that it is the read of the saved sign-in that fails and not the
    // restore of the tokens.
    secureStore->failWith(QStringLiteral("keyring locked"));
    EXPECT_FALSE(run(cubit->tryAutoLoginFromSavedCredentials()));
    EXPECT_TRUE(logged("tryAutoLoginFromSavedCredentials: could not read SecureStorage: keyring locked"));
    secureStore->failWith(std::nullopt);
    EXPECT_TRUE(notifier.notices.empty());
}

TEST_F(AuthCubitTest, SignOutRemovesPushTokensAndTheSessionButKeepsTheRememberedSignIn) {
    auto routerAtChats = makeRouter(QStringLiteral("/chats"));
    router = routerAtChats.get();
    setSecure(secure_keys::kRememberMe, QStringLiteral("true"));
    setSecure(secure_keys::kSavedEmail, QString::fromLatin1(kEmail));
    setSecure(secure_keys::kSavedPassword, kPassword);
    int callSideResets = 0;
    // Replaces the call-side reset with a counter, to show that a sign-out runs it exactly once.
    start([&](AuthCubit::Options& o) {
        o.resetCallSide = [&callSideResets]() -> QCoro::Task<void> {
            ++callSideResets;
            co_return;
        };
    });
    run(cubit->login(kEmail, kPassword.toStdString()));
    // The empty text is there on purpose: of these three tokens just two may be sent for removal.
    givePushTokens({"desktop-token", "phone-token", ""});
    settle();
    // Leaves out the login and profile requests, so the removal list covers the sign-out alone.
    server.clearRequests();

    run(cubit->logout());
    settle();
    const auto removals = server.requestsTo(QStringLiteral("/setPushMessageTokens"));
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].json->at("pushMessageTokens"), Json::array());
    EXPECT_EQ(removals[0].json->at("removeTokens"), (Json{"desktop-token", "phone-token"}));
    EXPECT_EQ(callSideResets, 1);

    const AuthState& state = cubit->state();
    EXPECT_FALSE(state.isLoggedIn);
    EXPECT_FALSE(state.accessToken || state.refreshToken || state.clientId || state.clientName ||
                 state.clientEmail);
    // What does not belong to the session stays: the verified flag and the local push tokens, the
    // empty one included.
    EXPECT_TRUE(state.isEmailVerified);
    EXPECT_EQ(state.localPushMessageTokens.size(), 3u);
    EXPECT_FALSE(secure(secure_keys::kAccessToken));
    EXPECT_FALSE(secure(secure_keys::kRefreshToken));
    // The remembered sign-in must survive whole, because a later silent re-sign-in needs all three
    // values.
    EXPECT_EQ(secure(secure_keys::kRememberMe), QStringLiteral("true"));
    EXPECT_EQ(secure(secure_keys::kSavedEmail), QString::fromLatin1(kEmail));
    EXPECT_EQ(secure(secure_keys::kSavedPassword), kPassword);
    EXPECT_EQ(storedState().at("isLoggedIn"), false);
    // The key is still written, with null as its value, so at() finds it.
    EXPECT_TRUE(storedState().at("clientId").is_null());
    ASSERT_TRUE(waitUntil([&] { return router->currentPath() == QStringLiteral("/login"); }));
    router = nullptr;
}

// Only a sign-out the user did not ask for keeps the silent re-sign-in; the user's own leaves the e-mail for
// the form and nothing to sign in with.
TEST_F(AuthCubitTest, TheUsersSignOutEndsTheAutomaticSignInAForcedOneKeepsIt) {
    struct Case {
        const char* name;
        bool byUser;
        std::optional<QString> password;
        bool silentSignIn;
    };
    // The two differ in the saved password alone: the user's own sign-out removes it and leaves
    // the flag and the e-mail.
    const Case cases[] = {{"forced", false, kPassword, true}, {"by the user", true, std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSecure(secure_keys::kRememberMe, QStringLiteral("true"));
        setSecure(secure_keys::kSavedEmail, QString::fromLatin1(kEmail));
        setSecure(secure_keys::kSavedPassword, kPassword);
        start();
        run(cubit->login(kEmail, kPassword.toStdString()));
        // logout() also stands for the forced sign-out, so code acting for the user has to call
        // logoutByUser().
        run(c.byUser ? cubit->logoutByUser() : cubit->logout());
        EXPECT_FALSE(cubit->state().isLoggedIn);
        EXPECT_EQ(secure(secure_keys::kRememberMe), QStringLiteral("true"));
        EXPECT_EQ(secure(secure_keys::kSavedEmail), QString::fromLatin1(kEmail));
        EXPECT_EQ(secure(secure_keys::kSavedPassword), c.password);
        // What the next start's silent re-sign-in does.
        server.clearRequests();
        EXPECT_EQ(run(cubit->tryAutoLoginFromSavedCredentials()), c.silentSignIn);
        // With the password gone the attempt ends before any request, so the count is 0 and not a
        // refused login.
        EXPECT_EQ(server.requestsTo(QStringLiteral("/login")).size(), c.silentSignIn ? 1u : 0u);
        settle();
    }
}

TEST_F(AuthCubitTest, SignOutAlwaysCompletesAndNavigatesOnlyWhenAsked) {
    struct Case {
        const char* name;
        QString at;
        bool navigate;
        QString expectedPath;
        std::size_t expectedStackChanges;
    };
    // At /login already, the expected number of stack changes is 0: a sign-out must not open the
    // page a second time.
    const Case cases[] = {
        {"navigate from chats", QStringLiteral("/chats"), true, QStringLiteral("/login"), 1},
        {"already at login", QStringLiteral("/login"), true, QStringLiteral("/login"), 0},
        {"navigate false", QStringLiteral("/chats"), false, QStringLiteral("/chats"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = makeRouter(c.at);
        router = made.get();
        start([](AuthCubit::Options& o) {
            // The co_return after the throw is not reached, but it makes the lambda a coroutine.
            // The exception therefore arrives through the returned task when it is awaited, not
            // from the call itself.
            o.resetCallSide = []() -> QCoro::Task<void> {
                throw std::runtime_error("call engine gone");
                co_return;
            };
        });
        run(cubit->login(kEmail, kPassword.toStdString()));
        // Without a token no removal would be sent, and the scripted 500 below would not come into
        // play.
        givePushTokens({"desktop-token"});
        answer(QStringLiteral("/setPushMessageTokens"), ApiReply::message(500, QStringLiteral("down")));
        int changes = 0;
        // Connected after the login, so that just the changes of the sign-out are counted.
        QObject::connect(router, &platform::ui::Router::stackChanged, [&changes] { ++changes; });
        lines.clear();
        run(cubit->logout(c.navigate));
        settle();
        EXPECT_FALSE(cubit->state().isLoggedIn);
        // Both clean-up steps failed and each left its own line, so the first failure did not keep
        // the second step from running.
        EXPECT_TRUE(logged("Error during logout: "));
        EXPECT_TRUE(logged("Error clearing call state during logout: "));
        EXPECT_TRUE(logged("call engine gone"));
        // Delivers events that are still queued, so that a late navigation is counted before the
        // path is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(router->currentPath(), c.expectedPath);
        EXPECT_EQ(static_cast<std::size_t>(changes), c.expectedStackChanges);
        router = nullptr;
        server.clearScripts();
    }
}

TEST_F(AuthCubitTest, SignOutWithoutPushTokensSendsNoRemoval) {
    signIn();
    server.clearRequests();
    run(cubit->logout(false));
    // An empty removal list would be pointless, so no request is expected at all.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/setPushMessageTokens")).empty());
    EXPECT_FALSE(cubit->state().isLoggedIn);
}

TEST_F(AuthCubitTest, TokenUpdatesThroughTheHooksAreWrittenInOrder) {
    signIn();
    EXPECT_EQ(hooks->accessToken(), cubit->state().accessToken);
    EXPECT_EQ(hooks->refreshToken(), cubit->state().refreshToken);
    // Three updates while the store has not finished the first write.
    secureStore->journal.clear();
    // The first write hangs from here on, so the next two updates arrive while it is still
    // unfinished.
    secureStore->hold();
    run(hooks->onTokensRotated("a-1", "r-1"));
    run(hooks->onTokensRotated("a-2", "r-2"));
    // Passing nullopt removes the refresh token rather than leaving the old one in place.
    cubit->updateTokens("a-3", std::nullopt);
    EXPECT_EQ(secureStore->held(), 1) << "one write at a time";
    // The hooks answer from the current state and not from the store, so requests use the newest
    // token while its write is still waiting.
    EXPECT_EQ(hooks->accessToken(), "a-3");
    EXPECT_FALSE(hooks->refreshToken());
    secureStore->release();
    settle();

    // Each key sees the updates in the order they were made (a newer one may replace a waiting older one),
    // and the last one stays.
    std::vector<std::string> access;
    std::vector<std::string> refresh;
    // The journal mixes both keys; the order matters within each key, so the entries are sorted
    // into two lists.
    for (const std::string& entry : secureStore->journal) {
        (entry.find(secure_keys::kAccessToken) != std::string::npos ? access : refresh).push_back(entry);
    }
    // Tests that the entries seen form a subsequence of those made and end with the last one. Seen
    // a-1, a-3 passes, because a-2 may be replaced while it waits. Seen a-2, a-1 fails: the search
    // for a-1 begins behind a-2 and runs to the end.
    const auto inOrderEndingWithTheLast = [](const std::vector<std::string>& seen,
                                             const std::vector<std::string>& made) {
        auto next = made.begin();
        for (const std::string& entry : seen) {
            next = std::find(next, made.end(), entry);
            if (next == made.end()) {
                return false;
            }
            // Steps past the match, so an entry written twice does not match the same place again.
            ++next;
        }
        // An empty list fails too: nothing written is not the same as written in order.
        return !seen.empty() && seen.back() == made.back();
    };
    EXPECT_TRUE(
        inOrderEndingWithTheLast(access, {"write session_access_token=a-1", "write session_access_token=a-2",
                                          "write session_access_token=a-3"}))
        << ::testing::PrintToString(access);
    EXPECT_TRUE(inOrderEndingWithTheLast(
        refresh, {"write session_refresh_token=r-1", "write session_refresh_token=r-2",
                  "remove session_refresh_token"}))
        << ::testing::PrintToString(refresh);
    EXPECT_EQ(cubit->state().accessToken, "a-3");
    EXPECT_FALSE(cubit->state().refreshToken);
    EXPECT_EQ(secure(secure_keys::kAccessToken), QStringLiteral("a-3"));
    EXPECT_FALSE(secure(secure_keys::kRefreshToken));
    // Losing the refresh token alone does not end a running session.
    EXPECT_TRUE(cubit->state().isLoggedIn);

    // The access-token hook has nothing to tell on the desktop: it changes nothing.
    const AuthState before = cubit->state();
    // Emptied together with the request list, so that the hook's own effect can be seen: there
    // must be none.
    secureStore->journal.clear();
    server.clearRequests();
    run(hooks->onAccessTokenRotated());
    settle();
    EXPECT_EQ(cubit->state(), before);
    EXPECT_TRUE(secureStore->journal.empty()) << ::testing::PrintToString(secureStore->journal);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tandrell::accounts::testkit
