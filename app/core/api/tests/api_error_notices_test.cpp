/*
 * Checks the text a user gets for a failed API call and the way guardApiCall reports it. The first
 * test feeds hand-made exceptions to the two classifying functions from one table. The others run
 * repository calls against the server double of ApiHarness, wrap them in a NoticeHolder's
 * guardApiCall, and read what its RecordingNotifier collected to see how callback, notice and
 * rethrow work together.
 */
#include "core/api/api_error_notices.h"
#include "api_harness.h"
#include "core/api/api_exceptions.h"
#include "core/models/json_read_exception.h"

namespace tandrell::core::testkit {
namespace {

using platform::http::Json;
using tandrell::testkit::ApiReply;

// The notice channel as the notices of the shell will implement it.
class RecordingNotifier : public ErrorNotifier {
public:
    void notify(const QString& type, const QString& message) override { notices.emplace_back(type, message); }
    std::vector<std::pair<QString, QString>> notices;
};

// Makes the mixin usable on its own: errorNotifier() hands it the public recorder, so a test can
// read the notices after the call.
class NoticeHolder : public ApiErrorNotificationMixin {
public:
    RecordingNotifier notifier;

protected:
    ErrorNotifier& errorNotifier() override { return notifier; }
};

Response responseWith(int status, const Json& body) {
    Response response;
    response.statusCode = status;
    response.data = body;
    response.isJson = true;
    return response;
}

// The rows fix the order of choice. Time-out and network failures have set texts that beat the
// fallback "fb"; next comes the message of the exception, as "Wrong code" for a 400; the fallback
// serves when that message is empty or the failure is no client error; without a fallback the
// general text appears.
TEST(UserMessageForApiError, PicksTheTextByKindThenMessageThenFallback) {
    const RequestOptions request;
    // Passed as the cause of an HttpError whose own kind is Unknown, so that row finds the
    // time-out only through the cause.
    const auto timeoutCause = std::make_shared<platform::http::TimeoutError>("idle");
    const auto ioCause = std::make_shared<platform::http::TransportError>(
        platform::http::TransportError::Category::Tls, QNetworkReply::SslHandshakeFailedError, "handshake");
    struct Case {
        const char* label;
        std::exception_ptr failure;
        std::optional<QString> fallback;
        QString text;
        // Expected answer of isUserNotifiableTransportError: true only in the rows whose text is
        // the time-out or network one.
        bool transport;
    };
    const Case cases[] = {
        {"timeout", std::make_exception_ptr(RequestTimeoutException(request)), QStringLiteral("fb"),
         QStringLiteral("Request timed out. Please try again."), true},
        {"client time-out kind",
         std::make_exception_ptr(HttpError(request, std::nullopt, ErrorKind::SendTimeout, "x")), std::nullopt,
         QStringLiteral("Request timed out. Please try again."), true},
        {"client error over a time-out",
         std::make_exception_ptr(HttpError(request, std::nullopt, ErrorKind::Unknown, "x", timeoutCause)),
         std::nullopt, QStringLiteral("Request timed out. Please try again."), true},
        {"offline", std::make_exception_ptr(NetworkException(request, "No internet")), QStringLiteral("fb"),
         QStringLiteral("No internet connection. Check your network and try again."), true},
        {"TLS failure",
         std::make_exception_ptr(HttpError(request, std::nullopt, ErrorKind::BadCertificate, "x", ioCause)),
         std::nullopt, QStringLiteral("No internet connection. Check your network and try again."), true},
        {"refresh without network", std::make_exception_ptr(NetworkRefreshException(request)), std::nullopt,
         QStringLiteral("No internet connection. Check your network and try again."), true},
        {"server message",
         std::make_exception_ptr(BadRequestException(request, responseWith(400, {}), "Wrong code")),
         QStringLiteral("fb"), QStringLiteral("Wrong code"), false},
        {"own message", std::make_exception_ptr(NotFoundException(request, responseWith(404, {}))),
         QStringLiteral("fb"), QStringLiteral("Resource not found"), false},
        {"expired session with response",
         std::make_exception_ptr(RefreshTokenExpiredException(request, responseWith(401, {}),
                                                              "Refresh token rejected by server")),
         std::nullopt, QStringLiteral("Refresh token rejected by server"), false},
        {"client error with response",
         std::make_exception_ptr(HttpError(request, responseWith(502, {}), ErrorKind::BadResponse, "")),
         QStringLiteral("fb"), QStringLiteral("fb"), false},
        {"read error", std::make_exception_ptr(models::JsonReadException("a text", "a number")),
         QStringLiteral("Wrong credentials"), QStringLiteral("Wrong credentials"), false},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")), std::nullopt,
         QStringLiteral("Something went wrong. Please try again."), false},
    };
    for (const auto& c : cases) {
        // The label names the failing row, since EXPECT lets the loop run on to the remaining
        // ones.
        EXPECT_EQ(userMessageForApiError(c.failure, c.fallback), c.text) << c.label;
        EXPECT_EQ(isUserNotifiableTransportError(c.failure), c.transport) << c.label;
    }
}

class GuardApiCallTest : public ApiHarness {};

// The failure has to reach three places: the callback, one notice and the caller.
TEST_F(GuardApiCallTest, NotifiesAndPassesTheFailureOn) {
    NoticeHolder holder;
    std::vector<std::string> seen;
    // The 400 carries its own message, so the fallback "Incorrect credentials" must not show up in
    // the notice.
    answer(QStringLiteral("/login"), ApiReply::message(400, QStringLiteral("Wrong password")));
    const auto failure = failureOf(holder.guardApiCall<models::LoginResponse>(
        [this] { return repository.login("a", "b"); }, QStringLiteral("Incorrect credentials"),
        [&](std::exception_ptr error) { seen.push_back(userMessageForApiError(error).toStdString()); }));
    EXPECT_THROW(std::rethrow_exception(failure), BadRequestException);
    EXPECT_EQ(seen, std::vector<std::string>{"Wrong password"});
    ASSERT_EQ(holder.notifier.notices.size(), 1u);
    EXPECT_EQ(holder.notifier.notices[0],
              std::make_pair(QStringLiteral("error"), QStringLiteral("Wrong password")));

    // Offline, RequestStep throws before anything is sent; the fixed network text then replaces
    // the fallback.
    reachability->setOnline(false);
    EXPECT_THROW(run(holder.guardApiCall<models::LoginResponse>([this] { return repository.login("a", "b"); },
                                                                QStringLiteral("Incorrect credentials"))),
                 NetworkException);
    EXPECT_EQ(holder.notifier.notices.back().second,
              QStringLiteral("No internet connection. Check your network and try again."));
}

// The callback runs before the notice: when it throws, its logic_error takes the place of the API
// failure and no notice appears.
TEST_F(GuardApiCallTest, SuccessShowsNothingAndAFailingCallbackWins) {
    NoticeHolder holder;
    signIn();
    EXPECT_NO_THROW(
        run(holder.guardApiCall<models::GetClientResponse>([this] { return repository.getClient(); })));
    EXPECT_TRUE(holder.notifier.notices.empty());

    answer(QStringLiteral("/getClient"), ApiReply::message(500, QStringLiteral("down")));
    EXPECT_THROW(run(holder.guardApiCall<models::GetClientResponse>(
                     [this] { return repository.getClient(); }, std::nullopt,
                     [](std::exception_ptr) { throw std::logic_error("callback failed"); })),
                 std::logic_error);
    EXPECT_TRUE(holder.notifier.notices.empty());
    // notifyError works without a guarded call, and with no fallback a failure of unknown kind
    // gives the general text.
    holder.notifyError(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(holder.notifier.notices.back().second,
              QStringLiteral("Something went wrong. Please try again."));
}

}  // namespace
}  // namespace tandrell::core::testkit
