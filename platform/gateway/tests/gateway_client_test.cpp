// The gateway client against a real gateway in the test network, with the agent peer as the
// other participant.
#include "platform/gateway/gateway_client.h"
#include "platform/gateway/gateway_errors.h"
#include "platform/gateway/gateway_session.h"
#include "platform/gateway/plugin_handle.h"
#include "platform/gateway/uuid.h"
#include "platform/net/secure_address.h"

#include "agent_peer.h"
#include "janus_gateway.h"
#include "log_capture.h"
#include "wait_task.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform::gateway;
using tandrell::testkit::AgentPeer;
using tandrell::testkit::JanusGateway;
using tandrell::testkit::JanusGatewayOptions;
using tandrell::testkit::LogCapture;
using Json = nlohmann::ordered_json;

namespace {

// An upper limit, not a delay: waitFor() returns as soon as its condition holds.
constexpr int kEventWaitMs = 20000;
// RequestWithoutAnswerFailsAtItsLimit expects this figure in the error text as "300 ms", so the
// two must change together.
constexpr std::chrono::milliseconds kShortTransactionTimeout{300};
constexpr std::chrono::milliseconds kFastKeepAlive{200};
// Far longer than a test runs, so the timer of a session set up with it sends nothing meanwhile.
constexpr std::chrono::hours kNoKeepAlive{1};
// Kept in seconds because its count() goes to the gateway as a bare number, here 1.
constexpr std::chrono::seconds kShortSessionTimeout{1};

// Registered while globals are initialised, which is before the tests run. GoogleTest takes
// ownership of the environment, so it is not deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new tandrell::testkit::NoSecretsInLogs);

// Lets a plain test body wait for a coroutine. What the task throws comes out of this call, which
// the EXPECT_THROW and try blocks rely on. T may be void, as for detach().
template <typename T>
T run(QCoro::Task<T>&& task) {
    return tandrell::testkit::waitTask(std::move(task));
}

// Qt events are processed between the checks, so socket traffic and signals go on while the test
// waits. It returns false when time runs out, so the result has to be tested.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kEventWaitMs);
}

QString newPin() {
    const QString pin = "pin-" + newUuid().left(8);
    // Registered before the pin is used anywhere, so that everything logged afterwards can be
    // checked for it.
    LogCapture::watchSecret(pin);
    return pin;
}

// The JSON literals and GoogleTest messages below take std::string, not QString.
std::string text(const QString& value) {
    return value.toStdString();
}

// The events one handle reported.
struct EventLog {
    // Only what is emitted after construction gets recorded, so a test creates the log before the
    // step whose events it wants to see.
    explicit EventLog(PluginHandle* handle) {
        QObject::connect(handle, &PluginHandle::pluginEvent, handle,
                         [this](const PluginEvent& e) { events.push_back(e); });
        QObject::connect(handle, &PluginHandle::hungUp, handle,
                         [this](const HangupEvent& e) { hangups.push_back(e); });
        QObject::connect(handle, &PluginHandle::detached, handle, [this] { ++detachedCount; });
        QObject::connect(handle, &PluginHandle::closed, handle,
                         [this](const QString& r) { closedReasons.push_back(r); });
    }
    // Searches in order of arrival and returns the first T that accept takes; without accept the
    // first T will do. The pointer leads into events, so it is good only until another event is
    // appended, which may move the vector's storage.
    template <typename T>
    const T* find(const std::function<bool(const T&)>& accept = {}) const {
        for (const auto& event : events) {
            if (const T* typed = event.as<T>(); typed && (!accept || accept(*typed)))
                return typed;
        }
        return nullptr;
    }
    std::vector<PluginEvent> events;
    std::vector<HangupEvent> hangups;
    int detachedCount = 0;
    std::vector<QString> closedReasons;
};

