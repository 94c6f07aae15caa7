// The transport and the interceptor chain against the API double over loopback HTTP.
#include "platform/http/http_client.h"
#include "api_server.h"
#include "platform/async/completion.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace platform::http;
using tandrell::testkit::ApiReply;
using tandrell::testkit::ApiServer;
using tandrell::testkit::ScriptedFailure;

namespace {

// Each test gets a fresh server and a client bound to it. The client is declared after the server,
// so it is destroyed first, while the server still exists.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // start() returns the port, and 0 means that the server did not come up; the assertion
        // then keeps the test body from running.
        ASSERT_NE(server.start(), 0);
        BaseOptions options;
        options.baseUrl = server.baseUrl();
        client = std::make_unique<HttpClient>(options);
    }

    // Blocks until the task is done; an exception of the request comes out of this call, which
    // failure() relies on.
    Response fetch(RequestOptions request) {
        return tandrell::testkit::waitFor(client->fetch(std::move(request)));
    }

    // The HttpError of a request that must fail.
    HttpError failure(RequestOptions request) {
        // Only HttpError is caught. Another exception type passes through and fails the test by
        // itself.
        try {
            fetch(std::move(request));
        } catch (const HttpError& error) {
            return error;
        }
        ADD_FAILURE() << "request succeeded";
        // Reached only after the failure is recorded; it merely gives the caller an object to look
        // at.
        return HttpError({}, std::nullopt, ErrorKind::Unknown, {});
    }

    // Scripts the reply for one request unless told otherwise; the redirect loop below passes -1
    // to get the same reply every time.
    void answer(const QString& path, ApiReply reply, int times = 1) {
        ScriptedFailure script;
        script.reply = std::move(reply);
        script.times = times;
        server.script(path, script);
    }

    ApiServer server;
    std::unique_ptr<HttpClient> client;
};

TEST_F(HttpClientTest, StatusDecidesSuccessAndErrorsKeepTheResponse) {
    struct Case {
        ApiReply reply;
        bool success;
        Json data;
    };
    // The expected `data` is the whole decoded body, envelope included: data() replies arrive
    // under "data" and message() replies under "message". Plain text arrives as a JSON string, and
    // the empty 204 as null.
    const Case cases[] = {
        {ApiReply::data(Json{{"a", 1}}), true, Json{{"data", {{"a", 1}}}}},
        {ApiReply::text(200, "plain"), true, Json("plain")},
        {ApiReply::empty(204), true, Json()},
        {ApiReply::message(404, QStringLiteral("gone")), false, Json{{"message", "gone"}}},
        {ApiReply::text(403, "no"), false, Json("no")},
        {ApiReply::message(503, QStringLiteral("busy")), false, Json{{"message", "busy"}}},
    };
    for (const auto& c : cases) {
        // Scripted anew in each round, since one script serves one request and all cases share the
        // path.
        answer(QStringLiteral("/x"), c.reply);
        const auto request = client->newRequest(Method::Get, QStringLiteral("/x"));
        if (c.success) {
            const Response response = fetch(request);
            EXPECT_EQ(response.statusCode, c.reply.status);
            EXPECT_EQ(response.data, c.data);
        } else {
            const HttpError error = failure(request);
            EXPECT_EQ(error.kind(), ErrorKind::BadResponse);
            // An assertion, not an expectation, because the next lines dereference the response.
            ASSERT_TRUE(error.response().has_value());
            EXPECT_EQ(error.response()->statusCode, c.reply.status);
            EXPECT_EQ(error.response()->data, c.data);
        }
    }
}

TEST_F(HttpClientTest, StalledServerEndsInATimeoutAfterTheInactivityLimit) {
    ScriptedFailure stall;
    stall.stall = true;
    server.script(QStringLiteral("/slow"), stall);
    auto request = client->newRequest(Method::Post, QStringLiteral("/slow"), Json{{"k", "v"}});
    // A short limit on this request alone keeps the test quick.
    request.inactivityTimeout = std::chrono::milliseconds(100);
    const HttpError error = failure(request);
    EXPECT_EQ(error.kind(), ErrorKind::ReceiveTimeout);
    EXPECT_FALSE(error.response().has_value());
    // The cast gives null for a missing cause as well as for one of another type, so this checks
    // both at once.
    EXPECT_NE(dynamic_cast<const TimeoutError*>(error.underlying().get()), nullptr);
}

