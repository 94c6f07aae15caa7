// The call's audio room against the real gateway in the test's private network, with the agent as the far
// end.
#include "gateway_call_fixture.h"

#include "testing/support/private_sound_server.h"
#include "testing/support/sound_monitor.h"

namespace tandrell::calls {
namespace {

using Json = nlohmann::ordered_json;
using tandrell::testkit::TestNetwork;
using tandrell::testkit::waitUntil;
using testkit::hearsTone;
using testkit::newPin;

const auto* const kNoSecrets = ::testing::AddGlobalTestEnvironment(new tandrell::testkit::NoSecretsInLogs);

class AudioRoomNetns : public testkit::GatewayCallFixture {};

// The tone the agent sends in connectCall.
constexpr double kAgentTone = 880;
// Enough of the tone at the sink to tell its pitch, and how near to it: gaps of silence inside the loud
// blocks (the sink running dry) pull the pitch down, by 100 Hz and more when played buffers arrive late.
constexpr std::chrono::milliseconds kTonePlayed{1000};
constexpr double kPitchTolerance = 50;

// The client plays remote audio with the production sink into a private sound server, whose sink's monitor
// hears what is played.
class AudioRoomPlaybackNetns : public testkit::GatewayCallFixture {
protected:
    static void SetUpTestSuite() { sound = new tandrell::testkit::PrivateSoundServer; }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }
    void SetUp() override {
        if (!sound->available()) {
            GTEST_SKIP() << "no private sound server: " << sound->failure().toStdString();
        }
        GatewayCallFixture::SetUp();
    }
    void TearDown() override {
        if (engine) {
            GatewayCallFixture::TearDown();
        }
    }
    void configure(GatewayCallMedia::Options& options) override {
        options.rtc.audioSink = QStringLiteral("autoaudiosink");
    }
    static tandrell::testkit::PrivateSoundServer* sound;
};
tandrell::testkit::PrivateSoundServer* AudioRoomPlaybackNetns::sound = nullptr;

TEST_F(AudioRoomPlaybackNetns, TheAgentsToneIsPlayedAtTheSink) {
    tandrell::testkit::SoundMonitor monitor(*sound->monitorDescription());
    ASSERT_TRUE(monitor.start()) << monitor.failure().toStdString();
    connectCall();
    ASSERT_TRUE(waitUntil([&] { return heardDb() > -30; })) << "the tone is not decoded";
    monitor.arm();
    ASSERT_TRUE(waitUntil([&] { return monitor.loudFor() >= kTonePlayed; }))
        << "the sink played " << monitor.loudFor().count() << " ms of sound, at most " << monitor.loudest()
        << " of full scale";
    EXPECT_NEAR(monitor.frequency(), kAgentTone, kPitchTolerance);
}

// The product's microphone (the capture through the echo canceller) and speaker on a private sound server
// whose microphone, like a headset that must switch profiles first, gives its first sound only after up to 2
// s.
class AudioRoomMicrophoneNetns : public AudioRoomPlaybackNetns {
protected:
    void configure(GatewayCallMedia::Options& options) override {
        AudioRoomPlaybackNetns::configure(options);
        options.microphone = nullptr;
    }
};

// Far below the gateway's one second without audio, far above the jitter of a loaded machine.
constexpr int kLongestMicrophoneGapMs = 400;
// How much of the microphone the agent hears after a refresh before the gap is judged: more than the
// microphone takes to open.
constexpr int kHeardAfterARefreshMs = 2500;
// A microphone may happen to open at once; one of three that do not shows a gap.
constexpr int kRefreshes = 3;

// The refresh that stopping a screen share runs: the old capture keeps sending until the new one delivers.
TEST_F(AudioRoomMicrophoneNetns, RefreshingTheMicrophoneLeavesTheAgentNoGap) {
    connectCall();
    for (int refresh = 1; refresh <= kRefreshes; ++refresh) {
        agent->call("reset_audio_gaps");
        agent->dropEvents("audio_report");
        tandrell::testkit::waitFor(media->refreshMicrophone(media->audioBridgeHandle()->peerConnection()));
        const Json heard = agent->waitForEvent(
            "audio_report", [](const Json& e) { return e.value("loud_ms", 0) >= kHeardAfterARefreshMs; });
        EXPECT_LE(heard.value("longest_gap_ms", -1), kLongestMicrophoneGapMs)
            << "after refresh " << refresh << ": " << heard.dump();
        EXPECT_TRUE(hearsTone(heard, 440)) << heard.dump();
    }
}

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
