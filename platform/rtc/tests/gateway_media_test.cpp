// Our peer connections against the real gateway, inside the test's private network, with the
// agent as the far end.
#include "agent_peer.h"
#include "gateway_media_support.h"
#include "janus_gateway.h"
#include "log_capture.h"
#include "platform/gateway/gateway_client.h"
#include "platform/gateway/gateway_session.h"
#include "platform/gateway/plugin_handle.h"
#include "platform/rtc/desktop_source_enumerator.h"
#include "platform/rtc/media_devices.h"
#include "platform/rtc/peer_connection.h"
#include "platform/rtc/stats_sampler.h"
#include "rtc_test_support.h"
#include "test_network.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>

namespace platform::rtc {
namespace {

using namespace testkit;
using tandrell::testkit::AgentPeer;
using tandrell::testkit::JanusGateway;

// Runs audio, video and data-channel calls between our peer connections and a live gateway, and
// checks them by what the agent reports and by our own connection state. The fixture starts the
// gateway first, because the agent and our client both need its URL and token, then opens one
// session. Each test has the agent create a room, attaches a plugin on that session and negotiates
// through a MediaHandle. The screen-share fixture adds a publish step that must come before its
// other helpers, since it sets the sender and sampler they depend on.
constexpr std::chrono::milliseconds kSampleInterval{500};

// The room id is a random UUID without braces, and it goes into requests as a JSON string, not a
// number.
std::string newRoom() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// A pin no SDP line or id could hold by chance, so the log check below cannot misfire.
std::string newPin() {
    // Id128 prints 32 hex digits without dashes; the first 12 give a 16-character pin such as
    // pin-0123456789ab.
    return "pin-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
}

// No log line of the whole run may hold the gateway token or a room pin.
const auto* const kNoSecrets = ::testing::AddGlobalTestEnvironment(new tandrell::testkit::NoSecretsInLogs);

class GatewayMedia : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the gateway outlives the agent and client that
    // connect to it.
    JanusGateway janus;
    std::unique_ptr<AgentPeer> agent;
    std::unique_ptr<gateway::GatewayClient> client;
    // Set at the end of SetUp and never deleted here; attach dereferences it, so it is usable only
    // after SetUp has finished.
    gateway::GatewaySession* session = nullptr;
    // GoogleTest builds a new fixture for each test, so every test gets its own room and pin.
    std::string room = newRoom();
    std::string pin = newPin();

    void SetUp() override {
        // Registered before the gateway and agent start, so the pin is already watched when the
        // first line that might carry it is logged.
        tandrell::testkit::LogCapture::watchSecret(QString::fromStdString(pin));
        janus.start();
        agent = std::make_unique<AgentPeer>();
        agent->connect(janus.url(), janus.token());
        client =
            std::make_unique<gateway::GatewayClient>(gateway::GatewayOptions{janus.url(), janus.token()});
        session = await(client->createSession());
    }
    // The test body's locals are already gone here, so a MediaHandle held in one is released
    // before the client.
    void TearDown() override {
        agent.reset();
        client.reset();
    }