TEST_F(HttpClientTest, TransportFailuresAreConnectionErrorsWithTheCause) {
    ScriptedFailure drop;
    drop.drop = true;
    drop.times = -1;  // the transport may try a dropped request once more
    server.script(QStringLiteral("/drop"), drop);
    // Starting a server and destroying it at the end of the scope yields a port number that was
    // just free and on which this server no longer listens, so a connection there should be
    // refused.
    quint16 closedPort = 0;
    {
        ApiServer gone;
        closedPort = gone.start();
    }
    struct Case {
        QString path;
        TransportError::Category category;
    };
    // The second path has a scheme, so url() ignores the base URL and goes to the closed port. The
    // third is only a marker that the loop replaces.
    const Case cases[] = {
        {QStringLiteral("/drop"), TransportError::Category::Socket},
        {QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort), TransportError::Category::Socket},
        {QStringLiteral("no-host"), TransportError::Category::Other},
    };
    for (const auto& c : cases) {
        auto request = client->newRequest(Method::Get, c.path);
        // With an empty base, url() gives just "/login", with neither scheme nor host, so the
        // failure comes before any socket is involved and its category is Other.
        if (c.path == QLatin1String("no-host")) {
            request.baseUrl.clear();
            request.path = QStringLiteral("/login");
        }
        const HttpError error = failure(request);
        EXPECT_EQ(error.kind(), ErrorKind::ConnectionError) << c.path.toStdString();
        EXPECT_FALSE(error.response().has_value());
        const auto* cause = dynamic_cast<const TransportError*>(error.underlying().get());
        // Stops here on a wrong cause, as the category is read through this pointer next.
        ASSERT_NE(cause, nullptr) << c.path.toStdString();
        EXPECT_EQ(cause->category(), c.category) << c.path.toStdString();
    }
}

TEST_F(HttpClientTest, MultipartBodyIsSentWholeAgainOnEverySend) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.m4a"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is explicit because the content starts with a zero byte, which would end a C
    // string at once: 2 control bytes and 5 letters make 7.
    file.write("\x00\x01voice", 7);
    // Closing flushes the content to disk, where each build of the form opens the file anew.
    file.close();

    // The three files cover bytes held in memory with a name that needs escaping, a file read by
    // path with a non-ASCII name, and a name that tries to add a header line of its own.
    MultipartForm form;
    form.addField(QStringLiteral("conversationId"), QStringLiteral("12"));
    form.addFile(
        {QStringLiteral("files[]"), QStringLiteral("a\"b\\c.png"), QStringLiteral("image/png"), "PNG", {}});
    form.addFile({QStringLiteral("files[]"),
                  QStringLiteral("r\u00e9sum\u00e9.m4a"),
                  QStringLiteral("audio/mp4"),
                  {},
                  path});
    form.addFile({QStringLiteral("files[]"),
                  QStringLiteral("x\r\nContent-Type: text/evil"),
                  QStringLiteral("text/plain"),
                  "T",
                  {}});
    answer(QStringLiteral("/upload"), ApiReply::data(Json::object()), 2);
    // One const request serves both sends. If sending used up the form or the file, the second
    // upload would arrive with parts missing.
    const auto request = client->newRequest(Method::Post, QStringLiteral("/upload"), form);
    fetch(request);
    fetch(request);

    const auto received = server.requestsTo(QStringLiteral("/upload"));
    ASSERT_EQ(received.size(), 2u);
    // The header names the boundary, so different values show that each send made its own.
    EXPECT_NE(received[0].header("Content-Type"), received[1].header("Content-Type"));
    for (const auto& sent : received) {
        ASSERT_TRUE(sent.header("Content-Type")->startsWith("multipart/form-data; boundary="));
        ASSERT_EQ(sent.parts.size(), 4u);
        EXPECT_EQ(sent.parts[0].name, QStringLiteral("conversationId"));
        EXPECT_EQ(sent.parts[0].bytes, "12");
        EXPECT_EQ(sent.parts[1].fileName, QStringLiteral("a\"b\\c.png"));
        EXPECT_EQ(sent.parts[1].bytes, "PNG");
        // The accents can only come from the filename* parameter; the plain filename fallback
        // would read "r_sum_.m4a".
        EXPECT_EQ(sent.parts[2].fileName, QStringLiteral("r\u00e9sum\u00e9.m4a"));
        EXPECT_EQ(sent.parts[2].bytes, QByteArray("\x00\x01voice", 7));
        EXPECT_EQ(sent.parts[2].contentType, QStringLiteral("audio/mp4"));
        // The line break arrives as the literal text %0D%0A, and the part keeps its declared type,
        // so the name stayed inside its quotes.
        EXPECT_EQ(sent.parts[3].fileName, QStringLiteral("x%0D%0AContent-Type: text/evil"));
        EXPECT_EQ(sent.parts[3].contentType, QStringLiteral("text/plain"));
    }
}