// One gateway serves the whole suite, since it is started only once, while GoogleTest builds a
// fresh fixture for every test. Each test therefore has its own room, pin and agent, and does not
// meet the rooms or participants of another. A test that pauses the gateway has to resume it for
// those that follow.
class GatewayClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gateway = new JanusGateway();
        gateway->start();
    }
    static void TearDownTestSuite() {
        gateway->stop();
        // Read after the stop, so that what the gateway writes while shutting down is searched as
        // well. EXPECT is used in the loop because a fatal assertion would return before the
        // gateway is deleted.
        const QString log = gateway->logText(-1);
        for (const auto& secret : LogCapture::watchedSecrets())
            EXPECT_FALSE(log.contains(secret)) << "the gateway logged a secret";
        delete gateway;
        gateway = nullptr;
    }

    // Returns a fresh value, so a test can change the endpoint, token or time limit without
    // affecting the others.
    static GatewayOptions optionsFor(const JanusGateway& janus) {
        GatewayOptions options;
        options.endpoint = janus.url();
        options.token = janus.token();
        return options;
    }

    // The default argument is evaluated at each call, by which time SetUpTestSuite() has set
    // gateway.
    std::unique_ptr<GatewayClient> newClient(GatewayOptions options = optionsFor(*gateway)) {
        return std::make_unique<GatewayClient>(std::move(options));
    }

    // Created and connected on first use, so tests that need no other participant do without one.
    // Later calls in the same test get the same peer.
    AgentPeer& agent() {
        if (!agent_) {
            agent_ = std::make_unique<AgentPeer>("agent");
            agent_->connect(gateway->url(), gateway->token());
        }
        return *agent_;
    }

    static inline JanusGateway* gateway = nullptr;
    std::unique_ptr<AgentPeer> agent_;
    const QString room = newUuid();
    const QString pin = newPin();
};

// An offer the gateway accepts; no peer answers it, which is all these tests need.
Jsep dummyOffer() {
    // The one audio section has mid 0 and is the first m-line, which is what the candidate
    // trickled in the candidates test names with "0" and 0.
    return {
        "offer",
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
        "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\na=sendrecv\r\na=rtcp-mux\r\n"
        "a=ice-ufrag:abcd\r\na=ice-pwd:abcdefghijklmnopqrstuvwx\r\n"
        "a=fingerprint:sha-256 "
        "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\r\n"
        "a=setup:actpass\r\na=rtpmap:111 opus/48000/2\r\n"};
}

// Picks the outgoing requests of one kind from trace lines, in the order they were logged. The
// quotes are part of the searched text, so "attach" does not also match "detach". The match needs
// JSON written without spaces around the colon.
QStringList sent(const QStringList& lines, const QString& janus) {
    QStringList result;
    for (const auto& line : lines) {
        if (line.contains("-> ") && line.contains("\"janus\":\"" + janus + "\""))
            result.append(line);
    }
    return result;
}

TEST_F(GatewayClientTest, SessionAttachesTheThreePluginsAndEveryRequestCarriesTheToken) {
    // Taken before the client exists, so that the "create" request is among the lines checked at
    // the end.
    const auto logStart = LogCapture::size();
    auto client = newClient();
    auto* session = run(client->createSession());
    ASSERT_NE(session, nullptr);
    std::set<quint64> ids;
    for (const char* plugin : {kAudioBridgePlugin, kVideoRoomPlugin, kTextRoomPlugin}) {
        auto* handle = run(session->attach(plugin));
        EXPECT_EQ(handle->plugin(), plugin);
        ids.insert(handle->id());
        // Listening starts after the attach but before the detach, because "detached" can arrive
        // before run() returns as well as after it.
        EventLog log(handle);
        run(handle->detach());
        // The signal is waited for separately, as the answer to the detach request alone does not
        // prove that it was emitted.
        EXPECT_TRUE(waitFor([&] { return log.detachedCount == 1; })) << plugin;
        EXPECT_FALSE(handle->isOpen());
    }
    // A set keeps each id once, so three entries mean that the three handles had different ids.
    EXPECT_EQ(ids.size(), 3u);
    // Sent by hand so that a "keepalive" line is certain to exist, whatever the timer has done by
    // now.
    run(session->keepAlive());
    run(session->destroy());
    EXPECT_FALSE(session->isAlive());
    // Destroying the session also closes the client's socket, so the client cannot be used for
    // another session.
    EXPECT_FALSE(client->isOpen());

    const auto lines = LogCapture::linesSince(logStart);
    for (const char* janus : {"create", "attach", "detach", "keepalive", "destroy"}) {
        const auto requests = sent(lines, janus);
        ASSERT_FALSE(requests.isEmpty()) << janus;
        for (const auto& line : requests) {
            // The masked value shows two things at once: the token was in the request, and the
            // trace did not print it.
            EXPECT_TRUE(line.contains("\"token\":\"***\"")) << text(line);
            EXPECT_TRUE(line.contains("\"transaction\":\"")) << text(line);
        }
    }
}

