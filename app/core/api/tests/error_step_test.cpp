// Error mapping and the shared token refresh against the API double.
#include "api_harness.h"
#include "core/api/api_exceptions.h"
#include "core/api/error_mapping.h"

#include <typeindex>

namespace tandrell::core::testkit {
namespace {

using platform::http::Json;
using tandrell::testkit::ApiReply;
using tandrell::testkit::ScriptedFailure;

// Checks which exception each failed request turns into, and how an expired access token is
// refreshed and the request sent again. Tests sign in first, then either script a reply for a path
// or expire the access tokens on the server, which leaves the refresh token as the way back.
// Holding the "/refreshToken" reply lets several requests pile up behind one refresh; releasing it
// lets them all finish. The session counts token rotations, and the server's record shows how
// often each path was sent. The last test classifies hand-built errors without any server.
class ErrorStepTest : public ApiHarness {
protected:
    // A plain authenticated GET through the whole pipeline.
    QCoro::Task<platform::http::Response> fetch(const QString& path) {
        // Hands back the running task instead of waiting for it, so a test can have several
        // requests in flight at once.
        return client.dio().fetch(client.dio().newRequest(platform::http::Method::Get, path));
    }
};

// Holds the type as a type_index, which can be copied and compared, so a failure can be checked
// against a table row.
struct Outcome {
    std::type_index type;
    QString message;
};

Outcome outcomeOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError& e) {
        // On a reference to a polymorphic class, typeid gives the type actually thrown. That keeps
        // a NotFoundException apart from a plain HttpError, which some rows expect exactly.
        return {typeid(e), e.message()};
    } catch (const std::exception& e) {
        return {typeid(e), QString::fromUtf8(e.what())};
    }
}

TEST_F(ErrorStepTest, StatusesBecomeTypedExceptions) {
    signIn();
    struct Case {
        ApiReply reply;
        std::type_index type;
        QString message;
    };
    // The body can outweigh the status: a 400 saying "Token not found" counts as unauthorized, and
    // the longer 401 text is cut to the same words. A plain-text body becomes the message for 403
    // but not for 500, which falls back to "Server error". A null or absent message gives the
    // default for its status. Codes without a type of their own, such as 409, 502 and 503, stay
    // plain HttpError, and their message names the code instead of the server's text.
    const Case cases[] = {
        {ApiReply::message(400, QStringLiteral("Missing field")), typeid(BadRequestException),
         QStringLiteral("Missing field")},
        {ApiReply::json(400, Json::object()), typeid(BadRequestException), QStringLiteral("Bad request")},
        {ApiReply::message(400, QStringLiteral("Token not found")), typeid(UnauthorizedException),
         QStringLiteral("Token not found")},
        {ApiReply::message(401, QStringLiteral("Token not found in header")), typeid(UnauthorizedException),
         QStringLiteral("Token not found")},
        {ApiReply::message(401, QStringLiteral("Unauthorized")), typeid(UnauthorizedException),
         QStringLiteral("Unauthorized")},
        {ApiReply::empty(401), typeid(UnauthorizedException), QStringLiteral("normal Unauthorized access")},
        {ApiReply::message(401, QStringLiteral("JWT expired")), typeid(UnauthorizedException),
         QStringLiteral("JWT expired")},
        {ApiReply::text(403, "Blocked by policy"), typeid(ForbiddenException),
         QStringLiteral("Blocked by policy")},
        {ApiReply::message(403, QStringLiteral("Not yours")), typeid(ForbiddenException),
         QStringLiteral("Not yours")},
        {ApiReply::json(403, Json{{"message", nullptr}}), typeid(ForbiddenException),
         QStringLiteral("Access forbidden")},
        {ApiReply::empty(404), typeid(NotFoundException), QStringLiteral("Resource not found")},
        {ApiReply::message(500, QStringLiteral("boom")), typeid(ServerErrorException),
         QStringLiteral("boom")},
        {ApiReply::text(500, "boom"), typeid(ServerErrorException), QStringLiteral("Server error")},
        {ApiReply::message(502, QStringLiteral("bad gateway")), typeid(HttpError),
         QStringLiteral("The request returned an invalid status code of 502.")},
        {ApiReply::empty(503), typeid(HttpError),
         QStringLiteral("The request returned an invalid status code of 503.")},
        {ApiReply::message(409, QStringLiteral("conflict")), typeid(HttpError),
         QStringLiteral("The request returned an invalid status code of 409.")},
    };
    for (const auto& c : cases) {
        answer(QStringLiteral("/x"), c.reply);
        const Outcome outcome = outcomeOf(failureOf(fetch(QStringLiteral("/x"))));
        EXPECT_EQ(outcome.type, c.type) << c.reply.status << " " << c.reply.body.constData();
        EXPECT_EQ(outcome.message, c.message) << c.reply.status << " " << c.reply.body.constData();
    }
    // None of the 401 replies above may start a refresh. That includes "JWT expired" in capitals,
    // although the lower-case "jwt expired" does start one in a later test.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/refreshToken")).empty());
}