    // Blocks until the gateway has attached the plugin. The MediaHandle stays on the heap because
    // its signal handlers capture its address; moving the object itself would leave them pointing
    // at the old place.
    std::unique_ptr<MediaHandle> attach(const char* plugin) {
        return std::make_unique<MediaHandle>(await(session->attach(QString::fromLatin1(plugin))));
    }
};

// Follows one call through three offers: the first starts the sound, the second mutes us, the
// third unmutes. We send 440 Hz and the agent 880 Hz, so the frequency tells whose tone is heard.
TEST_F(GatewayMedia, AudioRoomCarriesToneBothWaysAndMuteRenegotiates) {
    // Level events are switched on for this room because the wait for audio_talking depends on
    // them.
    agent->createRoom("audiobridge", room, pin, {{"audiolevel_event", true}, {"sampling_rate", 48000}});
    agent->joinAudioRoom(room, pin, "Agent", 880);

    auto audio = attach(JanusGateway::kAudioBridge);
    audio->pc->addTrack(MediaDevices::testTone(440));
    // Joining carries no offer; media is negotiated only by the configure request that follows.
    PluginEvent joined = await(audio->handle->send(
        {{"request", "join"}, {"room", room}, {"group", "client"}, {"pin", pin}, {"display", "Tester"}}));
    const auto* self = joined.as<gateway::audiobridge::Joined>();
    // The reply may be of another kind; stopping here protects the later read of self->id.
    ASSERT_NE(self, nullptr);
    await(audio->publish({{"request", "configure"}},
                         {.offerToReceiveAudio = true, .offerToReceiveVideo = false}));
    // publish returns once the answer is applied, while the transport still has to connect, so
    // this state is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return audio->pc->connectionState() == PeerConnectionState::Connected; }));
    // The codec name may be written in capitals, as in OPUS/48000/2, hence the match without
    // regard to case.
    EXPECT_TRUE(
        audio->pc->localDescription()->sdp.contains(QStringLiteral("opus/48000"), Qt::CaseInsensitive));

    // The agent hears our tone; we hear the agent's.
    agent->waitForEvent("audio_report", [](const Json& e) {
        return std::abs(e["frequency_hz"].get<double>() - 440) < 10 && e["rms_db"].get<double>() > -40;
    });
    // The track list is read again on each try, since the remote track may not exist yet when the
    // connection comes up.
    ASSERT_TRUE(waitUntil([&] {
        const auto tracks = audio->pc->remoteTracks();
        return !tracks.empty() && tracks[0]->audioLevelDb() > -30;
    }));
    // The audio-level extension makes the room report us talking.
    agent->waitForEvent("audio_talking", [&](const Json& e) {
        // The id from our join reply rules out talking events about other participants.
        return e["id"].get<std::string>() == self->id.toStdString() && e["talking"].get<bool>();
    });

    // Muting renegotiates with a fresh offer; the agent then hears nothing from us.
    const QString firstOffer = audio->pc->localDescription()->sdp;
    // Only the request changes; the local track is left as it is, so silence at the agent shows
    // that the gateway applied the mute.
    await(audio->publish({{"request", "configure"}, {"muted", true}}, {.offerToReceiveAudio = true}));
    EXPECT_NE(audio->pc->localDescription()->sdp, firstOffer);
    EXPECT_EQ(audio->pc->signalingState(), SignalingState::Stable);
    // A silent report queued before our tone first arrived would pass the next check too, so the
    // backlog is dropped after muting.
    agent->dropEvents("audio_report");
    agent->waitForEvent("audio_report", [](const Json& e) { return e["rms_db"].get<double>() < -60; });
    await(audio->publish({{"request", "configure"}, {"muted", false}}, {.offerToReceiveAudio = true}));
    agent->waitForEvent("audio_report", [](const Json& e) {
        return std::abs(e["frequency_hz"].get<double>() - 440) < 10 && e["rms_db"].get<double>() > -40;
    });
}

// Kills the gateway during a working call and checks that the loss reaches the handle, the
// connection and its remote track.
TEST_F(GatewayMedia, AGatewayKilledMidCallIsReportedAndEverythingIsReleased) {
    agent->createRoom("audiobridge", room, pin);
    agent->joinAudioRoom(room, pin, "Agent", 880);
    auto audio = attach(JanusGateway::kAudioBridge);
    audio->pc->addTrack(MediaDevices::testTone(440));
    await(audio->handle->send(
        {{"request", "join"}, {"room", room}, {"group", "client"}, {"pin", pin}, {"display", "Tester"}}));
    await(audio->publish({{"request", "configure"}},
                         {.offerToReceiveAudio = true, .offerToReceiveVideo = false}));
    // Sound must be flowing before the kill; this also guarantees that remoteTracks()[0] exists
    // below.
    ASSERT_TRUE(waitUntil([&] {
        const auto tracks = audio->pc->remoteTracks();
        return !tracks.empty() && tracks[0]->audioLevelDb() > -30;
    }));
    RemoteTrack* heard = audio->pc->remoteTracks()[0];
    bool trackEnded = false;
    QObject::connect(heard, &RemoteTrack::ended, heard, [&] { trackEnded = true; });
    std::vector<PeerConnectionState> states;
    QObject::connect(audio->pc.get(), &PeerConnection::connectionStateChanged, audio->pc.get(),
                     [&](PeerConnectionState s) { states.push_back(s); });
    // The owner's reaction to a lost gateway: close the connection from the event loop.
    QObject::connect(audio->handle, &PluginHandle::closed, audio->pc.get(), [&] { audio->pc->close(); });

    janus.kill();
    ASSERT_TRUE(waitUntil([&] { return audio->pc->isClosed(); }));
    EXPECT_TRUE(trackEnded);
    // Only the final state is pinned; the states passed on the way there are left open.
    EXPECT_EQ(states.back(), PeerConnectionState::Closed);
    EXPECT_EQ(audio->pc->signalingState(), SignalingState::Closed);
    // The failure happens inside the task; await rethrows it here, where EXPECT_THROW can catch
    // it.
    EXPECT_THROW(await(audio->pc->getStats()), RtcError);
}

// Adds a one-way simulcast publisher to the gateway fixture. A test calls publish once with its
// track, then uses changeParameters to alter the top layer, and checks the effect both from the
// agent's reports and from our own outbound statistics.
class ScreenShare : public GatewayMedia {
protected:
    // Declared before the sampler, which holds a plain pointer to this connection, so the sampler
    // is destroyed first.
    std::unique_ptr<MediaHandle> video;
    RtpSender* sender = nullptr;
    std::unique_ptr<StatsSampler> sampler;
    // Only ever appended to: sentAtLeast remembers a position in it, so clearing it during a wait
    // would hide new samples.
    std::vector<double> sentKbps;

