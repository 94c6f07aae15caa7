// The call's audio room against the real gateway in the test's private network, with the agent as the far
// end: the engine's state is set as an accepted call has it, and the media work through the real facade.
#include "agent_peer.h"
#include "calls/call_cubit.h"
#include "calls/media/gateway_call_media.h"
#include "calls/voip_cubit.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "janus_gateway.h"
#include "log_capture.h"
#include "platform/gateway/gateway_errors.h"
#include "platform/rtc/media_devices.h"
#include "platform/rtc/media_stream.h"
#include "platform/rtc/remote_track.h"
#include "platform/rtc/video_renderer.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/console_line.h"
#include "platform/system/interface_reachability.h"
#include "test_network.h"
#include "testing/support/wait_for.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tandrell::calls {
namespace {

using Json = nlohmann::ordered_json;
using platform::rtc::MediaDevices;
using tandrell::testkit::AgentPeer;
using tandrell::testkit::JanusGateway;
using tandrell::testkit::TestNetwork;
using tandrell::testkit::waitUntil;

std::string newRoom() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// A pin no SDP line or id holds by chance, so the secrets check cannot misfire.
std::string newPin() {
    return "pin-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
}

bool hearsTone(const Json& report, double frequency) {
    return std::abs(report["frequency_hz"].get<double>() - frequency) < 10 &&
           report["rms_db"].get<double>() > -40;
}

const auto* const kNoSecrets = ::testing::AddGlobalTestEnvironment(new tandrell::testkit::NoSecretsInLogs);

class AudioRoomNetns : public ::testing::Test {
protected:
    JanusGateway janus;
    std::unique_ptr<AgentPeer> agent;
    std::vector<std::string> lines;
    core::LoggerRepository logger{[this](std::string_view line) {
        lines.emplace_back(line);
    }};
    platform::system::InterfaceReachability reachability;
    core::DioClient dio{logger, std::make_shared<core::ConnectivityService>(reachability),
                        std::make_shared<core::SessionHooks>()};
    core::AuthRepository repository{dio, logger};
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    std::unique_ptr<CallCubit> callCubit;
    CallkeepWrapper callkeep;
    std::shared_ptr<GatewayCallMedia> media;
    std::unique_ptr<VoipCubit> engine;
    platform::system::ConsoleSink previousSink;
    std::string room = newRoom();
    std::string pin = newPin();

    void SetUp() override {
        tandrell::testkit::LogCapture::watchSecret(QString::fromStdString(pin));
        previousSink =
            platform::system::setConsoleSink([this](std::string_view line) { lines.emplace_back(line); });
        janus.start();
        agent = std::make_unique<AgentPeer>();
        agent->connect(janus.url(), janus.token());
        callCubit = std::make_unique<CallCubit>(repository, logger, storage);
        GatewayCallMedia::Options options;
        options.rtc.localAddresses = {QString::fromLatin1(TestNetwork::kIceAddress)};
        options.rtc.audioSink = QStringLiteral("fakeaudiosink");
        options.microphone = [] {
            return MediaDevices::testTone(440);
        };
        options.reconnectDelay = std::chrono::milliseconds(100);
        media = std::make_shared<GatewayCallMedia>(*callCubit, logger, options);
        VoipCubit::Options engineOptions;
        engineOptions.connectivity = &reachability;
        engineOptions.connectivityQuietPeriod = std::chrono::milliseconds(20);
        engineOptions.storage = storage;
        engineOptions.seams.media = media;
        engine =
            std::make_unique<VoipCubit>(nullptr, repository, *callCubit, callkeep, logger, engineOptions);
        media->attachEngine(engine.get());
    }
    void TearDown() override {
        engine->disposeConectivity();
        if (media->audioBridgeHandle()) {
            tandrell::testkit::waitFor(media->disposeAudioBridge(room));
        }
        engine->close();
        engine.reset();
        media.reset();
        agent.reset();
        platform::system::setConsoleSink(previousSink);
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(pin), std::string::npos) << line;
            EXPECT_EQ(line.find(janus.token().toStdString()), std::string::npos) << line;
        }
    }

    // The engine's and the holder's state as an accepted call has them.
    AppCallData accept(std::string usedPin = {}) {
        AppCallData call;
        call.state = "incoming";
        call.uuid = room;
        call.callStatus = CallStatus::connecting;
        call.clientName = "Tester";
        call.callPin = usedPin.empty() ? pin : usedPin;
        call.token = janus.token().toStdString();
        call.endpoint = janus.url().toString().toStdString();
        CallState shared = callCubit->state();
        shared.ongoingCall = call;
        callCubit->emit(shared);
        VoipState next = engine->state();
        next.callState = phase::InCall{call};
        engine->publish(next);
        return call;
    }
    CallMedia::AudioBridgeJoin joinOf(const AppCallData& call) const {
        return {call.uuid, *call.callPin, *call.clientName, *call.endpoint, *call.token};
    }
    // Joins the room the agent made and waits until audio flows both ways.
    void connectCall() {
        agent->createRoom("audiobridge", room, pin, {{"audiolevel_event", true}, {"sampling_rate", 48000}});
        agent->joinAudioRoom(room, pin, "Agent", 880);
        tandrell::testkit::waitFor(media->setupAudioBridge(joinOf(accept())));
        ASSERT_TRUE(waitUntil([&] { return callCubit->state().audioBridgeConnected; }));
        agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
    }
    std::size_t count(const std::string& text) const {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    double heardDb() const {
        const auto& streams = engine->state().allStreams;
        if (streams.empty() || streams.begin()->second->tracks().empty()) {
            return -200;
        }
        return streams.begin()->second->tracks().front()->audioLevelDb();
    }
};