TEST_F(GatewayClientTest, AudioBridgeEventsAreTypedAndReachOnlyTheirHandle) {
    agent().createRoom("audiobridge", text(room), text(pin), {{"audiolevel_event", true}});
    // A second room with the same pin: only the room differs, so events that turn up at the wrong
    // handle would show in otherLog.
    const QString otherRoom = newUuid();
    agent().createRoom("audiobridge", text(otherRoom), text(pin));

    auto client = newClient();
    auto* session = run(client->createSession());
    auto* ours = run(session->attach(kAudioBridgePlugin));
    auto* other = run(session->attach(kAudioBridgePlugin));
    EventLog oursLog(ours);
    EventLog otherLog(other);

    // Set just before the joins, so the first "message" line found below is our own join with its
    // pin.
    const auto logStart = LogCapture::size();
    const auto joined = run(ours->send({{"request", "join"},
                                        {"room", text(room)},
                                        {"group", "client"},
                                        {"pin", text(pin)},
                                        {"display", "Tandrell"}}));
    ASSERT_NE(joined.as<audiobridge::Joined>(), nullptr) << joined.data.dump();
    EXPECT_EQ(joined.as<audiobridge::Joined>()->room, room);
    EXPECT_TRUE(joined.as<audiobridge::Joined>()->participants.empty());
    // Checked without waiting: the event has to be recorded by the time send() gives its answer.
    EXPECT_NE(oursLog.find<audiobridge::Joined>(), nullptr) << "the answer is also an event of the handle";
    run(other->send(
        {{"request", "join"}, {"room", text(otherRoom)}, {"pin", text(pin)}, {"display", "Other"}}));
    const auto joinLines = sent(LogCapture::linesSince(logStart), "message");
    ASSERT_FALSE(joinLines.isEmpty());
    EXPECT_TRUE(joinLines.first().contains("\"pin\":\"***\"")) << text(joinLines.first());

    // The agent joins only after both handles are in their rooms, so its arrival comes as a new
    // event and not in the answer to our own join, whose list was empty.
    const auto agentJoin = agent().joinAudioRoom(text(room), text(pin), "Agent", 880);
    const QString agentId = QString::fromStdString(agentJoin["id"].get<std::string>());
    EXPECT_TRUE(waitFor([&] {
        // The filter looks at content as well as type, because other participant events may come
        // first, and checks that the list has an entry before reading it.
        return oursLog.find<audiobridge::Participants>([&](const auto& e) {
            return !e.participants.empty() && e.participants[0].id == agentId &&
                   e.participants[0].display == "Agent";
        });
    }));
    agent().call("leave_audio");
    EXPECT_TRUE(waitFor(
        [&] { return oursLog.find<audiobridge::Leaving>([&](const auto& e) { return e.id == agentId; }); }));
    // These come last on purpose. Our handle has seen both events by now, so their absence here is
    // not merely due to nothing having happened yet.
    EXPECT_EQ(otherLog.find<audiobridge::Participants>(), nullptr);
    EXPECT_EQ(otherLog.find<audiobridge::Leaving>(), nullptr);
}