TEST_F(ErrorStepTest, TransportFailuresBecomeNetworkOrTimeoutExceptions) {
    ScriptedFailure drop;
    drop.drop = true;
    // The transport tries a dropped connection a second time by itself, so the drop has to outlast
    // the first attempt.
    drop.times = -1;
    server.script(QStringLiteral("/drop"), drop);
    ScriptedFailure stall;
    stall.stall = true;
    server.script(QStringLiteral("/stall"), stall);

    const Outcome dropped = outcomeOf(failureOf(fetch(QStringLiteral("/drop"))));
    EXPECT_EQ(dropped.type, typeid(NetworkException));
    // Shortened only now: on a busy machine the dropped request itself could outlast it.
    client.dio().options().inactivityTimeout = std::chrono::milliseconds(100);
    const auto timeout = failureOf(fetch(QStringLiteral("/stall")));
    try {
        std::rethrow_exception(timeout);
    } catch (const RequestTimeoutException& e) {
        // The original transport error must stay reachable through the typed exception, so that
        // code looking for the cause can still find it.
        EXPECT_NE(dynamic_cast<const platform::http::TimeoutError*>(e.underlying().get()), nullptr);
    }
}

TEST_F(ErrorStepTest, ConcurrentExpiredRequestsShareOneRefresh) {
    const int clientId = signIn();
    const int conversation = server.store().addConversation(QStringLiteral("Support"), {clientId}, {77});
    const std::string channel = "chat:" + std::to_string(conversation);
    server.store().expireAccessTokens();
    // Copied now because the refresh replaces the session's token, and the request body is later
    // compared with the old one.
    const std::string oldRefresh = *session.refreshToken;
    ScriptedFailure hold;
    // Keeps the refresh unanswered until all three requests have failed and joined it.
    hold.hold = true;
    server.script(QStringLiteral("/refreshToken"), hold);

    auto first = repository.getChatConnectToken();
    auto second = repository.getChatSubscriptionToken(channel);
    auto third = repository.getChatServiceHost();
    // One held refresh plus two waiting requests accounts for all three. Released any earlier, the
    // refresh could finish before the others had met their 401, and nothing would be shared.
    ASSERT_TRUE(waitUntil([&] {
        return server.heldCount(QStringLiteral("/refreshToken")) == 1 &&
               client.requestsWaitingForRefresh() == 2;
    }));
    server.releaseHeld(QStringLiteral("/refreshToken"));
    EXPECT_TRUE(run(std::move(first)).starts_with("rt-connect-" + std::to_string(clientId) + "-"));
    EXPECT_TRUE(
        run(std::move(second)).starts_with("rt-sub:" + channel + "-" + std::to_string(clientId) + "-"));
    EXPECT_TRUE(run(std::move(third)).has_value());

    const auto refreshes = server.requestsTo(QStringLiteral("/refreshToken"));
    // Three expired requests must cost a single refresh. Its body carries the old refresh token,
    // and it goes out without the expired bearer token.
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].body, QByteArray::fromStdString(R"({"refreshToken":")" + oldRefresh + R"("})"));
    EXPECT_FALSE(refreshes[0].authorization().has_value());
    EXPECT_EQ(session.rotations, 1);
    EXPECT_EQ(session.accessRotations, 1);
    EXPECT_NE(*session.refreshToken, oldRefresh);
    // Read after the refresh, so this is the new token that every second attempt must carry.
    const QByteArray bearer = "Bearer " + QByteArray::fromStdString(*session.accessToken);
    for (const QString& path :
         {QStringLiteral("/getChatConnectToken"), QStringLiteral("/getChatSubscriptionToken"),
          QStringLiteral("/getChatServiceHost")}) {
        const auto sent = server.requestsTo(path);
        // Each path is sent twice: once with the expired token and once after the refresh, with an
        // unchanged body.
        ASSERT_EQ(sent.size(), 2u) << path.toStdString();
        EXPECT_EQ(sent[1].authorization(), bearer) << path.toStdString();
        EXPECT_EQ(sent[1].body, sent[0].body) << path.toStdString();
    }
}

