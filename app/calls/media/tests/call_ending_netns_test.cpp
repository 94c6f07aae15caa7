// A call's ending and a reject racing its accept, as a signed-in user meets them, with real media: the call
// engine over the API and real-time doubles, the call's audio and shared screen on the real gateway in the
// test's private network, and the agent as the far end telling what still reaches it. Needs root and an X
// server (run under xvfb-run).
#include "accept_road_fixture.h"
#include "platform/rtc/desktop_source_enumerator.h"
#include "platform/rtc/peer_connection.h"
#include "platform/rtc/rtp_sender.h"

namespace tandrell::calls {
namespace {

using Json = nlohmann::ordered_json;
using testkit::hearsTone;

const auto* const kNoSecrets = ::testing::AddGlobalTestEnvironment(new tandrell::testkit::NoSecretsInLogs);

// The agent's sound and screen end this soon after End call, beyond the delay of their path, in seconds.
constexpr double kHangUpBound = 0.3;
// The agent counts its media as stopped once none has come for this long, in seconds.
constexpr double kQuiet = 0.5;
// The screen flows steadily at this rate (it is captured at 30 frames a second).
constexpr double kSteadyFps = 20;

// std::chrono::steady_clock reads CLOCK_MONOTONIC, as the agent's time.monotonic() does.
double monotonicNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class CallEndingNetns : public testkit::AcceptRoadFixture {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        AcceptRoadFixture::SetUp();
    }
    void configureMedia(GatewayCallMedia::Options& options) override {
        options.screen.pickSource = []() -> QCoro::Task<std::optional<platform::rtc::DesktopSource>> {
            const auto screens = platform::rtc::DesktopSourceEnumerator().screens();
            co_return screens.empty() ? std::nullopt
                                      : std::optional<platform::rtc::DesktopSource>(screens.front());
        };
    }
    void configureEngine(VoipCubit::Options& options) override {
        // The teardown's first wait, which on the desktop lasts about 2 s, lasts here until the test ends it.
        options.relayCallAction = [this](std::string action, Json) -> QCoro::Task<bool> {
            relayAsked.push_back(action);
            const platform::async::Completion<> gate = relayGate;
            QCoro::Task<void> waiting = gate.wait();
            co_await waiting;
            co_return false;
        };
    }
    // The agent waits in the call's rooms and places the call.
    QString ring(tandrell::testkit::CallScenario& scenario) {
        agent->createRoom("audiobridge", room, pin, {{"audiolevel_event", true}, {"sampling_rate", 48000}});
        agent->createRoom("videoroom", room, pin);
        agent->joinAudioRoom(room, pin, "Agent", 880);
        const QString callId = scenario.place(placedCall());
        EXPECT_TRUE(waitUntil([&] { return phase() == "ringing(" + room + ")"; }));
        return callId;
    }
    // Accepted: the agent hears the client.
    void answer() {
        engine->add(event::AcceptCall{});
        ASSERT_TRUE(waitUntil([&] { return phase() == "inCall(" + room + ")"; }));
        ASSERT_TRUE(waitUntil([&] { return callCubit->state().audioBridgeConnected; }));
        agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
    }
    bool callMediaGone() const { return media->audioBridgeHandle() == nullptr && !media->gatewaySession(); }
    // The displays of the audio room's participants, as the gateway has them.
    std::vector<std::string> roomParticipants() const {
        const Json reply = janus.admin({{"janus", "message_plugin"},
                                        {"plugin", tandrell::testkit::JanusGateway::kAudioBridge},
                                        {"request", {{"request", "listparticipants"}, {"room", room}}}});
        std::vector<std::string> displays;
        for (const Json& participant : reply["response"].value("participants", Json::array())) {
            displays.push_back(participant.value("display", std::string()));
        }
        return displays;
    }