TEST_F(GatewayClientTest, VideoRoomAndTextRoomAnswersAreTyped) {
    // The same room id is used in both plugins; each plugin keeps its own rooms.
    agent().createRoom("videoroom", text(room), text(pin), {{"publishers", 4}, {"videocodec", "vp8"}});
    agent().createRoom("textroom", text(room), text(pin));
    auto client = newClient();
    auto* session = run(client->createSession());

    auto* video = run(session->attach(kVideoRoomPlugin));
    const auto joined = run(video->send({{"request", "join"},
                                         {"ptype", "publisher"},
                                         {"room", text(room)},
                                         {"pin", text(pin)},
                                         {"display", "Tandrell_screenshare"}}));
    ASSERT_NE(joined.as<videoroom::Joined>(), nullptr) << joined.data.dump();
    EXPECT_FALSE(joined.as<videoroom::Joined>()->id.isEmpty());
    // The room was just created and the agent has not joined it, so there is nobody to list.
    EXPECT_TRUE(joined.as<videoroom::Joined>()->publishers.empty());

    auto* textRoom = run(session->attach(kTextRoomPlugin));
    // Here the gateway makes the offer and the client would answer, the reverse of the audio
    // "configure" request in the candidates test.
    const auto setup = run(textRoom->send({{"request", "setup"}}));
    ASSERT_NE(setup.as<textroom::Result>(), nullptr) << setup.data.dump();
    EXPECT_EQ(setup.as<textroom::Result>()->result, "ok");
    // Fatal, because the lines below read through the optional.
    ASSERT_TRUE(setup.jsep.has_value());
    EXPECT_EQ(setup.jsep->type, "offer");
    EXPECT_TRUE(setup.jsep->sdp.contains("webrtc-datachannel"));
}

TEST_F(GatewayClientTest, PluginErrorsHoldTheErrorTextAndItsCode) {
    agent().createRoom("audiobridge", text(room), text(pin));
    agent().createRoom("videoroom", text(room), text(pin));
    // Each case pairs a request bound to fail with the code and words expected. The codes belong
    // to the plugin: a wrong pin is 489 in the audio bridge but 433 in the video room, so a code
    // means nothing without the plugin it came from.
    struct Case {
        const char* plugin;
        Json body;
        int code;
        const char* words;
    };
    const Case cases[] = {
        {kAudioBridgePlugin,
         {{"request", "join"}, {"room", text(room)}, {"pin", "wrong"}, {"display", "T"}},
         489,
         "wrong pin"},
        {kAudioBridgePlugin,
         {{"request", "join"}, {"room", text(newUuid())}, {"pin", text(pin)}, {"display", "T"}},
         485,
         "No such room"},
        {kVideoRoomPlugin,
         {{"request", "join"}, {"ptype", "publisher"}, {"room", text(room)}, {"pin", "wrong"}},
         433,
         "wrong pin"},
        {kVideoRoomPlugin,
         {{"request", "join"}, {"ptype", "publisher"}, {"room", text(newUuid())}},
         426,
         "No such room"},
    };
    auto client = newClient();
    auto* session = run(client->createSession());
    for (const auto& c : cases) {
        // A new handle and log for each case, so an error event from the case before cannot
        // satisfy the check at the end.
        auto* handle = run(session->attach(c.plugin));
        EventLog log(handle);
        try {
            run(handle->send(c.body));
            ADD_FAILURE() << c.body.dump() << " should fail";
        } catch (const PluginError& error) {
            const std::string what = error.what();
            EXPECT_EQ(error.code(), c.code) << what;
            EXPECT_NE(what.find("error_code: " + std::to_string(c.code)), std::string::npos) << what;
            EXPECT_NE(what.find(c.words), std::string::npos) << what;
        }
        // send() throws instead of returning the event, yet the handle must have emitted it too.
        // Either type is accepted, since the table covers both plugins.
        EXPECT_TRUE(log.find<audiobridge::Error>() || log.find<videoroom::Error>()) << "also a typed event";
    }
}