// A pipe whose content is written once the test lets it: a file that comes slowly. The bound only ends a
// failing run, in which the event loop is held by the read and never lets it.
class SlowFile {
public:
    // Makes the pipe before the thread starts, so that a reader finds it at once. The path must
    // not exist yet, or mkfifo fails.
    explicit SlowFile(const QString& path) : path_(path) {
        EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        writer_ = std::thread([this] {
            {
                // The scope drops the lock before the pipe is opened. That open can block, and
                // release() would then wait for the mutex along with it.
                std::unique_lock<std::mutex> lock(mutex_);
                // With the predicate, a release that came before the wait counts too, and a
                // spurious wake-up does not. The result is false only when the bound passes with
                // `release_` still unset.
                releasedInTime_ =
                    released_.wait_for(lock, std::chrono::seconds(20), [this] { return release_; });
            }
            QFile out(path_);
            // Opening a pipe for writing waits until a reader has opened it. Closing it at the end
            // of the lambda gives the reader its end of file, without which readAll() would not
            // return.
            if (out.open(QIODevice::WriteOnly)) {
                out.write("slow content");
            }
        });
    }
    ~SlowFile() { finish(); }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        release_ = true;
        released_.notify_all();
    }
    // True when the content was let through before the bound.
    bool finish() {
        // Released first, so that the join does not sit out the bound. The join still needs a
        // reader on the pipe, because the writer's open waits for one.
        release();
        // The destructor calls finish() again after a test has done so, and a thread can be joined
        // only once.
        if (writer_.joinable()) {
            writer_.join();
        }
        // Read without the lock: the writer is the only one to set it, and it has been joined by
        // now.
        return releasedInTime_;
    }

private:
    QString path_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    bool releasedInTime_ = false;
    std::thread writer_;
};

// A form's files are read and copied into the body on a worker thread: the event loop goes on meanwhile, and
// the client's end cancels the request at once even then.
TEST_F(HttpClientTest, AFormsFilesAreAssembledWhileTheEventLoopGoesOn) {
    QTemporaryDir dir;
    const auto formWith = [](const QString& path) {
        MultipartForm form;
        form.addField(QStringLiteral("conversationId"), QStringLiteral("12"));
        form.addFile(
            {QStringLiteral("files[]"), QStringLiteral("slow.bin"), QStringLiteral("text/plain"), {}, path});
        return form;
    };
    {
        // The form's file is the pipe, so reading it blocks until release(). Were the read done on
        // this thread, the timer below could not fire and the writer would run into its bound.
        SlowFile slow(dir.filePath(QStringLiteral("slow")));
        answer(QStringLiteral("/upload"), ApiReply::data(Json::object()));
        // A QCoro task starts running when it is called, so the request is already under way
        // before waitFor() turns the event loop.
        QCoro::Task<Response> sending = client->fetch(client->newRequest(
            Method::Post, QStringLiteral("/upload"), formWith(dir.filePath(QStringLiteral("slow")))));
        QTimer::singleShot(0, [&slow] { slow.release(); });  // runs only if the loop is not held by the read
        tandrell::testkit::waitFor(std::move(sending));
        EXPECT_TRUE(slow.finish()) << "the event loop ran while the file was read";
        const auto received = server.requestsTo(QStringLiteral("/upload"));
        ASSERT_EQ(received.size(), 1u);
        ASSERT_EQ(received[0].parts.size(), 2u);
        // The late content is in the body in full, so the send did wait for the worker.
        EXPECT_EQ(received[0].parts[1].bytes, QByteArray("slow content"));
    }
    {
        // Here the client dies while the pipe has yet to deliver a byte.
        SlowFile slow(dir.filePath(QStringLiteral("never")));
        BaseOptions options;
        options.baseUrl = server.baseUrl();
        auto doomed = std::make_unique<HttpClient>(options);
        QCoro::Task<Response> sending = doomed->fetch(doomed->newRequest(
            Method::Post, QStringLiteral("/upload"), formWith(dir.filePath(QStringLiteral("never")))));
        // Destroys the client from within the event loop, once waitFor() is running it and the
        // request is pending.
        QTimer::singleShot(0, [&doomed] { doomed.reset(); });
        try {
            tandrell::testkit::waitFor(std::move(sending));
            ADD_FAILURE() << "the request of a destroyed client succeeded";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Cancel);
        }
        // Only now may the pending read end. Reaching this line before the bound shows that the
        // cancellation did not wait for the file; the destructor of `slow` then joins the writer.
        slow.release();
    }
}