    // A sender of the call's media, of `kind`, on `handle`.
    static platform::rtc::RtpSender* senderOf(const MediaHandle* handle, platform::rtc::MediaKind kind) {
        if (handle == nullptr || handle->peerConnection() == nullptr) {
            return nullptr;
        }
        for (platform::rtc::RtpSender* sender : handle->peerConnection()->senders()) {
            if (sender->kind() == kind) {
                return sender;
            }
        }
        return nullptr;
    }
    static void setSending(platform::rtc::RtpSender& sender, bool sending) {
        platform::rtc::RtpParameters parameters = sender.parameters();
        for (platform::rtc::RtpEncodingParameters& encoding : parameters.encodings) {
            encoding.active = sending;
        }
        tandrell::testkit::waitFor(sender.setParameters(std::move(parameters)));
    }
    // How long after `sender` stops sending the agent still receives its media (`kind` "audio" or
    // "video"): the path's own delay (encoder, network, the gateway's and the agent's buffers), which the
    // application cannot shorten and which a loaded machine lengthens. The sender sends again after.
    double pathDelay(platform::rtc::RtpSender& sender, const std::string& kind) {
        const std::string key = kind == "audio" ? "audio_heard_at" : "video_packet_at";
        const double stoppedAt = monotonicNow();
        setSending(sender, false);
        agent->call("watch_quiet", {{"quiet", kQuiet}, {"kinds", Json::array({kind})}});
        const Json quiet = agent->waitForEvent("media_quiet");
        const double delay = quiet[key].get<double>() - stoppedAt;
        const double resumedAt = monotonicNow();
        setSending(sender, true);
        EXPECT_TRUE(waitUntil([&] {
            const Json times = agent->call("media_times");
            return times[key].is_number() && times[key].get<double>() > resumedAt;
        })) << kind
            << " did not come back";
        // Flowing steadily again: the encoder's burst after the restart is over.
        if (kind == "audio") {
            agent->dropEvents("audio_report");
            agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
        } else {
            agent->dropEvents("video_report");
            agent->waitForEvent("video_report",
                                [](const Json& e) { return e.value("fps", 0.0) >= kSteadyFps; });
        }
        return delay;
    }

