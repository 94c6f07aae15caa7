// The screen share against the real gateway in the test's private network, with the agent decoding what the
// client publishes. Needs an X server (run under xvfb-run).
#include "calls/media/source_picker_dialog.h"
#include "gateway_call_fixture.h"
#include "platform/rtc/desktop_source_enumerator.h"

#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

namespace tandrell::calls {
namespace {

using Json = nlohmann::ordered_json;
using platform::rtc::DegradationPreference;
using platform::rtc::DesktopSource;
using platform::rtc::DesktopSourceEnumerator;
using platform::rtc::RtpParameters;
using tandrell::testkit::waitUntil;
using testkit::hearsTone;
using namespace std::chrono_literals;

const auto* const kNoSecrets = ::testing::AddGlobalTestEnvironment(new tandrell::testkit::NoSecretsInLogs);

// Far beyond the test's own wait deadline: a rebuild that waits out its limit fails the test.
constexpr std::chrono::milliseconds kShareRestartWaitBeyondTheTest = std::chrono::minutes(10);

SourcePickerDialog* openPicker() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* picker = qobject_cast<SourcePickerDialog*>(widget); picker && picker->isVisible()) {
            return picker;
        }
    }
    return nullptr;
}

class ScreenShareNetns : public testkit::GatewayCallFixture {
protected:
    // The real picker unless a test answers for the user.
    std::function<std::optional<DesktopSource>()> answer;
    int picks = 0;
    std::vector<std::pair<std::string, std::string>> ended;
    int grantsCleared = 0;
    // The capture fails with this text when set.
    std::string captureFailure;
    ScreenQualityWatcher::Clock::time_point now = ScreenQualityWatcher::Clock::now();

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        GatewayCallFixture::SetUp();
    }
    void configure(GatewayCallMedia::Options& options) override {
        options.screen.pickSource = [this]() -> QCoro::Task<std::optional<DesktopSource>> {
            ++picks;
            if (!answer) {
                QCoro::Task<std::optional<DesktopSource>> picking = SourcePickerDialog::pick();
                const std::optional<DesktopSource> picked = co_await picking;
                co_return picked;
            }
            co_return answer();
        };
        options.screen.remoteControlEnded = [this](std::string callId,
                                                   std::string reason) -> QCoro::Task<void> {
            ended.emplace_back(std::move(callId), std::move(reason));
            co_return;
        };
        options.screen.capture =
            [this](const DesktopSource& source,
                   const platform::rtc::VideoConstraints& constraints) -> platform::rtc::MediaTrackPtr {
            if (!captureFailure.empty()) {
                throw std::runtime_error(captureFailure);
            }
            return platform::rtc::MediaDevices::desktop(source, constraints);
        };
        options.shareRestartWait = kShareRestartWaitBeyondTheTest;
        options.screen.clearGrant = [this] {
            ++grantsCleared;
        };
        options.screen.now = [this] {
            return now;
        };
    }
    ScreenShare& share() { return media->screenShare(); }

    // An accepted call whose audio room is connected, as the share needs it.
    void connectedCall() {
        connectCall();
        CallState connected = callCubit->state();
        connected.ongoingCall->callStatus = CallStatus::connected;
        callCubit->emit(connected);
        agent->createRoom("videoroom", room, pin);
    }
    static std::optional<DesktopSource> firstScreen() {
        const auto screens = DesktopSourceEnumerator().screens();
        return screens.empty() ? std::nullopt : std::optional<DesktopSource>(screens.front());
    }
    RtpParameters videoParameters() {
        const auto senders = share().screenShareHandle()->peerConnection()->senders();
        EXPECT_EQ(senders.size(), 1u);
        return senders.front()->parameters();
    }
    // The gateway's handles on the client's session.
    std::size_t gatewayHandles() {
        const Json handles =
            janus.admin({{"janus", "list_handles"}, {"session_id", media->gatewaySession()->id()}});
        EXPECT_TRUE(handles.contains("handles")) << handles.dump();
        return handles.value("handles", Json::array()).size();
    }
    // The gateway forgets the room, as when the agent's side ends it.
    void destroyRoomAtTheGateway(const char* plugin) {
        janus.admin({{"janus", "message_plugin"},
                     {"plugin", plugin},
                     {"request", {{"request", "destroy"}, {"room", room}}}});
    }
    // Waits until the agent is subscribed to the client's share and has decoded a frame of it.
    Json agentDecodes(int subscription) {
        const Json feed = agent->reply(subscription);
        EXPECT_EQ(feed["display"], "Tester_screenshare");
        return agent->waitForEvent("video_first_frame");
    }
};

