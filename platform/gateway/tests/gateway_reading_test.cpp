// The client against a scripted gateway that sends what a gateway should not: every message is read leniently
// or dropped with a warning, a request it answers fails with the gateway's own error kind, and the process
// and the connection go on.
#include "platform/gateway/gateway_client.h"
#include "platform/gateway/gateway_errors.h"
#include "platform/gateway/gateway_session.h"
#include "platform/gateway/plugin_handle.h"
#include "scripted_gateway.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace platform::gateway;
using platform::gateway::testkit::ScriptedGateway;
using Json = nlohmann::ordered_json;

namespace {

// Turns a task into its plain result so that tests read in straight order. An exception thrown in
// the task comes out of this call, which the try blocks below rely on.
template <typename T>
T run(QCoro::Task<T> task) {
    return tandrell::testkit::waitFor(std::move(task));
}

// The client's warnings while one test runs.
class Warnings {
public:
    // Qt takes a plain function as handler, so the state lives in statics instead of members.
    // There is one slot for the previous handler: a second instance alive at the same time would
    // store record itself there, and record would then call itself without end.
    Warnings() {
        lines().clear();
        previous() = qInstallMessageHandler(&Warnings::record);
    }
    ~Warnings() { qInstallMessageHandler(previous()); }

    // Shared by the whole process and cleared by the constructor; tests that loop over cases must
    // clear it themselves before each one.
    static QStringList& lines() {
        static QStringList recorded;
        return recorded;
    }

private:
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // The category must match exactly, so output from "tandrell.gateway.wire" is not counted.
        // It may be null, hence the check before it is wrapped.
        if (type == QtWarningMsg && context.category && QLatin1String(context.category) == "tandrell.gateway")
            lines().append(text);
        // Everything is passed on, recorded or not, so the test log stays complete.
        if (previous())
            previous()(type, context, text);
    }
};

// Builds well-formed JSON of the given depth in a loop. nested(2, '[', ']', "1") gives [[1]], and
// with braces each level needs a key, so the result is {"a":{"a":1}}.
QString nested(int levels, char open, char close, const char* inner) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open == '{' ? std::string(R"({"a":)") : std::string(1, open);
    text += inner;
    text += std::string(static_cast<std::size_t>(levels), close);
    return QString::fromStdString(text);
}

// GoogleTest makes a new fixture for each test, so each has its own gateway and an empty warning
// list. Clients are locals of the test bodies and are therefore destroyed before the gateway they
// talk to.
class GatewayReadingTest : public ::testing::Test {
protected:
    // The wire trace copies and prints every message it is given; it runs here so that hostile messages meet
    // it.
    static void SetUpTestSuite() {
        QLoggingCategory::setFilterRules(QStringLiteral("tandrell.gateway.wire.debug=true"));
    }

    GatewayOptions options() const {
        GatewayOptions o;
        o.endpoint = gateway.url();
        o.keepAliveInterval = std::chrono::hours(1);  // keep-alives only when a test asks
        return o;
    }

    ScriptedGateway gateway;
    Warnings warnings;
};