TEST_F(ErrorStepTest, FailedRefreshReachesEveryWaiterOnItsOwnRequest) {
    struct Case {
        ScriptedFailure refresh;
        std::type_index type;
        QString messageStart;
    };
    ScriptedFailure rejected;
    rejected.reply = ApiReply::message(401, QStringLiteral("Refresh token invalid"));
    ScriptedFailure dropped;
    dropped.drop = true;
    dropped.times = -1;
    ScriptedFailure empty;
    empty.reply = ApiReply::empty(200);
    ScriptedFailure incomplete;
    incomplete.reply = ApiReply::data(Json{{"accessToken", "new"}, {"refreshToken", ""}});
    ScriptedFailure notObject;
    notObject.reply = ApiReply::data(Json::array({1}));
    ScriptedFailure wrongKind;
    wrongKind.reply = ApiReply::data(Json{{"accessToken", 5}, {"refreshToken", "r"}});
    // Only the server's explicit 401 means that the refresh token is dead. A dropped connection,
    // an empty body, a blank token or a payload of the wrong shape all become
    // NetworkRefreshException. Some messages continue with details after the colon, so the test
    // compares just their start.
    const Case cases[] = {
        {rejected, typeid(RefreshTokenExpiredException), QStringLiteral("Refresh token rejected by server")},
        {dropped, typeid(NetworkRefreshException), QStringLiteral("Network error during token refresh: ")},
        {empty, typeid(NetworkRefreshException), QStringLiteral("null response from /refreshToken")},
        {incomplete, typeid(NetworkRefreshException),
         QStringLiteral("incomplete token payload from /refreshToken")},
        {notObject, typeid(NetworkRefreshException), QStringLiteral("Network error during token refresh: ")},
        {wrongKind, typeid(NetworkRefreshException), QStringLiteral("Network error during token refresh: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messageStart.toStdString());
        server.clearScripts();
        server.clearRequests();
        // Every row signs in under a fresh address, so no account or token state carries over from
        // the row before.
        signIn(QStringLiteral("u%1@example.test").arg(server.store().now().toMSecsSinceEpoch() + rand()));
        // A copy of the whole session, taken before the refresh, to show afterwards that a failed
        // one changed neither the token nor the count.
        const auto tokensBefore = session;
        server.store().expireAccessTokens();
        ScriptedFailure hold = c.refresh;
        hold.hold = true;
        // Only the first refresh attempt is held. If the transport repeats a dropped one, the
        // repeat must not wait for a second release.
        hold.times = 1;
        server.script(QStringLiteral("/refreshToken"), hold);
        if (c.refresh.drop) {
            server.script(QStringLiteral("/refreshToken"), c.refresh);  // the transport's own second try
        }
        auto a = fetch(QStringLiteral("/getChatConnectToken"));
        auto b = fetch(QStringLiteral("/getClient"));
        auto d = fetch(QStringLiteral("/getPushMessageTokens"));
        // As in the shared refresh test, all three requests must depend on the one refresh before
        // it is allowed to fail.
        ASSERT_TRUE(waitUntil([&] {
            return server.heldCount(QStringLiteral("/refreshToken")) == 1 &&
                   client.requestsWaitingForRefresh() == 2;
        }));
        server.releaseHeld(QStringLiteral("/refreshToken"));
        // Pointers leave the tasks in their own variables, so each can still be moved into run()
        // although the array is const.
        const std::pair<QCoro::Task<platform::http::Response>*, QString> waiters[] = {
            {&a, QStringLiteral("/getChatConnectToken")},
            {&b, QStringLiteral("/getClient")},
            {&d, QStringLiteral("/getPushMessageTokens")}};
        for (const auto& [task, path] : waiters) {
            try {
                run(std::move(*task));
                // Reached only when the request succeeds, which would otherwise pass without
                // notice because the checks sit in the catch block.
                ADD_FAILURE() << "succeeded " << path.toStdString();
            } catch (const HttpError& e) {
                EXPECT_EQ(std::type_index(typeid(e)), c.type) << path.toStdString();
                EXPECT_TRUE(e.message().startsWith(c.messageStart)) << e.message().toStdString();
                // The failure is shared, but each exception names the request its caller made, not
                // "/refreshToken" or the request that started the refresh.
                EXPECT_EQ(e.request().path, path);
                // Error messages tend to end up in logs, so the refresh token must not appear in
                // them.
                EXPECT_FALSE(e.message().contains(QString::fromStdString(*tokensBefore.refreshToken)));
            }
        }
        EXPECT_EQ(session.rotations, tokensBefore.rotations) << c.messageStart.toStdString();
        EXPECT_EQ(session.refreshToken, tokensBefore.refreshToken);
        // One refresh is normal; the second is the transport's own repeat after a dropped
        // connection, not a refresh per waiter.
        EXPECT_LE(server.requestsTo(QStringLiteral("/refreshToken")).size(), 2u);
    }
}

TEST_F(ErrorStepTest, NoRefreshTokenMeansTheSessionIsOver) {
    signIn();
    server.store().expireAccessTokens();
    // An empty refresh token counts as none. The session ends at once, with no request to
    // "/refreshToken" that could only fail.
    session.refreshToken = "";
    const Outcome outcome = outcomeOf(failureOf(fetch(QStringLiteral("/getClient"))));
    EXPECT_EQ(outcome.type, typeid(RefreshTokenExpiredException));
    EXPECT_EQ(outcome.message, QStringLiteral("No refresh token available"));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/refreshToken")).empty());
}

TEST_F(ErrorStepTest, RetryThatMeetsAnExpiredTokenAgainIsNotRefreshedTwice) {
    signIn();
    // The reply is scripted twice, for the first attempt and for the retry. The first 401 starts a
    // refresh, the second goes to the caller as UnauthorizedException, which gives two sends and
    // one refresh and rules out an endless loop.
    answer(QStringLiteral("/getClient"), ApiReply::message(401, QStringLiteral("jwt expired")), 2);
    const Outcome outcome = outcomeOf(failureOf(fetch(QStringLiteral("/getClient"))));
    EXPECT_EQ(outcome.type, typeid(UnauthorizedException));
    EXPECT_EQ(outcome.message, QStringLiteral("jwt expired"));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/refreshToken")).size(), 1u);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/getClient")).size(), 2u);
    EXPECT_EQ(session.rotations, 1);
}

