/*
 * Checks the steps around a request that need no network: joining the URL, writing the multipart
 * headers and body, and decoding a response body. The tests are mostly tables that compare exact
 * output, so a changed byte in a header or a changed slash in a URL shows up. The decoding cases
 * run on a small stack, where recursion that follows the nesting of the input would overflow.
 */
#include "platform/http/request_body.h"
#include "platform/http/request_options.h"
#include "platform/http/response.h"
#include "platform/json/bounded_json.h"
#include "testing/support/small_stack.h"

#include <gtest/gtest.h>

using namespace platform::http;

TEST(RequestUrl, JoinsBaseAndPath) {
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    // In the last case only "h//go" lies before the query and becomes "h/go"; the double slashes
    // after "?" belong to a value and stay. A trailing slash, as in "/login/", is kept. With an
    // empty base there is no "://", and the scan starts at the first character.
    const Case cases[] = {
        {"http://h:1", "/login", "http://h:1/login"},
        {"http://h:1/", "/login", "http://h:1/login"},
        {"http://h:1/api/", "/login/", "http://h:1/api/login/"},
        {"https://h/api", "/x", "https://h/api/x"},
        {"http://ignored", "https://other/y", "https://other/y"},
        {"", "/login", "/login"},
        {"http://h/", "/go?next=http://x//y", "http://h/go?next=http://x//y"},
    };
    for (const auto& c : cases) {
        RequestOptions request;
        request.baseUrl = QString::fromLatin1(c.base);
        request.path = QString::fromLatin1(c.path);
        EXPECT_EQ(request.url().toString(), QString::fromLatin1(c.expected)) << c.base << " + " << c.path;
    }
}

TEST(MultipartDisposition, EscapesNamesSoTheyCannotBreakTheHeader) {
    struct Case {
        QString fileName;
        QByteArray expected;
    };
    // In the raw strings a backslash is a plain character, so filename="a\"b.jpg" is expected with
    // its backslash in the header.
    const Case cases[] = {
        {QStringLiteral("plain.jpg"), R"(form-data; name="f"; filename="plain.jpg")"},
        {QStringLiteral("a\"b.jpg"), R"(form-data; name="f"; filename="a\"b.jpg")"},
        {QStringLiteral("a\\b.jpg"), R"(form-data; name="f"; filename="a\\b.jpg")"},
        {QStringLiteral("a\r\nX-Evil: 1.jpg"), R"(form-data; name="f"; filename="a%0D%0AX-Evil: 1.jpg")"},
        {QStringLiteral("f\u00fcr.txt"),
         "form-data; name=\"f\"; filename=\"f_r.txt\"; filename*=UTF-8''f%C3%BCr.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MultipartForm::dispositionFor(QStringLiteral("f"), &c.fileName), c.expected);
    }
}

TEST(MultipartForm, FieldsComeBeforeFilesAndEachBuildIsComplete) {
    MultipartForm form;
    // Added before the field on purpose: the output must still start with the field.
    form.addFile(
        {QStringLiteral("files[]"), QStringLiteral("a.txt"), QStringLiteral("text/plain"), "AAA", {}});
    form.addField(QStringLiteral("conversationId"), QStringLiteral("7"));
    const QByteArray first = form.build("B1");
    EXPECT_EQ(first,
              "--B1\r\nContent-Disposition: form-data; name=\"conversationId\"\r\n\r\n7\r\n"
              "--B1\r\nContent-Disposition: form-data; name=\"files[]\"; filename=\"a.txt\"\r\n"
              "Content-Type: text/plain\r\n\r\nAAA\r\n--B1--\r\n");
    // Building consumes nothing, so the same boundary gives the same bytes.
    EXPECT_EQ(form.build("B1"), first);
    EXPECT_NE(MultipartForm::newBoundary(), MultipartForm::newBoundary());
}

TEST(MultipartForm, UnreadableFileFailsTheBuild) {
    MultipartForm form;
    // The path is set, so the empty `bytes` are not used as content; the failed open must end the
    // build instead of sending an empty part.
    form.addFile(
        {QStringLiteral("files[]"), QStringLiteral("x"), {}, {}, QStringLiteral("/nonexistent/file")});
    EXPECT_THROW(form.build("B"), std::runtime_error);
}

// Well-formed JSON, so its depth alone can make it fail.
const QByteArray kDeep = QByteArray(100'000, '[') + QByteArray(100'000, ']');
const QByteArray kAtTheLimit =
    QByteArray(platform::json::kMaxDepth, '[') + QByteArray(platform::json::kMaxDepth, ']');

TEST(ResponseDecoding, JsonOnlyWhenTheContentTypeSaysSo) {
    struct Case {
        QByteArray contentType;
        QByteArray body;
        bool isJson;
        Json data;
    };
    // The last case swaps the outermost array for an object and so stays exactly at the limit.
    // With a limit of 3, "[[[]]]" would lose its outer pair and become {"data":[[]]}, again 3
    // deep.
    const Case cases[] = {
        {"application/json; charset=utf-8", R"({"data":1})", true, Json{{"data", 1}}},
        {"application/problem+json", "[1]", true, Json::array({1})},
        {"text/plain", R"({"data":1})", false, Json(R"({"data":1})")},
        {"application/json", "not json", false, Json("not json")},
        {"application/json", "", true, Json()},
        // Nested past the limit of every outside text: as undecodable as text that is no JSON.
        {"application/json", kDeep, false, Json(kDeep.toStdString())},
        {"application/json", "{\"data\":" + kAtTheLimit.mid(1, kAtTheLimit.size() - 2) + "}", true,
         Json::parse("{\"data\":" + kAtTheLimit.mid(1, kAtTheLimit.size() - 2).toStdString() + "}")},
    };
    tandrell::testkit::runOnSmallStack([&] {
        for (const auto& c : cases) {
            Response response;
            // Set in lower case while decodeBody() asks for "Content-Type", so the lookup must
            // ignore case.
            response.headers.set("content-type", c.contentType);
            response.rawBody = c.body;
            Response::decodeBody(response);
            // Keeps a failure message readable, as the deep body has 200,000 characters.
            const std::string body = c.body.left(40).toStdString();
            EXPECT_EQ(response.isJson, c.isJson) << c.contentType.constData() << " " << body;
            EXPECT_EQ(response.data, c.data) << c.contentType.constData() << " " << body;
            // Copying nested data can recurse as parsing does, so it is tried on the same small
            // stack.
            const Response copy = response;  // what every exception of the client carries
            EXPECT_EQ(copy.data, response.data);
        }
    });
}