TEST_F(HttpClientTest, RedirectsKeepTheSessionHeaderOnlyWithinTheOrigin) {
    // A second server stands for a foreign origin.
    ApiServer other;
    ASSERT_NE(other.start(), 0);
    struct Case {
        int status;
        QString target;
        const char* expectedMethod;
        bool keepsAuthorization;
    };
    // 307 and 308 repeat the POST, while 303 and 302 turn it into a GET. Each pair has one target
    // on the same server and one on the other, so method and header are checked independently.
    const Case cases[] = {
        {307, server.baseUrl() + QStringLiteral("/here"), "POST", true},
        {308, other.baseUrl() + QStringLiteral("/there"), "POST", false},
        {303, QStringLiteral("/here"), "GET", true},
        {302, other.baseUrl() + QStringLiteral("/there"), "GET", false},
    };
    for (const auto& c : cases) {
        // Targets recur between cases, so requests left from an earlier round would spoil the
        // count of one below.
        server.clearRequests();
        other.clearRequests();
        ApiReply redirect = ApiReply::empty(c.status);
        redirect.headers.emplace_back("Location", c.target.toUtf8());
        answer(QStringLiteral("/start"), redirect);
        const QString targetPath = QUrl(c.target).path();
        // A relative target such as "/here" does not start with the other server's base URL and so
        // belongs to `server`, against which the client resolves it.
        ApiServer& target = c.target.startsWith(other.baseUrl()) ? other : server;
        ScriptedFailure ok;
        ok.reply = ApiReply::data(Json{{"at", targetPath.toStdString()}});
        target.script(targetPath, ok);

        auto request = client->newRequest(Method::Post, QStringLiteral("/start"), Json{{"k", 1}});
        request.headers.set("Authorization", "Bearer secret");
        const Response response = fetch(request);
        EXPECT_EQ(response.data["data"]["at"], targetPath.toStdString());
        const auto arrived = target.requestsTo(targetPath);
        ASSERT_EQ(arrived.size(), 1u) << c.status;
        EXPECT_EQ(arrived[0].method, c.expectedMethod) << c.status;
        EXPECT_EQ(arrived[0].authorization().has_value(), c.keepsAuthorization) << c.status;
    }
}

TEST_F(HttpClientTest, RedirectLoopEndsWithAnError) {
    // The path redirects to itself without end, so only the client's own limit can stop the
    // request.
    ApiReply redirect = ApiReply::empty(307);
    redirect.headers.emplace_back("Location", "/loop");
    answer(QStringLiteral("/loop"), redirect, -1);
    const HttpError error = failure(client->newRequest(Method::Get, QStringLiteral("/loop")));
    EXPECT_EQ(error.kind(), ErrorKind::BadResponse);
    // The first request plus the five redirects that maxRedirects allows by default.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/loop")).size(), 6u);
}

