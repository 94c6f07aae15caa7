/*
 * Runs the account operations of AuthCubit against a scripted server and checks the requests, the
 * user's notices, the session state and the remembered sign-in. One test crosses a table of
 * operations with a table of failures, so each pair goes through the same steps; the others follow
 * verification, deletion, password reset and the profile picture in detail. The cubit, server,
 * notifier and stores belong to the fixture and are shared by the rounds of a loop, so the loops
 * reset what a round has left behind.
 */
#include "session_fixture.h"

#include "platform/ui/router.h"

#include <QCoreApplication>

namespace tandrell::accounts::testkit {
namespace {

using tandrell::testkit::ApiReply;
using tandrell::testkit::ScriptedFailure;

class AccountOperationsTest : public SessionFixture {
protected:
    // Starts from a signed-in session with no notices, so that later counts cover the tested
    // operation alone.
    void signIn() {
        signInAccount();
        notifier.notices.clear();
    }
};

// One operation of the table: how to call it, what it sends, and its fallback text.
struct Operation {
    const char* name;
    QString path;
    std::function<QCoro::Task<void>(AuthCubit&)> run;
    // Receives the one request of the successful round and makes its own expectations on it.
    std::function<void(const tandrell::testkit::RecordedRequest&)> checkRequest;
    QString fallback;
    // False for an operation that shows its notice but does not throw, which in this table is the
    // deletion. The flag also leaves out the success round, since a successful deletion would end
    // the session that the later rows need.
    bool failsTowardsCaller = true;
};

// Gives the operations that return Json the same task type as deleteAccount, so that one table
// holds both. The task is taken by value and lives in the coroutine until it ends; a failure
// inside it still reaches the caller through co_await.
QCoro::Task<void> ignoreResult(QCoro::Task<Json> task) {
    co_await task;
}

std::vector<Operation> operations() {
    const auto body = [](Json expected) {
        // Captured by copy, because the check runs long after body() has returned. A request
        // without JSON is compared as null, which fails the expectation instead of throwing.
        return [expected](const tandrell::testkit::RecordedRequest& request) {
            EXPECT_EQ(request.json.value_or(Json()), expected);
        };
    };
    // The register row expects the generic core text as its fallback, the other rows a text of
    // their own. The e-mail for requestPasswordReset has a leading space and capitals on purpose:
    // it must arrive exactly as passed in.
    return {
        {"register", QStringLiteral("/register"),
         [](AuthCubit& c) { return ignoreResult(c.registerAccount("123456", "new secret")); },
         body(Json{{"password", "new secret"}, {"activationCode", "123456"}}),
         QString::fromLatin1(core::kGenericUserMessage)},
        {"requestVerificationCode", QStringLiteral("/requestVerificationCode"),
         [](AuthCubit& c) { return ignoreResult(c.requestVerificationCode()); },
         body(Json{{"type", "email"}}), QStringLiteral("tr:authSendVerificationCodeFailed")},
        {"verifyCode", QStringLiteral("/verifyCode"),
         [](AuthCubit& c) { return ignoreResult(c.verifyCode(48213)); },
         body(Json{{"type", "email"}, {"code", 48213}}), QStringLiteral("tr:authVerifyCodeFailed")},
        {"requestPasswordReset", QStringLiteral("/requestPasswordReset"),
         [](AuthCubit& c) { return ignoreResult(c.requestPasswordReset(" Ann@Example.test")); },
         body(Json{{"email", " Ann@Example.test"}}), QStringLiteral("tr:authResetPasswordFailed")},
        {"resetPassword", QStringLiteral("/resetPassword"),
         [](AuthCubit& c) { return ignoreResult(c.resetPassword(kAccountEmail, "fresh one", "654321")); },
         body(Json{{"email", kAccountEmail}, {"passwordResetCode", "654321"}, {"newPassword", "fresh one"}}),
         QStringLiteral("tr:authResetPasswordFailed")},
        {"deleteAccount", QStringLiteral("/deleteAccount"), [](AuthCubit& c) { return c.deleteAccount(); },
         [](const tandrell::testkit::RecordedRequest& request) {
             EXPECT_EQ(request.method, QByteArray("GET"));
             EXPECT_TRUE(request.body.isEmpty());
         },
         QStringLiteral("tr:authDeleteAccountFailed"), false},
        {"updateProfilePicture", QStringLiteral("/updateClientProfilePicture"),
         [](AuthCubit& c) { return ignoreResult(c.updateProfilePicture(QByteArray("\xFF\xD8jpeg", 6))); },
         [](const tandrell::testkit::RecordedRequest& request) {
             // Stops here on a wrong count, because the next lines index the first part.
             ASSERT_EQ(request.parts.size(), 1u);
             EXPECT_EQ(request.parts[0].name, QStringLiteral("profilePicture"));
             EXPECT_EQ(request.parts[0].fileName, QStringLiteral("profile_cropped.jpg"));
             EXPECT_EQ(request.parts[0].contentType, QStringLiteral("image/jpeg"));
             // The length is given as 6: two non-text bytes and the four letters of "jpeg".
             EXPECT_EQ(request.parts[0].bytes, QByteArray("\xFF\xD8jpeg", 6));
         },
         QStringLiteral("tr:authUpdateProfilePictureFailed")},
    };
}

TEST_F(AccountOperationsTest, EveryOperationSendsItsRequestAndTurnsFailuresIntoOneNotice) {
    // arrange puts the failure in place for one path, and notice gives the text the user should
    // then see. The latter takes the operation because the fallback differs from row to row.
    struct Failure {
        const char* name;
        std::function<void(const QString& path)> arrange;
        std::function<QString(const Operation&)> notice;
    };
    // These act on the shared client, server and reachability, so whatever one of them changes is
    // undone at the end of the round.
    const Failure failures[] = {
        {"server message",
         [this](const QString& path) {
             // A message from the server has to reach the user unchanged, ahead of the operation's
             // own fallback.
             answer(path, ApiReply::message(400, QStringLiteral("The server says no")));
         },
         [](const Operation&) {
             return QStringLiteral("The server says no");
         }},
        // Every refusal of the server carries a message of its own: only an answer that cannot be read has
        // none.
        {"answer without a message",
         [this](const QString& path) { answer(path, ApiReply::text(200, "accepted")); },
         [](const Operation& op) {
             return op.fallback;
         }},
        {"time-out",
         [this](const QString& path) {
             // Short, so that the stalled answer runs into the limit quickly.
             client.dio().options().inactivityTimeout = std::chrono::milliseconds(100);
             ScriptedFailure stall;
             stall.stall = true;
             script(path, stall);
         },
         [](const Operation&) {
             return QString::fromLatin1(core::kTimeoutUserMessage);
         }},
        {"offline", [this](const QString&) { reachability->setOnline(false); },
         [](const Operation&) {
             return QString::fromLatin1(core::kOfflineUserMessage);
         }},
    };
    signIn();
    // Read before the time-out case shortens it to 100 ms, so that each round can put it back.
    const auto defaultTimeout = client.dio().options().inactivityTimeout;
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        // A deletion's success signs out; it has a test of its own.
        if (op.failsTowardsCaller) {
            SCOPED_TRACE("success");
            run(op.run(*cubit));
            const auto sent = server.requestsTo(op.path);
            // Exactly one request: a repeated or missing call fails here, before the content is
            // looked at.
            ASSERT_EQ(sent.size(), 1u);
            op.checkRequest(sent[0]);
            server.clearRequests();
        }
        for (const Failure& failure : failures) {
            SCOPED_TRACE(failure.name);
            // A 200 answer would count as a successful deletion and sign the session out.
            if (!op.failsTowardsCaller && std::string(failure.name) == "answer without a message") {
                // The deletion does not read the answer.
                continue;
            }
            // Drops the success notices and those of the round before; the check below expects
            // exactly one.
            notifier.notices.clear();
            // A copy, since the comparison after the failure needs the old values.
            const AuthState before = cubit->state();
            failure.arrange(op.path);
            bool failed = false;
            try {
                run(op.run(*cubit));
            } catch (...) {
                failed = true;
            }
            EXPECT_EQ(failed, op.failsTowardsCaller);
            ASSERT_EQ(notifier.notices.size(), 1u);
            EXPECT_EQ(notifier.notices[0].first, QStringLiteral("error"));
            EXPECT_EQ(notifier.notices[0].second, failure.notice(op));
            // A failed operation changes nothing, and a failed deletion keeps the session.
            settle();
            EXPECT_EQ(cubit->state(), before);
            // All three are undone whichever failure was arranged, so a round never inherits the
            // offline state, the 100 ms limit or a script.
            reachability->setOnline(true);
            client.dio().options().inactivityTimeout = defaultTimeout;
            server.clearScripts();
        }
    }
}

TEST_F(AccountOperationsTest, OnlyASuccessfulVerificationMarksTheEmailVerified) {
    // Set before the sign-in, because the session takes the flag over from the server's account.
    server.store().account(accountId)->isEmailVerified = false;
    signIn();
    ASSERT_FALSE(cubit->state().isEmailVerified);
    // The wrong code comes first, while the flag is still false; after a success this check could
    // not tell a refused code from an ignored one.
    EXPECT_TRUE(failureOf(cubit->verifyCode(1111)));
    EXPECT_FALSE(cubit->state().isEmailVerified);
    EXPECT_EQ(notifier.notices.back().second, QStringLiteral("Invalid code"));

    notifier.notices.clear();
    run(cubit->verifyCode(server.store().verificationCode));
    EXPECT_TRUE(cubit->state().isEmailVerified);
    EXPECT_TRUE(notifier.notices.empty());
    // Nothing else of the session changed.
    AuthState expected = cubit->state();
    EXPECT_TRUE(expected.isLoggedIn);
    EXPECT_EQ(expected.clientName, "Ann");
}

TEST_F(AccountOperationsTest, DeletionSignsOutToLoginThenTellsTheUser) {
    auto routerAtSettings = makeRouter(QStringLiteral("/settings"));
    // The fixture holds a plain pointer and the local variable owns the router, so the pointer is
    // cleared at the end of the test.
    router = routerAtSettings.get();
    // A complete remembered sign-in, so that the checks at the end can prove that the deletion
    // erases it.
    setSecure(secure_keys::kRememberMe, QStringLiteral("true"));
    setSecure(secure_keys::kSavedEmail, QString::fromLatin1(kAccountEmail));
    setSecure(secure_keys::kSavedPassword, QString::fromLatin1(kAccountPassword));
    signIn();
    AuthState withTokens = cubit->state();
    core::models::PushMessageToken token;
    token.token = "desktop-reachability:d1";
    token.type = "windows";
    // An ordinary sign-out asks the server to remove such a token. With one present, the request
    // count below shows that a deletion leaves that call out.
    withTokens.localPushMessageTokens = {token};
    cubit->publish(withTokens);
    run(cubit->deleteAccount());
    settle();
    EXPECT_FALSE(cubit->state().isLoggedIn);
    EXPECT_FALSE(secure(secure_keys::kAccessToken));
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0],
              std::make_pair(QStringLiteral("success"), QStringLiteral("tr:accountDeletedNotification")));
    // The lookup gives null once the server has really deleted the account, so the sign-out alone
    // would not pass.
    EXPECT_EQ(server.store().account(accountId), nullptr);
    // The deletion alone: the deleted account's token has nothing left to remove.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/deleteAccount"));
    EXPECT_FALSE(logged("SEVERE"));
    // Nothing of the deleted account stays for the form or the next start.
    EXPECT_FALSE(secure(secure_keys::kSavedEmail));
    EXPECT_FALSE(secure(secure_keys::kSavedPassword));
    // Navigation may finish after the operation itself, so the path is waited for.
    ASSERT_TRUE(waitUntil([&] { return router->currentPath() == QStringLiteral("/login"); }));
    router = nullptr;
}