TEST_F(GatewayReadingTest, RepliesWithoutTheNewIdFailWithTheGatewaysErrorKind) {
    struct Case {
        const char* name;
        std::optional<Json> data;  // nothing: no "data" at all
    };
    // The ids fail in different ways: wrong type, fraction, sign and range. The first three rows
    // check that a missing or misshapen "data" is handled before any id is looked for.
    const Case cases[] = {
        {"no data", std::nullopt},
        {"data that is text", Json("x")},
        {"data without an id", Json::object()},
        {"a text id", Json{{"id", "abc"}}},
        {"a real id", Json{{"id", 1.5}}},
        {"a negative id", Json{{"id", -3}}},
        {"an id past 64 bits", Json{{"id", 1e30}}},
    };
    // Names the one request whose reply is spoiled. For "attach" the create request still gets its
    // usual answer, so the failure comes from the second step.
    for (const char* request : {"create", "attach"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(request) + ": " + c.name);
            // The list outlives the iteration; without this the count of one below would fail from
            // the second case on.
            Warnings::lines().clear();
            gateway.setScript([&](const Json& r) {
                if (r.value("janus", std::string()) != request)
                    return ScriptedGateway::usualAnswer(r);
                Json success{{"janus", "success"}, {"session_id", ScriptedGateway::kSessionId}};
                if (c.data)
                    success["data"] = *c.data;
                return QStringList{ScriptedGateway::answer(r, success)};
            });
            // A new client for each case, so a failed create or attach leaves nothing behind for
            // the next one.
            GatewayClient client(options());
            try {
                auto* session = run(client.createSession());
                run(session->attach(kTextRoomPlugin));
                ADD_FAILURE() << "the reply was taken";
            } catch (const GatewayProtocolError& error) {
                // The message must name the request in quotes, for example "attach", so a log
                // tells which step failed.
                EXPECT_NE(std::string(error.what()).find(std::string("\"") + request + "\""),
                          std::string::npos)
                    << error.what();
            }
            // Asserted, because first() on an empty list is not allowed.
            ASSERT_EQ(Warnings::lines().size(), 1);
            EXPECT_TRUE(Warnings::lines().first().contains(QLatin1String("holds no numeric")))
                << Warnings::lines().first().toStdString();
            EXPECT_TRUE(client.isOpen()) << "the connection goes on";
        }
    }
}

TEST_F(GatewayReadingTest, AnErrorCodePastTheIntegersIsReadAsNone) {
    // Just the keep-alive is refused; the session is still created through the usual answers.
    gateway.setScript([](const Json& r) {
        if (r.value("janus", std::string()) != "keepalive")
            return ScriptedGateway::usualAnswer(r);
        return QStringList{ScriptedGateway::answer(
            r, {{"janus", "error"}, {"error", {{"code", 1e10}, {"reason", "refused"}}}})};
    });
    GatewayClient client(options());
    auto* session = run(client.createSession());
    try {
        run(session->keepAlive());
        ADD_FAILURE() << "the error was taken for an answer";
    } catch (const GatewayRequestError& error) {
        // The code 1e10 does not fit an int, so it reads as 0 rather than a truncated number, and
        // the reason still arrives.
        EXPECT_EQ(error.code(), 0);
        EXPECT_NE(std::string(error.what()).find("refused"), std::string::npos);
    }
}

// What the handle reported.
struct Reported {
    int candidates = 0;
    int events = 0;
    // Optional so that a slow link that lost 0 differs from no slow link at all.
    std::optional<int> lost;
};