// Records what it sees; can reject requests or resolve failures.
class RecordingInterceptor : public Interceptor {
public:
    QCoro::Task<void> onRequest(RequestOptions& request) override {
        // Noted before the rejection below, so a rejected request is in `seen` too.
        seen.push_back("request " + request.path.toStdString());
        request.headers.set("X-Step", "1");
        if (rejectRequests) {
            throw std::runtime_error("rejected");
        }
        co_return;
    }
    QCoro::Task<Response> onError(std::exception_ptr error) override {
        seen.push_back("error");
        if (resolveWith) {
            co_return *resolveWith;
        }
        // Needs no co_return after it: the one above already makes this function a coroutine.
        std::rethrow_exception(error);
    }
    std::vector<std::string> seen;
    bool rejectRequests = false;
    std::optional<Response> resolveWith;
};

TEST_F(HttpClientTest, InterceptorsShapeRequestsAndMayResolveFailures) {
    // The test keeps its own pointer to change the interceptor's behaviour between requests.
    auto interceptor = std::make_shared<RecordingInterceptor>();
    client->addInterceptor(interceptor);

    answer(QStringLiteral("/a"), ApiReply::data(1));
    fetch(client->newRequest(Method::Get, QStringLiteral("/a")));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/a")).at(0).header("X-Step"), QByteArray("1"));

    answer(QStringLiteral("/b"), ApiReply::message(500, QStringLiteral("x")));
    Response resolved;
    // The server is scripted to answer 500, so a 299 can only be the interceptor's response.
    resolved.statusCode = 299;
    interceptor->resolveWith = resolved;
    EXPECT_EQ(fetch(client->newRequest(Method::Get, QStringLiteral("/b"))).statusCode, 299);

    interceptor->rejectRequests = true;
    // Forgets the first two requests, so that the comparison below shows the steps of the third
    // alone.
    interceptor->seen.clear();
    EXPECT_THROW(fetch(client->newRequest(Method::Get, QStringLiteral("/c"))), std::runtime_error);
    // No "error" follows: a rejection skips onError. Had it gone there, `resolveWith`, still set
    // from the step before, would have turned it into a 299 and nothing would have been thrown.
    EXPECT_EQ(interceptor->seen, std::vector<std::string>{"request /c"});
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/c")).empty());
}

TEST_F(HttpClientTest, DestroyingTheClientCancelsItsRequestsAtOnce) {
    struct Case {
        const char* name;
        bool sharedManager;  // the manager lives on with another owner, as the refresh client's does
    };
    for (const Case& c : {Case{"own manager", false}, Case{"shared manager", true}}) {
        SCOPED_TRACE(c.name);
        auto shared = std::make_shared<QNetworkAccessManager>();
        BaseOptions options;
        options.baseUrl = server.baseUrl();
        options.inactivityTimeout = std::chrono::hours(1);  // only the client's end may stop the request
        // A null manager leaves the client to use its own. In the shared case `shared` keeps the
        // manager alive after the client, so the cancellation cannot come from the manager's
        // destruction.
        auto doomed = std::make_unique<HttpClient>(options, c.sharedManager ? shared : nullptr);
        ScriptedFailure hold;
        hold.hold = true;
        server.script(QStringLiteral("/held"), hold);
        platform::async::Completion<void> held;
        // Connected before the request starts, so the signal cannot be missed.
        const auto watch = QObject::connect(&server, &ApiServer::requestHeld,
                                            [held](const QString&) mutable { held.succeed(); });
        QCoro::Task<Response> waiting =
            doomed->fetch(doomed->newRequest(Method::Get, QStringLiteral("/held")));
        // Waits until the request has reached the server, so that the client is destroyed with a
        // reply truly outstanding.
        tandrell::testkit::waitFor(held.wait());
        // The server outlives this round; a connection left in place would complete this round's
        // `held` again in the next one.
        QObject::disconnect(watch);
        doomed.reset();
        try {
            tandrell::testkit::waitFor(std::move(waiting));
            ADD_FAILURE() << "the request of a destroyed client succeeded";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Cancel);
            EXPECT_EQ(error.message(), QStringLiteral("The HTTP client was destroyed"));
            // The error holds what is needed to identify the request, even though the client is
            // gone by now.
            EXPECT_EQ(error.request().path, QStringLiteral("/held"));
        }
        // Lets go of the request the server still holds, before the next round scripts the same
        // path.
        server.releaseHeld(QStringLiteral("/held"));
    }
}

}  // namespace