TEST_F(ScreenShareNetns, ThePickedScreenReachesTheAgentAndStoppingKeepsTheAudio) {
    connectedCall();
    const int subscription = agent->post("subscribe_screen", {{"room", room}, {"pin", pin}});
    int stopped = 0;
    QObject::connect(&share(), &ScreenShareControl::screenShareStopped, [&stopped] { ++stopped; });
    QCoro::Task<void> toggling = share().toggleScreenSharing();
    ASSERT_TRUE(waitUntil([] { return openPicker() != nullptr; }));
    EXPECT_TRUE(callCubit->state().isScreenSharingLoading);
    SourcePickerDialog* picker = openPicker();
    // The primary screen is chosen at first; "Share" takes it.
    const auto chosen = picker->selected();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->type, DesktopSource::Type::Screen);
    picker->shareButton()->click();
    tandrell::testkit::waitFor(std::move(toggling));
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(share().isScreenSharing());
    EXPECT_FALSE(callCubit->state().isScreenSharingLoading);

    const Json first = agentDecodes(subscription);
    EXPECT_EQ(first["width"], chosen->geometry.width());
    EXPECT_EQ(first["height"], chosen->geometry.height());

    // Three layers announced; only the top one is active and flows, at t1Ultra's cap and frame rate.
    const RtpParameters parameters = videoParameters();
    ASSERT_EQ(parameters.encodings.size(), 3u);
    EXPECT_EQ(parameters.degradationPreference, DegradationPreference::MaintainFramerate);
    ASSERT_EQ(parameters.codecs.size(), 1u);
    EXPECT_EQ(parameters.codecs[0].name, "vp8");
    EXPECT_EQ(parameters.encodings[0].rid, "h");
    EXPECT_TRUE(parameters.encodings[0].active);
    EXPECT_EQ(parameters.encodings[0].maxBitrate, 3'500'000);
    EXPECT_EQ(parameters.encodings[0].maxFramerate, 60);
    EXPECT_EQ(parameters.encodings[0].scaleResolutionDownBy, 1.0);
    EXPECT_FALSE(parameters.encodings[1].active);
    EXPECT_FALSE(parameters.encodings[2].active);
    EXPECT_EQ(count("[ScreenQuality] t1Ultra: h=3500kbps/60fps/s1.0 (m=off, l=off)"), 1u);
    const Json info = janus.admin({{"janus", "handle_info"},
                                   {"session_id", media->gatewaySession()->id()},
                                   {"handle_id", share().screenShareHandle()->handle()->id()}});
    const Json& media0 = info["info"]["webrtc"]["media"].begin().value();
    EXPECT_EQ(media0["rid-simulcast"]["rid"], Json::array({"h", "m", "l"})) << media0.dump();
    // The offer received nothing: the one m-line only sends.
    const QString offer = share().screenShareHandle()->peerConnection()->localDescription()->sdp;
    EXPECT_TRUE(offer.contains("a=sendonly"));
    EXPECT_FALSE(offer.contains("m=audio"));

    // Two measurements near t2High's range, 5 s after the start, move the top layer there.
    now += 6s;
    tandrell::testkit::waitFor(
        share().onQualitySnapshot({platform::rtc::BitrateSnapshot::Reason::Measurement, 2'470'000.0}));
    EXPECT_EQ(share().tier(), ScreenShareTier::t1Ultra);
    tandrell::testkit::waitFor(
        share().onQualitySnapshot({platform::rtc::BitrateSnapshot::Reason::Measurement, 2'470'000.0}));
    EXPECT_EQ(share().tier(), ScreenShareTier::t2High);
    const RtpParameters lowered = videoParameters();
    EXPECT_EQ(lowered.encodings[0].maxBitrate, 2'500'000);
    EXPECT_EQ(lowered.encodings.size(), 3u);
    EXPECT_FALSE(lowered.encodings[1].active);
    EXPECT_EQ(count("[ScreenQuality] avg=2470kbps util=71% t1Ultra → t2High"), 1u);

    // Stopping unpublishes, tells the server, ends the grant, and leaves the audio room as it was.
    tandrell::testkit::waitFor(share().toggleScreenSharing());
    agent->waitForEvent("video_unpublished");
    EXPECT_FALSE(share().isScreenSharing());
    EXPECT_EQ(share().screenShareHandle(), nullptr);
    EXPECT_EQ(stopped, 1);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], std::make_pair(room, std::string("screen_share_stopped")));
    EXPECT_EQ(grantsCleared, 1);
    ASSERT_NE(media->audioBridgeHandle(), nullptr);
    EXPECT_TRUE(callCubit->state().audioBridgeConnected);
    EXPECT_EQ(gatewayHandles(), 1u);
    agent->dropEvents("audio_report");
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
}

