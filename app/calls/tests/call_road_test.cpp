// A call from the agent's placing to the server's final status, as a signed-in user meets it: the real
// session holder and chat engine over the API and real-time doubles, the call engine with recording seams.
#include "chat/engine/tests/chat_fixture.h"

#include "calls/call_event_channels.h"
#include "calls/voip_cubit.h"
#include "core/device/device_info_service.h"
#include "platform/system/console_line.h"
#include "platform/system/memory_secure_store.h"
#include "testing/calls/call_scenario.h"
#include "testing/calls/recording_seams.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tandrell::calls {
namespace {

constexpr const char* kRejected = "[VoipCubit] Call rejected → idle (desktop background cleanup done)";

class CallRoadTest : public chat::testkit::ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        core::DeviceInfoService::useStorage(std::make_shared<platform::system::MemorySecureStore>());
        previousSink = platform::system::setConsoleSink(
            [this](std::string_view line) { engineLines.emplace_back(line); });
    }
    void TearDown() override {
        if (engine) {
            engine->close();
            // Requests the engine left running get their answers before the client they use goes.
            tandrell::testkit::waitUntil([] { return false; }, std::chrono::milliseconds(60));
        }
        chat.reset();
        platform::system::setConsoleSink(previousSink);
        ChatFixture::TearDown();
    }
    void makeEngine() {
        callCubit = std::make_unique<CallCubit>(repository, logger, callStorage);
        VoipCubit::Options options;
        options.storage = callStorage;
        options.connectivity = reachability.get();
        options.seams = seams.seams();
        options.isSignedIn = [this] {
            return cubit && cubit->state().isLoggedIn;
        };
        options.readinessRepeatDelay = std::chrono::milliseconds(50);
        options.ringingReportWait = ringingReportWait;
        engine = std::make_unique<VoipCubit>(cubit.get(), repository, *callCubit, callkeep, logger, options);
        run(engine->handleVoipSetup());
        chat::ChatEventServices services;
        services.voipCubit = [this] {
            return engine.get();
        };
        chat->setEventServices(std::move(services));
    }
    std::string phase() const { return phaseText(engine->state().callState); }
    // Signed in with the engine made, the agent's call rings here and the server was told; gives its id.
    std::string ringingCall(tandrell::testkit::CallScenario& agent) {
        signIn();
        makeEngine();
        const int conversationId = agent.conversation();
        run(chat->activateConversations(true));
        EXPECT_TRUE(waitUntil([&] { return subscribed(conversationId); }));
        return ringAgain(agent);
    }
    // The agent's next call rings here and the server was told; gives its id.
    std::string ringAgain(tandrell::testkit::CallScenario& agent) {
        const std::string uuid = agent.place().toStdString();
        EXPECT_TRUE(waitUntil([&] { return phase() == "ringing(" + uuid + ")"; }));
        EXPECT_TRUE(waitUntil([&] { return !sentFor("/updateCallStatus", "status", uuid).empty(); }));
        return uuid;
    }
    std::vector<std::string> sentFor(const char* path, const char* member, const std::string& callId) const {
        std::vector<std::string> values;
        for (const auto& request : sent(path)) {
            if (request.json && request.json->value("callId", std::string()) == callId) {
                values.push_back(request.json->value(member, std::string()));
            }
        }
        return values;
    }
    std::size_t said(const std::string& line) const {
        return static_cast<std::size_t>(std::count(engineLines.begin(), engineLines.end(), line));
    }
    bool anyLineHolds(const std::string& secret) const {
        const auto holds = [&](const std::string& line) {
            return line.find(secret) != std::string::npos;
        };
        return std::any_of(lines.begin(), lines.end(), holds) ||
               std::any_of(engineLines.begin(), engineLines.end(), holds);
    }

    std::chrono::milliseconds ringingReportWait = kRingingReportWait;
    std::vector<std::string> engineLines;
    platform::system::ConsoleSink previousSink;
    tandrell::testkit::RecordingSeams seams;
    std::shared_ptr<platform::state::MemoryHydratedStorage> callStorage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    CallkeepWrapper callkeep;
    std::unique_ptr<CallCubit> callCubit;
    std::unique_ptr<VoipCubit> engine;
};