TEST_F(GatewayClientTest, NoGatewayAtTheEndpointFailsTheSessionAtOnce) {
    auto options = optionsFor(*gateway);
    options.endpoint = QUrl("ws://127.0.0.1:9");  // nothing listens there
    auto client = newClient(options);
    EXPECT_THROW(run(client->createSession()), GatewayClosedError);
    EXPECT_FALSE(client->isOpen());
    // A client whose connection failed must refuse later requests in the same way, rather than
    // leave the caller waiting for an answer.
    EXPECT_THROW(run(client->request({{"janus", "info"}}, GatewayClient::ReplyKind::Success)),
                 GatewayClosedError);
}

TEST_F(GatewayClientTest, AGatewayInTheClearOnAnotherMachineIsRefusedBeforeAnythingIsSent) {
    auto options = optionsFor(*gateway);
    // The address lies in a range reserved for documentation, and the URL carries the token in its
    // query so that the last check on the message can tell whether the refusal repeats it.
    options.endpoint = QUrl("ws://198.51.100.7:8188/janus?token=" + options.token);
    auto client = newClient(options);
    try {
        run(client->createSession());
        ADD_FAILURE() << "a gateway address in the clear should be refused";
    } catch (const platform::net::InsecureAddressError& refused) {
        const std::string why = refused.what();
        EXPECT_NE(why.find("the media gateway"), std::string::npos) << why;
        EXPECT_NE(why.find("wss://"), std::string::npos) << why;
        EXPECT_EQ(why.find(text(options.token)), std::string::npos) << why;
    }
    EXPECT_FALSE(client->isOpen());
    // The test gateway's own address is on this machine, so the same client kind works there in the clear.
    ASSERT_EQ(gateway->url().scheme(), QStringLiteral("ws"));
    auto local = newClient();
    EXPECT_NO_THROW(run(local->createSession()));
}

TEST_F(GatewayClientTest, RequestsWithoutTheTokenAreRefused) {
    auto options = optionsFor(*gateway);
    options.token.clear();
    auto client = newClient(options);
    try {
        run(client->createSession());
        ADD_FAILURE() << "the gateway should refuse a session without a token";
    } catch (const GatewayRequestError& error) {
        // The connection itself works and the gateway answers, so the failure is a request error
        // with the gateway's code and not a closed connection.
        EXPECT_EQ(error.code(), 403) << error.what();
    }
}

TEST_F(GatewayClientTest, CandidatesWaitForTheSessionDescriptionAndHangupIsReported) {
    agent().createRoom("audiobridge", text(room), text(pin));
    auto client = newClient();
    auto* session = run(client->createSession());
    auto* handle = run(session->attach(kAudioBridgePlugin));
    EventLog log(handle);
    // This join carries no session description, so the handle keeps holding candidates after it.
    run(handle->send({{"request", "join"}, {"room", text(room)}, {"pin", text(pin)}, {"display", "T"}}));

    const auto logStart = LogCapture::size();
    handle->trickle({"candidate:1 1 UDP 2122252543 127.0.0.2 40000 typ host", "0", 0});
    handle->trickleCompleted();
    // No wait is needed: trickle() only appends to the held list at this point, and no event loop
    // runs between the calls and the check.
    EXPECT_TRUE(sent(LogCapture::linesSince(logStart), "trickle").isEmpty()) << "held before the offer";

    // The first message with a description, which sets the two held entries going: the candidate
    // and the end mark.
    const auto configured = run(handle->send({{"request", "configure"}}, dummyOffer()));
    ASSERT_TRUE(configured.jsep.has_value()) << configured.data.dump();
    EXPECT_EQ(configured.jsep->type, "answer");
    // Both must go out, neither lost nor doubled.
    EXPECT_TRUE(waitFor([&] { return sent(LogCapture::linesSince(logStart), "trickle").size() == 2; }));
    const auto lines = LogCapture::linesSince(logStart);
    const auto offerAt = lines.indexOf(sent(lines, "message").first());
    const auto trickleAt = lines.indexOf(sent(lines, "trickle").first());
    // Trace lines stand in the order of sending, so a smaller index means that the offer left
    // first.
    EXPECT_LT(offerAt, trickleAt);
    // The end mark was queued second and has to stay behind the candidate.
    EXPECT_TRUE(sent(lines, "trickle").last().contains("\"completed\":true"));
    for (const auto& line : sent(lines, "trickle"))
        EXPECT_TRUE(line.contains("\"token\":\"***\"")) << text(line);

    run(handle->hangup());
    // The "hangup" message is separate from the answer to the request, so it may still be on its
    // way.
    EXPECT_TRUE(waitFor([&] { return !log.hangups.empty(); }));
}