TEST_F(ScreenShareNetns, CancellingThePickerPublishesNothing) {
    connectedCall();
    answer = [] {
        return std::nullopt;
    };
    QCoro::Task<ScreenShareControl::StartOutcome> starting = share().startScreenShare();
    const ScreenShareControl::StartOutcome outcome = tandrell::testkit::waitFor(std::move(starting));
    EXPECT_EQ(outcome, ScreenShareControl::StartOutcome::Cancelled);
    EXPECT_FALSE(callCubit->state().isScreenSharingLoading);
    EXPECT_FALSE(share().isScreenSharing());
    EXPECT_EQ(share().screenShareHandle(), nullptr);
    EXPECT_EQ(count("Screen share permission denied or media init failed: "), 1u);
    EXPECT_TRUE(ended.empty());
    // Only the audio room's handle is left on the gateway.
    EXPECT_TRUE(waitUntil([&] { return gatewayHandles() == 1u; }));
}

TEST_F(ScreenShareNetns, AFailedStartClearsTheLoadingFlagLeavesNothingOnTheGatewayAndKeepsTheAudio) {
    // No video room yet: a start that gets past the capture fails at the publisher's join.
    connectCall();
    CallState connected = callCubit->state();
    connected.ongoingCall->callStatus = CallStatus::connected;
    callCubit->emit(connected);
    answer = firstScreen;
    struct Case {
        const char* name;
        std::string captureFailure;
        std::string reported;
        bool fails;  // the start fails with the error rather than telling it failed
    };
    const Case cases[] = {
        {"capture fails", "capture device lost",
         "Screen share permission denied or media init failed: capture device lost", false},
        {"publisher join fails", "", "screenShare publisher join failed: ", true},
    };
    for (const Case& c : cases) {
        captureFailure = c.captureFailure;
        bool sawLoading = false;
        platform::state::Subscription watching = callCubit->listen(
            [&](const CallState& state) { sawLoading = sawLoading || state.isScreenSharingLoading; });
        QCoro::Task<ScreenShareControl::StartOutcome> starting = share().startScreenShare();
        if (c.fails) {
            EXPECT_THROW(tandrell::testkit::waitFor(std::move(starting)), platform::gateway::PluginError)
                << c.name;
        } else {
            EXPECT_EQ(tandrell::testkit::waitFor(std::move(starting)),
                      ScreenShareControl::StartOutcome::Failed)
                << c.name;
        }
        EXPECT_TRUE(sawLoading) << c.name;
        EXPECT_FALSE(callCubit->state().isScreenSharingLoading) << c.name;
        EXPECT_FALSE(share().isScreenSharing()) << c.name;
        EXPECT_EQ(share().screenShareHandle(), nullptr) << c.name;
        EXPECT_EQ(count(c.reported), 1u) << c.name;
        EXPECT_TRUE(waitUntil([&] { return gatewayHandles() == 1u; })) << c.name;
        // A start that never shared is no stop: the server hears of none.
        EXPECT_TRUE(ended.empty()) << c.name;
        EXPECT_EQ(grantsCleared, 0) << c.name;
        EXPECT_TRUE(callCubit->state().audioBridgeConnected) << c.name;
    }
    // The toggle passes the join's failure on to its caller.
    EXPECT_THROW(tandrell::testkit::waitFor(share().toggleScreenSharing()), platform::gateway::PluginError);
    EXPECT_FALSE(callCubit->state().isScreenSharingLoading);
    EXPECT_EQ(picks, 3);
    agent->dropEvents("audio_report");
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
}