TEST_F(CallRoadTest, AnAgentsCallRingsIsAnsweredHungUpAndReconciled) {
    tandrell::testkit::CallScenario agent(server, accountId);
    const std::string uuid = ringingCall(agent);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(sentFor("/acknowledgeCallPush", "pushAckState", uuid), std::vector<std::string>{"started"});
    EXPECT_EQ(sentFor("/updateCallStatus", "status", uuid), std::vector<std::string>{"Ringing"});
    EXPECT_TRUE(callCubit->state().showCallScreen);
    EXPECT_TRUE(seams.saw("toast " + uuid + " Support Agent"));
    EXPECT_TRUE(seams.saw("dialog " + uuid));
    // The call's own channel, on the engine's own client, as the server sees it.
    const QString callChannel = CallEventChannels::channelOf(uuid);
    ASSERT_TRUE(waitUntil([&] { return realtime().subscriberCount(callChannel) == 1; }));

    engine->add(event::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return phase() == "inCall(" + uuid + ")"; }));
    EXPECT_EQ(agent.serverStatus(QString::fromStdString(uuid)), QStringLiteral("Accepted"));
    ASSERT_EQ(seams.media->joins.size(), 1u);
    EXPECT_EQ(seams.media->joins[0].token, "gw-token-0815");
    EXPECT_EQ(callCubit->state().ongoingCall->callStatus, CallStatus::connected);
    ASSERT_TRUE(
        waitUntil([&] { return sentFor("/signalClientReadyForRemoteControl", "callId", uuid).size() == 2; }));

    agent.hangUp(QString::fromStdString(uuid));
    ASSERT_TRUE(waitUntil([&] { return phase() == "idle" && !callCubit->state().ongoingCall; }));
    EXPECT_TRUE(seams.saw("disposeAudio " + uuid));
    EXPECT_TRUE(seams.saw("disposeScreen " + uuid));
    ASSERT_TRUE(waitUntil([&] { return realtime().subscriberCount(callChannel) == 0; }));
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(engineLines.begin(), engineLines.end(), [&](const std::string& line) {
            return line ==
                   "[VoipCubit] reconcile: " + uuid + " already final on backend (Hangup); disposing poller";
        });
    }));
    EXPECT_FALSE(engine->reconcilingCallEnd(uuid));
    EXPECT_TRUE(sentFor("/endCall", "callId", uuid).empty()) << "the agent ended it; the client never had to";

    EXPECT_FALSE(anyLineHolds("pin-4711"));
    EXPECT_FALSE(anyLineHolds("gw-token-0815"));
}

TEST_F(CallRoadTest, ADeclinedCallIsNotReportedRingingAgain) {
    tandrell::testkit::CallScenario agent(server, accountId);
    const std::string uuid = ringingCall(agent);
    ASSERT_FALSE(HasFailure());
    const QString callChannel = CallEventChannels::channelOf(uuid);
    ASSERT_TRUE(waitUntil([&] { return realtime().subscriberCount(callChannel) == 1; }));

    // The decline hides the call screen while the record still rings, and then ends the call on the server.
    engine->add(event::RejectCall{engine->state().isLocal(), true});
    ASSERT_TRUE(waitUntil([&] {
        return std::find(engineLines.begin(), engineLines.end(),
                         "[VoipCubit] Call rejected → idle (desktop background cleanup done)") !=
               engineLines.end();
    }));
    EXPECT_EQ(sentFor("/endCall", "callId", uuid).size(), 1u);
    EXPECT_EQ(sentFor("/updateCallStatus", "status", uuid), std::vector<std::string>{"Ringing"});
    EXPECT_EQ(agent.serverStatus(QString::fromStdString(uuid)), QStringLiteral("Hangup"));
}

TEST_F(CallRoadTest, TheServerHearsARingingCallsAnswerAfterItsRingingReport) {
    struct Case {
        const char* name;
        bool accept;  // else decline
        const char* path;
        const char* status;  // the server's, once the client is done
    };
    const Case cases[] = {
        {"accept", true, "/acceptCall", "Accepted"},
        {"decline", false, "/endCall", "Hangup"},
    };
    tandrell::testkit::CallScenario agent(server, accountId);
    bool ready = false;
    for (const Case& c : cases) {
        // The ringing report waits at the server, as on a busy machine or a slow link.
        hold("/updateCallStatus");
        const std::string uuid = ready ? ringAgain(agent) : ringingCall(agent);
        ready = true;
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        const std::size_t rejects = said(kRejected);
        if (c.accept) {
            engine->add(event::AcceptCall{});
        } else {
            engine->add(event::RejectCall{engine->state().isLocal(), true});
        }
        ASSERT_TRUE(waitUntil([&] {
            return !sentFor(c.path, "callId", uuid).empty() ||
                   said("[VoipCubit] Waiting for the server to answer the RINGING report of " + uuid) > 0;
        })) << c.name;
        server.releaseHeld(QStringLiteral("/updateCallStatus"));
        ASSERT_TRUE(waitUntil([&] {
            return c.accept ? phase() == "inCall(" + uuid + ")" : said(kRejected) > rejects;
        })) << c.name;
        EXPECT_EQ(sentFor("/updateCallStatus", "status", uuid), std::vector<std::string>{"Ringing"})
            << c.name;
        EXPECT_EQ(agent.serverStatus(QString::fromStdString(uuid)).toStdString(), c.status) << c.name;
        if (c.accept) {
            agent.hangUp(QString::fromStdString(uuid));
            ASSERT_TRUE(waitUntil([&] { return phase() == "idle" && !callCubit->state().ongoingCall; }));
        }
    }
}

TEST_F(CallRoadTest, ADeclineBehindARingingReportTheServerNeverAnswersStillEndsTheCall) {
    ringingReportWait = std::chrono::milliseconds(50);
    hold("/updateCallStatus");
    tandrell::testkit::CallScenario agent(server, accountId);
    const std::string uuid = ringingCall(agent);
    ASSERT_FALSE(HasFailure());
    engine->add(event::RejectCall{engine->state().isLocal(), true});
    ASSERT_TRUE(waitUntil([&] { return said(kRejected) == 1; }));
    EXPECT_EQ(said("[VoipCubit] The RINGING report of " + uuid + " was not answered within 50ms; going on"),
              1u);
    EXPECT_EQ(agent.serverStatus(QString::fromStdString(uuid)).toStdString(), "Hangup");
}

}  // namespace
}  // namespace tandrell::calls