TEST_F(GatewayClientTest, RequestWithoutAnswerFailsAtItsLimit) {
    auto options = optionsFor(*gateway);
    options.transactionTimeout = kShortTransactionTimeout;
    auto client = newClient(options);
    auto* session = run(client->createSession());
    // Paused only once the session exists, because creating it needs an answer too.
    gateway->pause();
    try {
        run(session->attach(kAudioBridgePlugin));
        ADD_FAILURE() << "a paused gateway cannot answer";
    } catch (const GatewayTimeoutError& error) {
        EXPECT_NE(std::string(error.what()).find("\"attach\" timed out after 300 ms"), std::string::npos)
            << error.what();
    }
    gateway->resume();
    // The late answer of the timed-out attach is dropped; the session goes on.
    auto* handle = run(session->attach(kAudioBridgePlugin));
    EXPECT_TRUE(handle->isOpen());
    EXPECT_TRUE(session->isAlive());
}

TEST_F(GatewayClientTest, DestroyingTheClientFailsItsWaitingRequests) {
    auto client = newClient();
    auto* session = run(client->createSession());
    auto* handle = run(session->attach(kAudioBridgePlugin));
    // With the gateway paused neither request can be answered, so both are still waiting when the
    // client goes.
    gateway->pause();
    // QCoro tasks start running when called, so both requests are under way before the reset
    // although nothing awaits them yet.
    auto attaching = session->attach(kTextRoomPlugin);
    auto sending = handle->send({{"request", "list"}});
    // From here on only the two tasks are used; session and handle must not be touched again.
    client.reset();
    // Resumed before the checks, so that the gateway shared by the suite is running again whatever
    // they find.
    gateway->resume();
    EXPECT_THROW(run(std::move(attaching)), GatewayClosedError);
    EXPECT_THROW(run(std::move(sending)), GatewayClosedError);
}

// When the gateway last heard from the session of `handle`, by its own clock.
qint64 lastActivity(const JanusGateway& janus, const PluginHandle& handle) {
    const Json reply = janus.admin(
        {{"janus", "handle_info"}, {"session_id", handle.session()->id()}, {"handle_id", handle.id()}});
    // at() throws when a member is missing, so an admin reply that holds an error fails the test
    // instead of passing for a time of zero.
    return reply.at("info").at("session_last_activity").get<qint64>();
}