TEST_F(ScreenShareNetns, AStartIsRefusedUntilTheCallIsConnectedWithItsAudioRoom) {
    struct Case {
        const char* name;
        std::optional<CallStatus> status;  // none: no call
        bool audioBridge;
    };
    const Case cases[] = {
        {"no call", std::nullopt, true},
        {"ringing", CallStatus::ringing, true},
        {"connecting", CallStatus::connecting, true},
        {"no audio room", CallStatus::connected, false},
    };
    answer = [] {
        ADD_FAILURE() << "the picker opened";
        return firstScreen();
    };
    for (const Case& c : cases) {
        CallState state = callCubit->state();
        state.ongoingCall.reset();
        if (c.status) {
            AppCallData call = accept();
            call.callStatus = *c.status;
            state.ongoingCall = call;
        }
        state.audioBridgeConnected = c.audioBridge;
        callCubit->emit(state);
        QCoro::Task<ScreenShareControl::StartOutcome> starting = share().startScreenShare();
        EXPECT_EQ(tandrell::testkit::waitFor(std::move(starting)), ScreenShareControl::StartOutcome::Blocked)
            << c.name;
        EXPECT_FALSE(callCubit->state().isScreenSharingLoading) << c.name;
        EXPECT_EQ(share().screenShareHandle(), nullptr) << c.name;
        EXPECT_EQ(media->gatewaySession(), nullptr) << c.name;
    }
    EXPECT_EQ(picks, 0);
}

TEST_F(ScreenShareNetns, ARebuildOfASharingCallShowsThePickerAgainAndSharesAnew) {
    connectedCall();
    answer = firstScreen;
    int subscription = agent->post("subscribe_screen", {{"room", room}, {"pin", pin}});
    tandrell::testkit::waitFor(share().toggleScreenSharing());
    agentDecodes(subscription);
    ASSERT_TRUE(share().isScreenSharing());

    tandrell::testkit::waitFor(media->reconnectCallFromScratch());
    EXPECT_EQ(picks, 2);
    EXPECT_TRUE(share().isScreenSharing());
    agent->waitForEvent("video_unpublished");
    agent->call("stop_screen");
    subscription = agent->post("subscribe_screen", {{"room", room}, {"pin", pin}});
    agentDecodes(subscription);
    // A rebuild is no stop: the server hears of none.
    EXPECT_TRUE(ended.empty());
}

TEST_F(ScreenShareNetns, ARebuildWhoseAudioRoomNeverConnectsEndsWithTheCallsMedia) {
    connectedCall();
    answer = firstScreen;
    tandrell::testkit::waitFor(share().toggleScreenSharing());
    ASSERT_TRUE(share().isScreenSharing());

    // The rebuilt audio room cannot connect: its room is gone and the call's end is yet to come.
    destroyRoomAtTheGateway("janus.plugin.audiobridge");
    QCoro::Task<void> rebuilding = media->reconnectCallFromScratch();
    ASSERT_TRUE(waitUntil([&] { return count("audiobridge joinRoom skipped for " + room) > 0; }));
    tandrell::testkit::waitFor(media->disposeAudioBridge(room));
    // Ends with the media, long before its limit.
    tandrell::testkit::waitFor(std::move(rebuilding));
    EXPECT_EQ(count("reconnect: screen share not restarted"), 1u);
    EXPECT_EQ(picks, 1);
    EXPECT_FALSE(share().isScreenSharing());
    // No check of the gateway session here: the call is still on, so the audio watcher may already be
    // rebuilding the lost room with a session of its own.
}

// A busy picture of the given size, drawn by another process into a window of its own at the screen's corner
// (no window manager: the window keeps the size and the place it asks for).
class Drawer {
public:
    explicit Drawer(QSize size) {
        drawing_.start(QStringLiteral("gst-launch-1.0"),
                       {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"),
                        QStringLiteral("pattern=zone-plate"), QStringLiteral("kx2=20"),
                        QStringLiteral("ky2=20"), QStringLiteral("kt=1"), QStringLiteral("!"),
                        QStringLiteral("video/x-raw,width=%1,height=%2,framerate=30/1")
                            .arg(size.width())
                            .arg(size.height()),
                        QStringLiteral("!"), QStringLiteral("ximagesink")});
    }
    ~Drawer() {
        drawing_.kill();
        drawing_.waitForFinished();
    }
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;
    // The drawing's window once it shows.
    std::optional<DesktopSource> window(QSize size) const {
        std::optional<DesktopSource> found;
        waitUntil([&] {
            for (const DesktopSource& source : DesktopSourceEnumerator().windows()) {
                if (source.geometry.size() == size) {
                    found = source;
                }
            }
            return found.has_value();
        });
        return found;
    }

private:
    QProcess drawing_;
};