TEST_F(ErrorStepTest, FailingRotationHookStillRetries) {
    signIn();
    server.store().expireAccessTokens();
    // By the time the hook fails, the server has already issued new tokens, so the request must
    // still be retried with them and the failure only logged.
    session.rotationThrows = true;
    ScriptedFailure once;
    // This wording also leads to a refresh, like an expired token. It is scripted for one reply,
    // so the retry meets the server's normal handling and needs the new token.
    once.reply = ApiReply::message(401, QStringLiteral("client token invalid"));
    server.script(QStringLiteral("/getChatConnectToken"), once);
    EXPECT_TRUE(run(repository.getChatConnectToken()).starts_with("rt-connect-"));
    EXPECT_EQ(session.rotations, 1);
    EXPECT_EQ(session.accessRotations, 1);
    const auto warned = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("onTokensRotated hook threw (non-fatal): store unavailable") != std::string::npos;
    });
    // The warning must appear exactly once: the error is neither swallowed silently nor reported
    // again for the retry.
    EXPECT_EQ(warned, 1);
}

TEST_F(ErrorStepTest, RefreshedRequestsKeepTheirMultipartBody) {
    const int id = signIn();
    const int conversation = server.store().addConversation(QStringLiteral("Support"), {id}, {77});
    server.store().expireAccessTokens();
    // The file content has to survive the first, rejected attempt; a body used up by that send
    // would leave the retry with nothing to upload.
    platform::http::FilePart file{
        {}, QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"), "JPEGDATA", {}};
    const Json sent =
        run(repository.sendChatMessage(conversation, "hi", "123", std::nullopt, "look", {file}));
    EXPECT_EQ(sent["tempId"], "123");
    const auto attempts = server.requestsTo(QStringLiteral("/sendChatMessage"));
    ASSERT_EQ(attempts.size(), 2u);
    // The conversation, "hi", "123" and "look" make four fields, the nullopt argument adds none,
    // and the file comes last as part 5, index 4.
    ASSERT_EQ(attempts[1].parts.size(), 5u);
    EXPECT_EQ(attempts[1].parts[4].bytes, "JPEGDATA");
    EXPECT_EQ(attempts[1].parts[4].fileName, QStringLiteral("photo.jpg"));
}

}  // namespace
}  // namespace tandrell::core::testkit