// The gateway's own record shows what the keep-alives do, so nothing here races the gateway's timeout: the
// kept session's last activity moves on while the idle one's stays, and once the gateway's timeout is made
// short the idle session is the one that times out.
TEST(GatewaySessionLifetime, KeepAliveRefreshesTheSessionWhileAnIdleOneTimesOut) {
    JanusGatewayOptions janusOptions;
    // This test has a gateway and ports of its own, because it shortens the session timeout for
    // the whole gateway, which would disturb the sessions of other tests.
    janusOptions.port = 8192;
    janusOptions.adminPort = 7192;
    JanusGateway janus(janusOptions);
    janus.start();

    // The two clients differ in the keep-alive interval alone, so any difference in activity comes
    // from that.
    auto options = [&](std::chrono::milliseconds keepAlive) {
        GatewayOptions o;
        o.endpoint = janus.url();
        o.token = janus.token();
        o.keepAliveInterval = keepAlive;
        return o;
    };
    GatewayClient kept(options(kFastKeepAlive));
    GatewayClient idle(options(kNoKeepAlive));
    auto* keptSession = run(kept.createSession());
    auto* idleSession = run(idle.createSession());
    // The sessions need a handle each because handle_info, which lastActivity() asks for, is
    // addressed by session and handle id.
    auto* keptHandle = run(keptSession->attach(kTextRoomPlugin));
    auto* idleHandle = run(idleSession->attach(kTextRoomPlugin));
    bool idleExpired = false;
    QObject::connect(idleSession, &GatewaySession::expired, [&] { idleExpired = true; });
    const auto logStart = LogCapture::size();

    // Both starting values are read before the wait, once all other requests of the two sessions
    // are done.
    const qint64 keptBefore = lastActivity(janus, *keptHandle);
    const qint64 idleBefore = lastActivity(janus, *idleHandle);
    ASSERT_TRUE(waitFor([&] { return lastActivity(janus, *keptHandle) > keptBefore; }))
        << "the gateway heard no keep-alive";
    // Compared only after the other session has moved on, so there was time for a keep-alive. It
    // also relies on admin queries not counting as activity of the session they ask about.
    EXPECT_EQ(lastActivity(janus, *idleHandle), idleBefore) << "a session without keep-alives stays idle";
    const auto keepAlives = sent(LogCapture::linesSince(logStart), "keepalive");
    ASSERT_FALSE(keepAlives.isEmpty());
    EXPECT_TRUE(keepAlives.first().contains("\"token\":\"***\""));
    // Two clients write to the same trace; the session id shows which of them sent the line.
    EXPECT_TRUE(keepAlives.first().contains(QString::number(keptSession->id())));

    // The gateway's timeout is real: the idle session runs out and the client reports it.
    janus.admin({{"janus", "set_session_timeout"}, {"timeout", kShortSessionTimeout.count()}});
    // The short timeout is set only after the activity checks, so the idle session cannot run out
    // while they are being made. The kept session sends every 200 ms, well inside the one second.
    ASSERT_TRUE(waitFor([&] { return idleExpired; }));
    EXPECT_FALSE(idleSession->isAlive());
}

TEST(GatewaySessionLifetime, GatewayKilledFailsWaitingRequestsAndClosesEverything) {
    JanusGatewayOptions janusOptions;
    // A gateway of its own, since this test kills it and the shared one has to survive.
    janusOptions.port = 8193;
    janusOptions.adminPort = 7193;
    JanusGateway janus(janusOptions);
    janus.start();

    GatewayOptions options;
    options.endpoint = janus.url();
    options.token = janus.token();
    options.keepAliveInterval = kFastKeepAlive;
    GatewayClient client(options);
    auto* session = run(client.createSession());
    auto* handle = run(session->attach(kAudioBridgePlugin));
    EventLog log(handle);
    QString lostReason;
    int keepAliveFailures = 0;
    QObject::connect(&client, &GatewayClient::connectionLost, [&](const QString& r) { lostReason = r; });
    // Connected before the gateway is paused, so a keep-alive that fails at any later point is
    // counted.
    QObject::connect(session, &GatewaySession::keepAliveFailed, [&] { ++keepAliveFailures; });

    janus.pause();  // the request below stays unanswered until the kill
    auto waiting = handle->send({{"request", "list"}});
    janus.kill();
    // The kill must end the waiting request with the closed error, not leave it to run into its
    // time limit.
    EXPECT_THROW(run(std::move(waiting)), GatewayClosedError);
    EXPECT_TRUE(waitFor([&] { return !lostReason.isEmpty(); }));
    EXPECT_FALSE(session->isAlive());
    EXPECT_FALSE(handle->isOpen());
    // Exactly one entry: however the loss reaches the handle, closed is emitted only while it is
    // still open. Being fatal, the check ends the test if that fails.
    ASSERT_EQ(log.closedReasons.size(), 1u);
    // The session object still exists after the loss, but a new request on it has to fail rather
    // than wait.
    EXPECT_THROW(run(session->attach(kAudioBridgePlugin)), GatewayClosedError);
    EXPECT_EQ(keepAliveFailures, 0) << "no keep-alive after the loss";
}

}  // namespace