    void publish(MediaTrackPtr track) {
        agent->createRoom("videoroom", room, pin);
        // Posted without waiting: the reply describes the feed published further down, so waiting
        // here would block before there is anything to subscribe to.
        const int subscription = agent->post("subscribe_screen", {{"room", room}, {"pin", pin}});
        video = attach(JanusGateway::kVideoRoom);
        // Three layers, of which only the first is active. For a 1280x720 source they would be
        // 1280x720, 640x360 and 320x180. The order matters: changeParameters edits entry 0, and
        // the gateway is expected to list the rids as h, m, l.
        const std::vector<RtpEncodingParameters> encodings{
            {.rid = "h",
             .active = true,
             .maxBitrate = 1'800'000,
             .maxFramerate = 60,
             .scaleResolutionDownBy = 1.0},
            {.rid = "m", .active = false, .maxBitrate = 1'000'000, .scaleResolutionDownBy = 2.0},
            {.rid = "l", .active = false, .maxBitrate = 400'000, .scaleResolutionDownBy = 4.0},
        };
        sender = video->pc->addTrack(std::move(track), {TransceiverDirection::SendOnly, encodings});
        // The handle must join as a publisher before configure can offer its media.
        await(video->handle->send({{"request", "join"},
                                   {"ptype", "publisher"},
                                   {"room", room},
                                   {"pin", pin},
                                   {"display", "Tester_screenshare"}}));
        await(video->publish({{"request", "configure"}},
                             {.offerToReceiveAudio = false, .offerToReceiveVideo = false}));
        // Collects the reply to the earlier post; the display name shows that the agent subscribed
        // to our feed.
        const Json feed = agent->reply(subscription);
        EXPECT_EQ(feed["display"], "Tester_screenshare");
        sampler = std::make_unique<StatsSampler>(
            video->pc.get(),
            StatsSamplerOptions{MediaKind::Video, StatsDirection::Outbound, kSampleInterval, {}});
        QObject::connect(sampler.get(), &StatsSampler::snapshot, sampler.get(),
                         [this](const BitrateSnapshot& s) {
                             // Snapshots without a rate are skipped; stored as zero they would
                             // satisfy a check for a low bitrate.
                             if (s.kbps()) {
                                 sentKbps.push_back(*s.kbps());
                             }
                         });
        sampler->start();
    }

    // Waits for an agent event the predicate accepts; on failure names the last such event seen.
    void agentSees(const std::string& name, const std::function<bool(const Json&)>& accept) {
        Json last;
        try {
            agent->waitForEvent(name, [&](const Json& e) {
                // Recorded before the predicate is asked, so a rejected event still appears in the
                // failure text; if none came, it prints null.
                last = e;
                return accept(e);
            });
        } catch (const tandrell::testkit::AgentError& e) {
            // FAIL returns from this helper only; the test body carries on after it.
            FAIL() << e.what() << "; last " << name << ": " << last.dump();
        }
    }

    // Looks for a single sample strictly above or below the limit, as the flag says. With 600 and
    // false, new samples of 900 and then 550 succeed at 550; if none fits before the deadline, the
    // result is false.
    bool sentAtLeast(double kbps, bool above) {
        // Samples taken before the call are ignored, so rates from before a parameter change
        // cannot satisfy the wait.
        const size_t from = sentKbps.size();
        return waitUntil([&] {
            for (size_t i = from; i < sentKbps.size(); ++i) {
                if (above ? sentKbps[i] > kbps : sentKbps[i] < kbps) {
                    return true;
                }
            }
            return false;
        });
    }

    void changeParameters(int bitrate, double scale, double framerate) {
        // Starts from the current parameters and edits only the first layer, so the inactive ones
        // are sent back unchanged.
        RtpParameters p = sender->parameters();
        p.encodings[0].maxBitrate = bitrate;
        p.encodings[0].scaleResolutionDownBy = scale;
        p.encodings[0].maxFramerate = framerate;
        await(sender->setParameters(p));
    }
};

TEST_F(ScreenShare, TestPatternReachesTheAgentAndFollowsParameterChanges) {
    // Snow is random noise that compresses badly, so the encoder has enough to spend its bitrate
    // on and the rate checks mean something.
    publish(MediaDevices::testPattern({1280, 720}, 30, QStringLiteral("snow")));
    const Json first = agent->waitForEvent("video_first_frame");
    EXPECT_EQ(first["width"], 1280);
    EXPECT_EQ(first["height"], 720);
    // The gateway took the stream as three simulcast layers of which the top one ("h") flows.
    const Json info = janus.admin(
        {{"janus", "handle_info"}, {"session_id", session->id()}, {"handle_id", video->handle->id()}});
    const Json& media = info["info"]["webrtc"]["media"];
    // Exactly one media entry is expected, for our video; an empty object would have no first
    // element to read below.
    ASSERT_EQ(media.size(), 1u) << media.dump();
    const Json& m = media.begin().value();
    EXPECT_EQ(m["rid-simulcast"]["rid"], Json::array({"h", "m", "l"})) << m.dump();
    // The gateway counts the layers in the opposite order to our list: h, listed first, is number
    // 2 and m is number 1.
    EXPECT_GT(m["stats"]["in"]["video-simulcast-2"]["packets"].get<int>(), 0) << m.dump();
    // The gateway asks for a keyframe when the agent subscribes; it reaches the layer's encoder.
    EXPECT_GT(sender->keyframeRequestsRouted(), 0);
    // The inactive layer's counter may be missing or zero; both are accepted.
    EXPECT_FALSE(m["stats"]["in"].contains("video-simulcast-1") &&
                 m["stats"]["in"]["video-simulcast-1"]["packets"].get<int>() > 0);
    agentSees("video_report", [](const Json& e) { return e["kbps"].get<double>() > 900; });
    EXPECT_TRUE(sentAtLeast(900, true));

    // Halving 1280x720 gives the 640x360 expected next. The later limits leave room above the
    // caps: 600 against 250 kbps, and 15 against 10 fps.
    changeParameters(250'000, 2.0, 10);
    agentSees("video_size", [](const Json& e) { return e["width"] == 640 && e["height"] == 360; });
    // Reports from the stream's start may also have been slow, so only those arriving after the
    // change should count.
    agent->dropEvents("video_report");
    agentSees("video_report",
              [](const Json& e) { return e["kbps"].get<double>() < 600 && e["fps"].get<double>() < 15; });
    EXPECT_TRUE(sentAtLeast(600, false));

    // Lifted again: twice the lowered cap shows it. The frame rate reached here is the encoder's speed on a
    // busy machine (6 fps of 720p snow under load), not the cap's.
    changeParameters(1'800'000, 1.0, 30);
    agentSees("video_size", [](const Json& e) { return e["width"] == 1280; });
    agent->dropEvents("video_report");
    agentSees("video_report", [](const Json& e) { return e["kbps"].get<double>() > 500; });
}

TEST_F(ScreenShare, DesktopCaptureReachesTheAgent) {
    // Capture needs an X display; an unset variable and an empty one both skip the test.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    }
    const auto screens = DesktopSourceEnumerator().screens();
    ASSERT_FALSE(screens.empty());
    VideoConstraints constraints{.minWidth = 1280, .minHeight = 720, .minFrameRate = 30, .maxFrameRate = 60};
    publish(MediaDevices::desktop(screens[0], constraints));
    const Json first = agent->waitForEvent("video_first_frame");
    // The top layer has scale 1.0, so the first frame should have the screen's own size.
    EXPECT_EQ(first["width"], screens[0].geometry.width());
    EXPECT_EQ(first["height"], screens[0].geometry.height());
    changeParameters(500'000, 2.0, 15);
    // Integer division matches a scale of 2.0: a screen 1920 wide gives 960. Only the width is
    // checked.
    agent->waitForEvent("video_size",
                        [&](const Json& e) { return e["width"] == screens[0].geometry.width() / 2; });
}

// Here the gateway makes the offer and we answer, the reverse of MediaHandle::publish, so the
// steps are written out.
TEST_F(GatewayMedia, TextRoomDataChannelCarriesTheAgentsMessage) {
    agent->createRoom("textroom", room, pin);
    auto text = attach(JanusGateway::kTextRoom);
    PluginEvent setup = await(text->handle->send({{"request", "setup"}}));
    ASSERT_TRUE(setup.jsep);
    ASSERT_EQ(setup.jsep->type, QStringLiteral("offer"));
    await(text->pc->setRemoteDescription({SessionDescription::Type::Offer, setup.jsep->sdp}));
    // Created after the remote offer is applied and before the answer is made; it is not open yet,
    // hence the wait further down.
    DataChannel* channel = text->pc->createDataChannel(
        QStringLiteral("JanusDataChannel"), {.ordered = true, .protocol = QStringLiteral("janus-protocol")});
    QStringList received;
    QObject::connect(channel, &DataChannel::textMessage, channel, [&](const QString& t) { received << t; });
    SessionDescription answer = await(text->pc->createAnswer());
    await(text->pc->setLocalDescription(answer));
    // The answer travels back to the gateway attached to the ack request.
    await(text->handle->send({{"request", "ack"}}, Jsep{answer.typeName(), answer.sdp}));
    // The join request is sent over this channel and not through the plugin handle, so the channel
    // must be open first.
    ASSERT_TRUE(waitUntil([&] { return channel->state() == DataChannelState::Open; }));

    // Gives a name such as app_3f2b91c0, with eight hex digits from a random UUID.
    const QString username =
        QStringLiteral("app_") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    const Json join{{"textroom", "join"},
                    {"transaction", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                    {"room", room},
                    {"pin", pin},
                    {"username", username.toStdString()},
                    {"display", "Tandrell App"}};
    await(channel->send(QString::fromStdString(join.dump())));
    // Searches everything received so far, so a message that came before the call is still found.
    auto has = [&](const char* kind, const std::function<bool(const Json&)>& match) {
        return std::any_of(received.begin(), received.end(), [&](const QString& t) {
            // With exceptions turned off, text that is not JSON becomes a discarded value, which
            // is_object then rejects.
            const Json j = Json::parse(t.toStdString(), nullptr, false);
            return j.is_object() && j.value("textroom", "") == kind && match(j);
        });
    };
    ASSERT_TRUE(waitUntil([&] { return has("success", [](const Json&) { return true; }); }));

    // The agent joins after our own join has succeeded, so the room announces it to us, as the
    // last check expects.
    agent->joinTextRoom(room, pin, "agent_1", "Agent");
    // The command is JSON carried as a plain string inside the room message, and must come back
    // character for character.
    const std::string command = R"({"type":"click","x":0.5,"y":0.5})";
    agent->sendText(command);
    EXPECT_TRUE(waitUntil([&] {
        return has("message", [&](const Json& j) { return j["from"] == "agent_1" && j["text"] == command; });
    }));
    EXPECT_TRUE(has("join", [](const Json& j) { return j["username"] == "agent_1"; }));
}

}  // namespace
}  // namespace platform::rtc