namespace tandrell::core::testkit {
namespace {

TEST(IsNetworkDioException, LooksThroughNestedErrorsToTheRootCause) {
    using platform::http::NestedFailure;
    using platform::http::TimeoutError;
    using platform::http::TransportError;
    const RequestOptions request;
    const auto socket = std::make_shared<TransportError>(TransportError::Category::Socket,
                                                         QNetworkReply::RemoteHostClosedError, "closed");
    // Puts the socket error one level down, under an HttpError whose own kind, Cancel, says
    // nothing about the network.
    const auto wrapped =
        std::make_shared<HttpError>(request, std::nullopt, ErrorKind::Cancel, "inner", socket);
    // Adds another layer of a different sort: the inner error sits in an exception_ptr and has to
    // be unpacked before its cause can be followed.
    const auto kept = std::make_shared<NestedFailure>(std::make_exception_ptr(*wrapped));
    Response response;
    response.statusCode = 502;
    struct Case {
        const char* label;
        HttpError error;
        bool network;
        bool timeout;
    };
    // A Cancel error takes its class from the innermost cause, so it counts as a network error
    // over a socket failure but not over a runtime_error. Kind Unknown counts as network when
    // there is no cause, yet not once a response exists, since the server was reached. Time-outs
    // are a class apart: in the last row a TimeoutError cause turns an Unknown error from network
    // into time-out.
    const Case cases[] = {
        {"connection error", HttpError(request, std::nullopt, ErrorKind::ConnectionError, "x"), true, false},
        {"unknown without cause", HttpError(request, std::nullopt, ErrorKind::Unknown, "x"), true, false},
        {"cancel over a socket error", HttpError(request, std::nullopt, ErrorKind::Cancel, "x", wrapped),
         true, false},
        {"cancel over a kept socket error", HttpError(request, std::nullopt, ErrorKind::Cancel, "x", kept),
         true, false},
        {"cancel over something else",
         HttpError(request, std::nullopt, ErrorKind::Cancel, "x", std::make_shared<std::runtime_error>("no")),
         false, false},
        {"with a response", HttpError(request, response, ErrorKind::Unknown, "x"), false, false},
        {"time-out kind", HttpError(request, std::nullopt, ErrorKind::ReceiveTimeout, "x"), false, true},
        {"time-out cause",
         HttpError(request, std::nullopt, ErrorKind::Unknown, "x", std::make_shared<TimeoutError>("idle")),
         false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isNetworkDioException(c.error), c.network) << c.label;
        EXPECT_EQ(isTimeoutError(c.error), c.timeout) << c.label;
    }
}

}  // namespace
}  // namespace tandrell::core::testkit