TEST_F(GatewayReadingTest, MessagesItCannotReadAreDroppedAndTheRestIsReadLeniently) {
    // Deep enough that a reader recursing once per level could exhaust the stack.
    const QString deepArrays = nested(100'000, '[', ']', "1");
    const QString deepObjects = nested(100'000, '{', '}', "1");
    // Ids are passed as raw JSON text, so a case can send 222, 222.0 or "222". The three-argument
    // arg() fills the places in one pass, so a percent sign inside the data is not expanded again.
    auto event = [](const QString& sessionId, const QString& sender, const QString& data) {
        return QStringLiteral(
                   R"({"janus":"event","session_id":%1,"sender":%2,"plugindata":{"plugin":"janus.plugin.textroom","data":%3}})")
            .arg(sessionId, sender, data);
    };
    const QString result = QStringLiteral(R"({"textroom":"event","result":"ok"})");
    auto trickle = [](const QString& candidate) {
        return QStringLiteral(R"({"janus":"trickle","session_id":111,"sender":222,"candidate":%1})")
            .arg(candidate);
    };
    // A member without braces; each case adds them along with the index it wants to try.
    const QString host = QStringLiteral(R"("candidate":"candidate:1 1 udp 1 10.0.0.1 9 typ host")");
    struct Case {
        const char* name;
        QString text;
        const char* warning;  // nullptr: none
        Reported expected;
    };
    // Not every dropped message is warned about: an unusable session id or sender passes silently,
    // as does the end of candidates. In the expectations, {} means nothing reached the handle,
    // while {0, 0, 0} means a slow link arrived whose unreadable count was read as 0.
    const Case cases[] = {
        {"trickle with a text index",
         trickle("{" + host + R"(,"sdpMLineIndex":"0"})"),
         "unreadable candidate",
         {}},
        {"trickle with a fractional index",
         trickle("{" + host + R"(,"sdpMLineIndex":0.5})"),
         "unreadable candidate",
         {}},
        {"trickle with a negative index",
         trickle("{" + host + R"(,"sdpMLineIndex":-1})"),
         "unreadable candidate",
         {}},
        {"trickle whose candidate is a number", trickle(R"({"candidate":5})"), "unreadable candidate", {}},
        {"trickle with a whole real index",
         trickle("{" + host + R"(,"sdpMLineIndex":0.0})"),
         nullptr,
         {1, 0, {}}},
        {"trickle without an index", trickle("{" + host + "}"), nullptr, {1, 0, {}}},
        {"end of candidates", trickle(R"({"completed":true})"), nullptr, {}},
        {"session id past 64 bits", event("1e30", "222", result), nullptr, {}},
        {"sender as a whole real", event("111", "222.0", result), nullptr, {0, 1, {}}},
        {"sender as text", event("111", R"("222")", result), nullptr, {}},
        {"slow link losing past the integers",
         QStringLiteral(R"({"janus":"slowlink","session_id":111,"sender":222,"uplink":true,"lost":1e10})"),
         nullptr,
         {0, 0, 0}},
        {"slow link",
         QStringLiteral(R"({"janus":"slowlink","session_id":111,"sender":222,"lost":12})"),
         nullptr,
         {0, 0, 12}},
        {"not JSON", QStringLiteral("{\"janus\":"), "unreadable message", {}},
        {"not an object", QStringLiteral("[1,2]"), "not an object", {}},
        {"arrays 100000 deep", event("111", "222", deepArrays), "nested deeper", {}},
        {"objects 100000 deep", event("111", "222", deepObjects), "nested deeper", {}},
        {"a whole message 100000 deep", deepArrays, "nested deeper", {}},
    };
    GatewayClient client(options());
    auto* session = run(client.createSession());
    auto* handle = run(session->attach(kTextRoomPlugin));
    Reported reported;
    // Connected once, before the loop, so all cases write into the same counters.
    QObject::connect(handle, &PluginHandle::remoteCandidate,
                     [&](const TrickleCandidate&) { ++reported.candidates; });
    QObject::connect(handle, &PluginHandle::pluginEvent, [&](const PluginEvent&) { ++reported.events; });
    QObject::connect(handle, &PluginHandle::slowLink,
                     [&](const SlowLinkEvent& e) { reported.lost = e.lost; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the counters, so each expectation covers one message and not a running total.
        reported = {};
        Warnings::lines().clear();
        gateway.push(c.text);
        // The gateway answers in order: once the keep-alive is answered, the message before it was handled.
        run(session->keepAlive());
        EXPECT_EQ(reported.candidates, c.expected.candidates);
        EXPECT_EQ(reported.events, c.expected.events);
        EXPECT_EQ(reported.lost, c.expected.lost);
        if (c.warning) {
            // Warnings may quote very long input, so the failure text is cut to 500 characters.
            ASSERT_EQ(Warnings::lines().size(), 1) << Warnings::lines().join('\n').left(500).toStdString();
            EXPECT_TRUE(Warnings::lines().first().contains(QLatin1String(c.warning)))
                << Warnings::lines().first().left(500).toStdString();
        } else {
            EXPECT_TRUE(Warnings::lines().isEmpty()) << Warnings::lines().join('\n').left(500).toStdString();
        }
        // All cases share one session and handle. Checking them each time shows which message
        // broke them, instead of letting later cases fail for no visible reason.
        EXPECT_TRUE(session->isAlive());
        EXPECT_TRUE(handle->isOpen());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Qt's event loop needs an application object before the first test runs, which is why this
    // binary has its own main.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