// After a reset the remembered password is the new one or none, never the old one; a reset alone starts no
// automatic sign-in.
TEST_F(AccountOperationsTest, AResetLeavesTheNewPasswordOrNoneRemembered) {
    // The first three values are stored before the reset and the last two are expected after it;
    // nullopt stands for a key that is absent.
    struct Case {
        const char* name;
        std::optional<QString> remember, email, password;
        std::optional<QString> emailAfter, passwordAfter;
    };
    const QString account = QString::fromLatin1(kAccountEmail);
    const QString other = QStringLiteral("bob@example.test");
    const QString fresh = QStringLiteral("new-secret");
    // A remembered password is replaced just when it belongs to the account being reset. In the
    // third row bob's address gives way to this account's and his password is dropped, so that no
    // address is paired with a foreign password. A missing remember flag counts as on, as the
    // fourth row shows, while "false" keeps even the e-mail out.
    const Case cases[] = {
        {"this account remembered", QStringLiteral("true"), account, QString::fromLatin1(kAccountPassword),
         account, fresh},
        {"only its e-mail remembered", QStringLiteral("true"), account, std::nullopt, account, std::nullopt},
        {"another account remembered", QStringLiteral("true"), other, QStringLiteral("bobs"), account,
         std::nullopt},
        {"nothing remembered", std::nullopt, std::nullopt, std::nullopt, account, std::nullopt},
        {"remembering off", QStringLiteral("false"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key :
             {secure_keys::kRememberMe, secure_keys::kSavedEmail, secure_keys::kSavedPassword}) {
            // Cases skip the values they leave out, so without the removal they would see those of
            // the case before.
            run(secureStore->remove(QString::fromLatin1(key)));
        }
        if (c.remember)
            setSecure(secure_keys::kRememberMe, *c.remember);
        if (c.email)
            setSecure(secure_keys::kSavedEmail, *c.email);
        if (c.password)
            setSecure(secure_keys::kSavedPassword, *c.password);
        // As typed on the reset screen.
        run(cubit->resetPassword("Ann@Example.TEST", fresh.toStdString(),
                                 server.store().passwordResetCode.toStdString()));
        // Typed in mixed case, yet stored as kAccountEmail: the reset has to compare and save the
        // address in its normal form.
        EXPECT_EQ(secure(secure_keys::kSavedEmail), c.emailAfter);
        EXPECT_EQ(secure(secure_keys::kSavedPassword), c.passwordAfter);
        // The reset leaves the flag alone, and an absent one stays absent.
        EXPECT_EQ(secure(secure_keys::kRememberMe), c.remember);
        // The reset has really changed the password on the server; each case starts again from the
        // old one.
        server.store().account(accountId)->password = QString::fromLatin1(kAccountPassword);
    }
}

TEST_F(AccountOperationsTest, TheNewPictureComesFromTheReplyElseFromTheProfile) {
    const Json picture{{"uploadedFileName", "u-2.jpg"},
                       {"originalFileName", "profile_cropped.jpg"},
                       {"fileUrl", "/files/u-2.jpg"}};
    struct Case {
        const char* name;
        Json reply;
        // True when the reply holds no usable picture, so that one /getClient request is expected.
        bool refreshesProfile;
    };
    const Case cases[] = {
        {"wrapped", Json{{"profilePicture", picture}, {"other", 1}}, false},
        {"the picture itself", picture, false},
        {"wrapped but unreadable, the object itself readable",
         [&] {
             Json both = picture;
             // A number in place of the file URL makes the inner picture unreadable, while the
             // fields beside it still form a valid one.
             both["profilePicture"] = Json{{"fileUrl", 3}};
             return both;
         }(),
         false},
        {"empty", Json::object(), true},
        {"not an object", Json("uploaded"), true},
    };
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the server's profile says afterwards.
        server.store().account(accountId)->profilePicture = Json{
            {"uploadedFileName", "p.jpg"}, {"originalFileName", "o.jpg"}, {"fileUrl", "/files/profile.jpg"}};
        AuthState cleared = cubit->state();
        // Without this the picture of the round before could satisfy the check that one is set.
        cleared.profilePicture.reset();
        cubit->publish(cleared);
        answer(QStringLiteral("/updateClientProfilePicture"), ApiReply::data(c.reply));
        server.clearRequests();
        notifier.notices.clear();

        const Json result = run(cubit->updateProfilePicture(QByteArray("jpeg")));
        // The caller gets the server's reply as it came, even when no picture could be read from
        // it.
        EXPECT_EQ(result, c.reply);
        ASSERT_EQ(notifier.notices.size(), 1u);
        EXPECT_EQ(notifier.notices[0],
                  std::make_pair(QStringLiteral("success"), QStringLiteral("tr:profilePictureUpdated")));
        ASSERT_TRUE(cubit->state().profilePicture);
        EXPECT_EQ(server.requestsTo(QStringLiteral("/getClient")).size(), c.refreshesProfile ? 1u : 0u);
        // The reply and the profile name different files, so the URL tells which of them the
        // picture was taken from.
        EXPECT_EQ(cubit->state().profilePicture->fileUrl,
                  c.refreshesProfile ? "/files/profile.jpg" : "/files/u-2.jpg");
    }
}

TEST_F(AccountOperationsTest, AFailedProfileRefreshAfterTheUploadFailsTheOperation) {
    signIn();
    // An empty reply forces the profile request, which the next script makes fail.
    answer(QStringLiteral("/updateClientProfilePicture"), ApiReply::data(Json::object()));
    answer(QStringLiteral("/getClient"), ApiReply::message(500, QStringLiteral("profile store down")));
    lines.clear();
    EXPECT_TRUE(failureOf(cubit->updateProfilePicture(QByteArray("jpeg"))));
    // The upload itself worked and is reported first; the failed refresh then adds its own error
    // notice and makes the call fail.
    ASSERT_EQ(notifier.notices.size(), 2u);
    EXPECT_EQ(notifier.notices[0].first, QStringLiteral("success"));
    EXPECT_EQ(notifier.notices[1],
              std::make_pair(QStringLiteral("error"), QStringLiteral("profile store down")));
    EXPECT_TRUE(logged("Error updating profile picture: "));
    EXPECT_TRUE(cubit->state().isLoggedIn);
}

}  // namespace
}  // namespace tandrell::accounts::testkit