TEST_F(AudioRoomNetns, AcceptCarriesAudioBothWaysAndMuteSilencesTheClient) {
    connectCall();
    // The agent's tone reaches the remote track the room's mid collects, and the renderer shows that stream.
    ASSERT_TRUE(waitUntil([&] { return heardDb() > -30; }));
    const auto& renderers = engine->state().remoteRenderers;
    ASSERT_EQ(renderers.size(), 1u);
    EXPECT_TRUE(renderers.begin()->second->isInitialized());
    EXPECT_EQ(renderers.begin()->first, engine->state().allStreams.begin()->first);
    const auto& participants = engine->state().participants;
    EXPECT_TRUE(std::any_of(participants.begin(), participants.end(), [](const auto& entry) {
        return entry.second && entry.second->display == "Agent";
    }));
    EXPECT_EQ(count("audiobridge: skipping remote jsep apply"), 0u);

    // Every mute change renegotiates; muted audio leaves nothing at the agent.
    const QString firstOffer = media->audioBridgeHandle()->peerConnection()->localDescription()->sdp;
    tandrell::testkit::waitFor(media->muteCall(room, true));
    EXPECT_TRUE(callCubit->state().muted);
    EXPECT_NE(media->audioBridgeHandle()->peerConnection()->localDescription()->sdp, firstOffer);
    agent->dropEvents("audio_report");
    agent->waitForEvent("audio_report", [](const Json& e) { return e["rms_db"].get<double>() < -60; });
    const auto* sender = media->audioBridgeHandle()->peerConnection()->senders().front();
    EXPECT_FALSE(sender->applied().sending);

    tandrell::testkit::waitFor(media->muteCall(room, false));
    EXPECT_FALSE(callCubit->state().muted);
    agent->dropEvents("audio_report");
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });

    // The agent leaving the room drops its record.
    agent->call("leave_audio");
    ASSERT_TRUE(waitUntil([&] { return engine->state().participants.empty(); }));
}

TEST_F(AudioRoomNetns, ASecondSetupSharesTheFirstAndALaterOneSkips) {
    agent->createRoom("audiobridge", room, pin);
    const CallMedia::AudioBridgeJoin join = joinOf(accept());
    QCoro::Task<void> first = media->setupAudioBridge(join);
    QCoro::Task<void> second = media->setupAudioBridge(join);
    tandrell::testkit::waitFor(std::move(second));
    tandrell::testkit::waitFor(std::move(first));
    EXPECT_EQ(count("setupAudioBridge: awaiting in-flight setup"), 1u);
    EXPECT_EQ(count("setupAudioBridge: completed for callId=" + room), 1u);
    const Json handles =
        janus.admin({{"janus", "list_handles"}, {"session_id", media->gatewaySession()->id()}});
    // at(): a reply without the list fails the test instead of reading past the object.
    EXPECT_EQ(handles.at("handles").size(), 1u) << handles.dump();
    tandrell::testkit::waitFor(media->setupAudioBridge(join));
    EXPECT_EQ(count("setupAudioBridge: bridge already attached, skipping setup"), 1u);
}

TEST_F(AudioRoomNetns, AMissingRoomEndsTheSetupQuietly) {
    tandrell::testkit::waitFor(media->setupAudioBridge(joinOf(accept())));
    EXPECT_EQ(count("audiobridge joinRoom skipped for " + room + " (call ended or room gone)"), 1u);
    EXPECT_FALSE(callCubit->state().audioBridgeConnected);
}