    platform::async::Completion<> relayGate;
    std::vector<std::string> relayAsked;
};

TEST_F(CallEndingNetns, EndCallStopsTheMicrophoneAndTheScreenAtTheAgentBeforeTheTeardownWaits) {
    tandrell::testkit::CallScenario scenario(server, accountId);
    subscribeConversation(scenario);
    ASSERT_FALSE(HasFailure());
    ring(scenario);
    answer();
    const int subscription = agent->post("subscribe_screen", {{"room", room}, {"pin", pin}});
    tandrell::testkit::waitFor(media->screenShare().toggleScreenSharing());
    ASSERT_TRUE(media->screenShare().isScreenSharing());
    agent->reply(subscription);
    agent->waitForEvent("video_first_frame");
    platform::rtc::RtpSender* microphone =
        senderOf(media->audioBridgeHandle(), platform::rtc::MediaKind::Audio);
    platform::rtc::RtpSender* screen =
        senderOf(media->screenShare().screenShareHandle(), platform::rtc::MediaKind::Video);
    ASSERT_TRUE(microphone != nullptr && screen != nullptr);
    const double soundDelay = pathDelay(*microphone, "audio");
    const double screenDelay = pathDelay(*screen, "video");
    // The phases from here on, each change once.
    std::vector<std::string> phases{phase()};
    const platform::state::Subscription watching = engine->listen([&](const VoipState& state) {
        const std::string text = phaseText(state.callState);
        if (phases.back() != text) {
            phases.push_back(text);
        }
    });

    const double endedAt = monotonicNow();
    engine->add(event::CallEnded{false, true});
    ASSERT_TRUE(waitUntil([&] { return !relayAsked.empty(); }));
    // While the teardown still waits, nothing more arrives at the agent.
    agent->call("watch_quiet", {{"quiet", kQuiet}});
    agent->waitForEvent("media_quiet");
    EXPECT_FALSE(relayGate.settled());
    EXPECT_EQ(phase(), "inCall(" + room + ")") << "the ended phase follows the teardown's wait";

    const double releasedAt = monotonicNow();
    relayGate.succeed();
    ASSERT_TRUE(waitUntil([&] { return phase() == "idle" && callMediaGone(); }));
    agent->waitForEvent("audio_leaving");
    EXPECT_EQ(phases, (std::vector<std::string>{"inCall(" + room + ")", "ended(" + room + ")", "idle"}));
    const Json last = agent->call("media_times");
    ASSERT_TRUE(last["audio_heard_at"].is_number() && last["video_packet_at"].is_number()) << last.dump();
    const double heard = last["audio_heard_at"].get<double>();
    const double seen = last["video_packet_at"].get<double>();
    EXPECT_LT(heard, releasedAt);
    EXPECT_LT(seen, releasedAt);
    RecordProperty("last_sound_after_end_ms", static_cast<int>((heard - endedAt) * 1000));
    RecordProperty("sound_path_delay_ms", static_cast<int>(soundDelay * 1000));
    RecordProperty("last_frame_after_end_ms", static_cast<int>((seen - endedAt) * 1000));
    RecordProperty("screen_path_delay_ms", static_cast<int>(screenDelay * 1000));
    // Beyond what the path itself holds, the media stop within the bound of End call.
    EXPECT_LE(heard - endedAt - soundDelay, kHangUpBound)
        << "sound reached the agent " << heard - endedAt << " s after End call (path " << soundDelay << " s)";
    EXPECT_LE(seen - endedAt - screenDelay, kHangUpBound)
        << "the screen reached the agent " << seen - endedAt << " s after End call (path " << screenDelay
        << " s)";
}

TEST_F(CallEndingNetns, ARejectWhileTheAcceptWaitsForTheServerKeepsTheMicrophoneOutOfTheRoom) {
    tandrell::testkit::CallScenario scenario(server, accountId);
    subscribeConversation(scenario);
    ASSERT_FALSE(HasFailure());
    relayGate.succeed();
    const QString first = ring(scenario);

    // The server takes the accept, and its answer comes only after the user has rejected the call.
    tandrell::testkit::ScriptedFailure held;
    held.reply =
        tandrell::testkit::ApiReply::data({{"callId", first.toStdString()}, {"callStatus", "Accepted"}});
    held.hold = true;
    server.script(QStringLiteral("/acceptCall"), held);
    engine->add(event::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/acceptCall")) == 1; }));
    engine->add(event::RejectCall{engine->state().isLocal(), true});
    EXPECT_EQ(phase(), "idle");
    ASSERT_TRUE(waitLine("Call rejected → idle (desktop background cleanup done)"));
    server.releaseHeld(QStringLiteral("/acceptCall"));
    ASSERT_TRUE(waitUntil([&] {
        return sawLine("Accept aborted after markCallAsAnswered for " + room) ||
               sawLine("Call accepted → connecting");
    }));
    EXPECT_TRUE(sawLine("Accept aborted after markCallAsAnswered for " + room +
                        " (accepted=true): the phase is idle"));
    EXPECT_EQ(phase(), "idle");
    EXPECT_TRUE(callMediaGone());
    EXPECT_EQ(roomParticipants(), std::vector<std::string>{"Agent"});

    // The next call joins its own room and gives everything back at its end.
    agent->call("leave_audio");
    room = testkit::newRoom();
    const QString second = ring(scenario);
    ASSERT_NE(second, first);
    answer();
    EXPECT_FALSE(sawLine("bridge already attached, skipping setup"));
    engine->add(event::CallEnded{false, true});
    ASSERT_TRUE(waitUntil([&] { return phase() == "idle" && callMediaGone(); }));
    agent->waitForEvent("audio_leaving");
}

}  // namespace
}  // namespace tandrell::calls