// Now on the clock the agent stamps its reports with (both are the system's monotonic clock).
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST_F(ScreenShareNetns, EveryTiersCapIsWhatTheAgentReceivesAtEverySize) {
    connectedCall();
    // Generous for a loaded machine and the packets' own overhead (RTP and SRTP headers, RTCP); libvpx's
    // default rate control overshot the low tiers' caps 1.5 to 7 times.
    const auto bound = [](const ScreenShareTierSpec& spec) {
        return spec.capBitsPerSecond / 1000.0 * 1.25 + 16;
    };
    constexpr double kSettleSeconds = 2.5;
    constexpr double kWindowSeconds = 4.0;
    // A busy agent drains the top tiers' packets slower than they come: its report of a window's end may come
    // long after the sender has sent it.
    constexpr std::chrono::milliseconds kAgentCatchUp = std::chrono::minutes(3);
    struct Size {
        QSize size;
        bool wholeScreen;  // the screen, else the drawing's window
    };
    for (const Size& shared : {Size{{1920, 1080}, true}, Size{{1280, 720}, false}}) {
        const std::string name =
            std::to_string(shared.size.width()) + "x" + std::to_string(shared.size.height());
        Drawer drawer(shared.size);
        const std::optional<DesktopSource> source = drawer.window(shared.size);
        ASSERT_TRUE(source) << name << ": the drawing never showed";
        answer = [&] {
            return shared.wholeScreen ? firstScreen() : source;
        };
        const int subscription =
            agent->post("subscribe_screen", {{"room", room}, {"pin", pin}, {"report_interval", 0.25}});
        tandrell::testkit::waitFor(share().toggleScreenSharing());
        ASSERT_TRUE(share().isScreenSharing()) << name;
        const Json first = agentDecodes(subscription);
        EXPECT_EQ(first["width"], shared.size.width()) << name;
        for (const ScreenShareTierSpec& spec : kScreenShareTiers) {
            tandrell::testkit::waitFor(share().applyScreenShareEncoding(spec.tier));
            const std::string what = name + " " + std::string(spec.name);
            // The rate over a window of the sender's media time that starts once the change has settled,
            // from the agent's count of the screen's packets by their timestamps: on a busy machine the agent
            // drains a backlog late, and a window of its own clock took in the tier before. The tier holds
            // until the agent has drained its window.
            const double changed = monotonicSeconds();
            const Json start = agent->waitForEvent(
                "video_report",
                [changed](const Json& e) {
                    return e.contains("frame_media_time") &&
                           e["media_at"].get<double>() - changed >= kSettleSeconds;
                },
                kAgentCatchUp);
            const Json end = agent->waitForEvent(
                "video_report",
                [&start](const Json& e) {
                    return e.contains("frame_media_time") &&
                           e["media_time"].get<double>() - start["media_time"].get<double>() >=
                               kWindowSeconds;
                },
                kAgentCatchUp);
            const double seconds = end["media_time"].get<double>() - start["media_time"].get<double>();
            const double kbps =
                (end["media_bytes"].get<double>() - start["media_bytes"].get<double>()) * 8 / 1000 / seconds;
            const double fps =
                (end["frames"].get<double>() - start["frames"].get<double>()) /
                (end["frame_media_time"].get<double>() - start["frame_media_time"].get<double>());
            // And what the agent's own clock made of it, to show how far a busy machine throws that off.
            const double kbpsByAgentClock =
                (end["bytes_received"].get<double>() - start["bytes_received"].get<double>()) * 8 / 1000 /
                (end["at"].get<double>() - start["at"].get<double>());
            std::printf(
                "%s: %.0f kbps received (cap %d), %.1f fps decoded at %dx%d; %.0f kbps by the agent's "
                "clock, %.1f s behind\n",
                what.c_str(), kbps, spec.capBitsPerSecond / 1000, fps, end.value("width", 0),
                end.value("height", 0), kbpsByAgentClock,
                end["at"].get<double>() - end["media_at"].get<double>());
            EXPECT_LE(kbps, bound(spec)) << what;
            EXPECT_GT(fps, 0) << what;
        }
        tandrell::testkit::waitFor(share().toggleScreenSharing());
        agent->waitForEvent("video_unpublished");
        agent->call("stop_screen");
        agent->dropEvents();
    }
}

}  // namespace
}  // namespace tandrell::calls