TEST_F(AudioRoomNetns, AWrongPinFailsTheSetupWithTheGatewaysError) {
    agent->createRoom("audiobridge", room, pin);
    const std::string wrong = newPin();
    tandrell::testkit::LogCapture::watchSecret(QString::fromStdString(wrong));
    EXPECT_THROW(tandrell::testkit::waitFor(media->setupAudioBridge(joinOf(accept(wrong)))),
                 platform::gateway::PluginError);
    EXPECT_EQ(count("audiobridge joinRoom failed for " + room), 1u);
    EXPECT_EQ(count("setupAudioBridge: FAILED for callId=" + room), 1u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(wrong), std::string::npos) << line;
    }
}

TEST_F(AudioRoomNetns, TheLinkGoingDownAndUpRebuildsTheRoomAtTheAgent) {
    connectCall();
    const Json agentJoin = agent->waitForEvent("audio_participants");
    tandrell::testkit::waitFor(engine->initConectivity());
    ASSERT_TRUE(waitUntil([&] { return count("Initial connectivity state recorded") > 0; }));

    TestNetwork::ip({"link", "set", TestNetwork::kInterface, "down"});
    ASSERT_TRUE(
        waitUntil([&] { return count("Connectivity status changed: [ConnectivityResult.none]") > 0; }));
    TestNetwork::ip({"link", "set", TestNetwork::kInterface, "up"});

    agent->waitForEvent("audio_leaving");
    agent->waitForEvent("audio_participants");
    ASSERT_TRUE(waitUntil([&] { return callCubit->state().audioBridgeConnected; }));
    agent->dropEvents("audio_report");
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
    EXPECT_GE(count("Reconnecting to audio bridge"), 1u);
    EXPECT_LE(count("Reconnecting to audio bridge"), 2u);
}

TEST_F(AudioRoomNetns, RequestsDuringARebuildLeadToOneMoreRebuildOnly) {
    connectCall();
    QCoro::Task<void> first = media->reconnectCallFromScratch();
    QCoro::Task<void> second = media->reconnectCallFromScratch();
    QCoro::Task<void> third = media->reconnectCallFromScratch();
    tandrell::testkit::waitFor(std::move(third));
    tandrell::testkit::waitFor(std::move(second));
    tandrell::testkit::waitFor(std::move(first));
    EXPECT_EQ(count("Reconnecting to audio bridge"), 2u);
    ASSERT_TRUE(waitUntil([&] { return callCubit->state().audioBridgeConnected; }));
    agent->dropEvents("audio_report");
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
}

TEST_F(AudioRoomNetns, ARebuildWaitsForAnAcceptedCall) {
    AppCallData call = accept();
    VoipState ringing = engine->state();
    ringing.callState = phase::Ringing{call};
    engine->publish(ringing);
    tandrell::testkit::waitFor(media->reconnectCallFromScratch());
    EXPECT_EQ(count("reconnectCallFromScratch skipped: call not accepted yet (callState=_Ringing)"), 1u);
    EXPECT_EQ(count("trying reconnect"), 0u);
}

TEST_F(AudioRoomNetns, AGatewayKilledMidCallReleasesTheMediaWithoutACrash) {
    connectCall();
    janus.kill();
    // The lost session counts as a failed connection: the rebuild cannot reach the gateway and says so.
    ASSERT_TRUE(waitUntil([&] { return count("audiobridge auto-reconnect failed: ") > 0; }));
    EXPECT_EQ(media->audioBridgeHandle(), nullptr);
    EXPECT_FALSE(callCubit->state().audioBridgeConnected);
    // The call's end releases what is left.
    tandrell::testkit::waitFor(media->disposeAudioBridge(room));
    EXPECT_EQ(media->gatewaySession(), nullptr);
}

TEST_F(AudioRoomNetns, DisposalReleasesTheRoomAndSendsNothing) {
    connectCall();
    tandrell::testkit::waitFor(media->disposeAudioBridge(room));
    EXPECT_EQ(media->audioBridgeHandle(), nullptr);
    EXPECT_EQ(media->gatewaySession(), nullptr);
    EXPECT_FALSE(callCubit->state().audioBridgeConnected);
    // The socket closed without a leave: the gateway drops the participant with its session.
    agent->waitForEvent("audio_leaving");
    // A disposal of another call touches nothing.
    tandrell::testkit::waitFor(media->setupAudioBridge(joinOf(accept())));
    ASSERT_TRUE(waitUntil([&] { return callCubit->state().audioBridgeConnected; }));
    tandrell::testkit::waitFor(media->disposeAudioBridge("another-call"));
    EXPECT_NE(media->audioBridgeHandle(), nullptr);
}

}  // namespace
}  // namespace tandrell::calls
