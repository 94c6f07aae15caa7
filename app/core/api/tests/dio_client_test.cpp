// The request step and the client configuration against the API double.
#include "api_harness.h"
#include "core/api/api_exceptions.h"
#include "core/api/env_config.h"
#include "core/api/request_log.h"

#include <QTemporaryDir>

namespace tandrell::core::testkit {
namespace {

using tandrell::testkit::ApiReply;
using tandrell::testkit::ScriptedFailure;

class DioClientTest : public ApiHarness {};

// Open paths match with or without a trailing slash but in exact case: "/login/" goes out bare,
// while "/Login" gets the token. The two verification-code paths resemble open ones and still need
// the header.
TEST_F(DioClientTest, SessionHeaderGoesToEveryPathButTheSevenOpenOnes) {
    struct Case {
        const char* path;
        bool authorized;
    };
    const Case cases[] = {
        {"/login", false},
        {"/login/", false},
        {"/register", false},
        {"/requestPasswordReset", false},
        {"/resetPassword/", false},
        {"/requestEmailVerification", false},
        {"/verifyEmailWithCode", false},
        {"/refreshToken", false},
        {"/requestVerificationCode", true},
        {"/verifyCode", true},
        {"/getClient", true},
        {"/Login", true},
        {"/", true},
    };
    session.accessToken = "tok-1";
    for (const auto& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        answer(path, ApiReply::data(nullptr));
        // Each row must see just its own request, or the size check below would count earlier rows
        // too.
        server.clearRequests();
        run(client.dio().fetch(client.dio().newRequest(platform::http::Method::Post, path)));
        ASSERT_EQ(server.requests().size(), 1u) << c.path;
        const auto header = server.requests()[0].authorization();
        EXPECT_EQ(header.has_value(), c.authorized) << c.path;
        if (c.authorized) {
            EXPECT_EQ(*header, "Bearer tok-1") << c.path;
        }
        EXPECT_EQ(DioClient::isUnauthenticatedApiPath(path), !c.authorized) << c.path;
    }
}

TEST_F(DioClientTest, NoTokenOrAnEmptyOneSendsNoHeader) {
    // An absent token and an empty one must act alike. "/getClient" suits this because the table
    // above shows that it does carry the header once a token exists.
    for (const auto& token : {std::optional<std::string>(), std::optional<std::string>("")}) {
        session.accessToken = token;
        answer(QStringLiteral("/getClient"), ApiReply::data(nullptr));
        server.clearRequests();
        run(client.dio().fetch(
            client.dio().newRequest(platform::http::Method::Get, QStringLiteral("/getClient"))));
        EXPECT_FALSE(server.requests().at(0).authorization().has_value());
    }
}

TEST_F(DioClientTest, OfflineGateRejectsBeforeAnythingIsSent) {
    reachability->setOnline(false);
    signIn();
    const auto failure = failureOf(repository.login("ann@example.test", "pw"));
    try {
        // The typed fields can only be reached by throwing the stored exception again. One of
        // another type passes this catch and fails the test.
        std::rethrow_exception(failure);
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No internet connection. Check your network and try again."));
        EXPECT_EQ(e.kind(), ErrorKind::ConnectionError);
        EXPECT_FALSE(e.response().has_value());
        EXPECT_EQ(e.request().path, QStringLiteral("/login"));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DioClientTest, TheGateLetsThroughWhatCanReachTheServerAndAFailingQuery) {
    using K = platform::system::ConnectionKind;
    struct Case {
        const char* name;
        platform::system::NetworkReachability::Kinds kinds;
        bool sent;
    };
    // One usable kind in the set is enough: a VPN passes alone or beside Bluetooth, while
    // Bluetooth by itself is refused.
    const Case cases[] = {
        {"Wi-Fi", {K::wifi}, true},
        {"mobile", {K::mobile}, true},
        {"Ethernet", {K::ethernet}, true},
        {"VPN alone", {K::vpn}, true},
        {"Bluetooth and a VPN", {K::vpn, K::bluetooth}, true},
        {"nothing", {K::none}, false},
        {"Bluetooth only", {K::bluetooth}, false},
        {"an unclassified kind", {K::other}, false},
    };
    signIn();
    for (const Case& c : cases) {
        reachability->kinds = c.kinds;
        server.clearRequests();
        if (c.sent) {
            EXPECT_NO_THROW(run(repository.getClient())) << c.name;
        } else {
            EXPECT_THROW(run(repository.getClient()), NetworkException) << c.name;
        }
        // The count shows that a refused call stopped before sending, which the exception alone
        // would not prove.
        EXPECT_EQ(server.requests().size(), c.sent ? 1u : 0u) << c.name;
    }
    // The kinds still hold the last row's refused value, so a call that gets through here owes it
    // to the failing query: the gate opens when it cannot tell.
    reachability->fails = true;
    EXPECT_NO_THROW(run(repository.getClient())) << "a failing query";
}

TEST_F(DioClientTest, SystemReachabilityAnswersWithoutFailing) {
    ConnectivityService system(platform::system::NetworkReachability::system());
    // The real answer depends on the machine running the test, so only the absence of an exception
    // is checked.
    EXPECT_NO_THROW(run(system.hasLocalNetwork()));
}

TEST_F(DioClientTest, OverrideIsTrimmedAndBlanksFallBackToTheDefault) {
    QTemporaryDir dir;
    const QString envPath = dir.filePath(QStringLiteral(".env"));
    QFile env(envPath);
    ASSERT_TRUE(env.open(QIODevice::WriteOnly));
    env.write("# configuration\nAPI_URL=" + server.baseUrl().toUtf8() + "\n");
    // Closing flushes the buffered text to disk; load() reads the file by its path and could
    // otherwise find it empty.
    env.close();
    EnvConfig::load(envPath);

    // Drops earlier log output so that the single line expected below belongs to this one update.
    lines.clear();
    client.updateBaseUrl(QStringLiteral("   "));
    EXPECT_FALSE(client.baseUrlOverride().has_value());
    EXPECT_EQ(client.baseUrl(), server.baseUrl());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[DioClient] Using default API base URL: " + server.baseUrl().toStdString()),
              std::string::npos);

    // An override with a trailing "/" still reaches "/getClient" on the same server.
    signIn();
    client.updateBaseUrl(QStringLiteral("  %1/  ").arg(server.baseUrl()));
    // Trimming removes the outer spaces only; the trailing slash stays in the stored URL and is
    // dealt with when the path is joined on.
    EXPECT_EQ(client.baseUrl(), server.baseUrl() + QStringLiteral("/"));
    EXPECT_NO_THROW(run(repository.getClient()));
    EXPECT_EQ(server.requests().back().path, QStringLiteral("/getClient"));

    client.updateBaseUrl(std::nullopt);
    EnvConfig::clear();
    EXPECT_EQ(DioClient::defaultBaseUrl(), QString());
}

// The base URL is looked up when a request is fetched, not when it is built, so a request made
// before the change goes to the new server.
TEST_F(DioClientTest, OverrideChangeReachesRequestsAlreadyBuilt) {
    tandrell::testkit::ApiServer other;
    ASSERT_NE(other.start(), 0);
    auto request = client.dio().newRequest(platform::http::Method::Post, QStringLiteral("/login"),
                                           platform::http::Json{{"username", "x"}, {"password", "y"}});
    client.updateBaseUrl(other.baseUrl());
    // The second server refuses these credentials, and that refusal is itself a sign that the
    // request arrived there.
    EXPECT_THROW(run(client.dio().fetch(request)), UnauthorizedException);
    EXPECT_EQ(other.requestsTo(QStringLiteral("/login")).size(), 1u);
    EXPECT_TRUE(server.requests().empty());
}

// With both the override and the configured default gone, login fails with the same exception type
// as the offline gate, so callers need no separate case.
TEST_F(DioClientTest, NoBaseUrlAtAllFailsAsANetworkError) {
    EnvConfig::clear();
    client.updateBaseUrl(std::nullopt);
    EXPECT_THROW(run(repository.login("a", "b")), NetworkException);
}

TEST_F(DioClientTest, StalledServerGivesRequestTimeoutWithAShortenedLimit) {
    signIn();
    ScriptedFailure stall;
    stall.stall = true;
    server.script(QStringLiteral("/getClient"), stall);
    // The server never answers, so the test lasts as long as this limit; 150 ms keeps it short.
    client.dio().options().inactivityTimeout = std::chrono::milliseconds(150);
    const auto failure = failureOf(repository.getClient());
    EXPECT_THROW(std::rethrow_exception(failure), RequestTimeoutException);
}

TEST(RequestLogLine, MasksSecretsAndNamesTheEffectiveUrl) {
    platform::http::RequestOptions request;
    request.method = platform::http::Method::Post;
    request.path = QStringLiteral("/resetPassword");
    request.baseUrl = QStringLiteral("https://api.example.test/v1/");
    request.headers.set("Authorization", "Bearer secret-token");
    request.body = platform::http::Json{{"email", "a@b.c"},
                                        {"newPassword", "hunter2"},
                                        {"passwordResetCode", "9999"},
                                        {"nested", {{"password", "p"}, {"code", 7}}}};
    // The base URL is printed as given, but joining drops the doubled slash: ".../v1/" and
    // "/resetPassword" give ".../v1/resetPassword". Masking goes by key at any depth and replaces
    // numbers too, so the nested code 7 becomes "***" while the email stays readable.
    const QString line = requestLogLine(request, QString(), QStringLiteral("https://api.example.test/v1/"));
    EXPECT_EQ(line, QStringLiteral(
                        "→ POST /resetPassword | baseUrl=https://api.example.test/v1/ "
                        "(override=https://api.example.test/v1/) | requestUrl=https://api.example.test/v1"
                        "/resetPassword | payload={\"email\":\"a@b.c\",\"newPassword\":\"***\","
                        "\"passwordResetCode\":\"***\",\"nested\":{\"password\":\"***\",\"code\":\"***\"}}"));
    EXPECT_FALSE(line.contains(QStringLiteral("secret-token")));

    struct Case {
        platform::http::RequestBody body;
        QString expected;
    };
    platform::http::MultipartForm form;
    form.addField(QStringLiteral("conversationId"), QStringLiteral("1"));
    form.addFile({QStringLiteral("files[]"), QStringLiteral("a.png"), {}, "x", {}});
    // The byte 0xFF is never valid UTF-8, so that JSON cannot be written out and a fixed phrase
    // takes its place. A form shows field names without values, and for a file the length of its
    // name: "a.png" gives 5. Message text is masked like a password, but the numeric messageId is
    // kept.
    const Case payloads[] = {
        {std::monostate{}, QStringLiteral("null")},
        {platform::http::Json{{"name", "\xff"}}, QStringLiteral("unserializable payload")},
        {form, QStringLiteral("FormData(fields: [conversationId], files: [files[]=<5 chars>])")},
        {platform::http::Json{
             {"messageId", 5}, {"content", "my words"}, {"caption", "c"}, {"searchText", "s"}},
         QStringLiteral(R"({"messageId":5,"content":"***","caption":"***","searchText":"***"})")},
    };
    for (const auto& c : payloads) {
        EXPECT_EQ(payloadText(c.body), c.expected);
    }
    // With no base URL of its own, the request is logged under the one passed as second argument.
    request.baseUrl.clear();
    EXPECT_TRUE(
        requestLogLine(request, QStringLiteral("http://h"), std::nullopt)
            .startsWith(QStringLiteral("→ POST /resetPassword | baseUrl=http://h (override=default) | "
                                       "requestUrl=http://h/resetPassword")));
}

TEST(EnvConfigParse, ReadsKeyValueLines) {
    // Spaces around "=", a leading "export", matching quotes and a trailing " # note" are
    // stripped. A line without "=" or without a key is skipped, whereas "EMPTY=" keeps its key
    // with an empty value.
    const auto values =
        EnvConfig::parse(QStringLiteral("# comment\n\nAPI_URL = https://api.example.test \nexport QUOTED=\"a "
                                        "b\"\nSINGLE='x'\nINLINE=v # note\n"
                                        "BROKEN\n=novalue\nEMPTY=\n"));
    // Comparing whole maps also catches a stray entry made from one of the skipped lines.
    const std::map<QString, QString> expected = {
        {QStringLiteral("API_URL"), QStringLiteral("https://api.example.test")},
        {QStringLiteral("QUOTED"), QStringLiteral("a b")},
        {QStringLiteral("SINGLE"), QStringLiteral("x")},
        {QStringLiteral("INLINE"), QStringLiteral("v")},
        {QStringLiteral("EMPTY"), QString()}};
    EXPECT_EQ(values, expected);
}

TEST(EnvConfigLoad, MissingFileLeavesEveryKeyAbsent) {
    // A missing file is reported by an exception, while a later lookup just returns an empty
    // optional.
    EXPECT_THROW(EnvConfig::load(QStringLiteral("/nonexistent/.env")), std::runtime_error);
    EXPECT_FALSE(EnvConfig::value(QStringLiteral("API_URL")).has_value());
}

}  // namespace
}  // namespace tandrell::core::testkit
