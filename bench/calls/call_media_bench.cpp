// Prints figures of a call's media against the real gateway and the agent, in a private network of its own
// (needs root):
// - accept -> audio at the agent: from the call engine's accept of a ringing call (placed through the API
//   double with the gateway's address, token and pin) to the agent first hearing the client's microphone;
//   median, p95, min and max over repeated calls, each call, and the time of each step on the way. The
//   microphone and the speaker are the product's own (pulsesrc through the echo canceller, autoaudiosink) on
//   a private PulseAudio server of this run whose default input is a tone: first one whose microphone a new
//   recording hears only after up to 2 s (like a headset switching profiles), then one that it hears within
//   milliseconds (like a built-in microphone). Without a server, a test tone stands in for the microphone and
//   a fake sink for the speaker, and the figures say so;
// - with an X server (xvfb-run -s "-screen 0 1920x1080x24"): the CPU time of this process while it shares
//   the 1920x1080 screen at 30 fps, started through the toggle, at t1Ultra and at t10Min, with a picture
//   drawn on the screen by another process: a ball moving on a still background (a desktop with a moving
//   part), then a moving zone plate (every pixel changes in every frame: the encoder's worst case). CPU time,
//   not wall time, so a loaded machine slows the figures less; given as cores (CPU seconds per second) with
//   and without the call's audio alone (measured first, without the share), as CPU milliseconds per frame the
//   agent decoded, and per thread. Also what the agent receives: size, frame rate and kbps against the cap.
//
//     call_media [calls (10), 0: one call, no accept figures] [seconds per share figure (10)]
#include "calls/call_cubit.h"
#include "calls/media/gateway_call_media.h"
#include "calls/media/screen_share_tier.h"
#include "calls/voip_call_state.h"
#include "calls/voip_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "core/device/device_info_service.h"
#include "platform/gateway/plugin_handle.h"
#include "platform/rtc/desktop_source_enumerator.h"
#include "platform/rtc/media_devices.h"
#include "platform/rtc/peer_connection.h"
#include "platform/system/console_line.h"
#include "signed_in_client.h"
#include "testing/agent/agent_peer.h"
#include "testing/calls/call_scenario.h"
#include "testing/janus/janus_gateway.h"
#include "testing/janus/test_network.h"
#include "testing/support/private_sound_server.h"
#include "testing/support/thread_cpu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QUuid>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using namespace tandrell;
using Json = testkit::AgentPeer::Json;

constexpr double kAudibleDb = -40;
constexpr double kAgentReportInterval = 0.02;  // s: the resolution of "heard"
constexpr std::chrono::seconds kShareWarmUp{3};

std::string freshId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of this process's threads so far, summed per thread name with its digits left out
// ("queue12:src" and "queue3:src" are "queue:src"); threads that ended are missing.
std::map<std::string, double> threadCpuSeconds() {
    std::map<std::string, double> seconds;
    for (const auto& [thread, used] : testkit::threadCpuSeconds()) {
        std::string name;
        for (char c : thread) {
            if (c < '0' || c > '9') {
                name += c;
            }
        }
        seconds[name] += used;
    }
    return seconds;
}

void idle(std::chrono::milliseconds span) {
    testkit::waitUntil([] { return false; }, span);
}

// The steps of an accept, in the order they happen, each timed from the accept.
constexpr const char* kSteps[] = {
    "audio room set-up starts", "microphone delivers", "audio room joined", "offer sent",
    "answer applied",           "connection up",       "heard at the agent"};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

using Opening = testkit::PrivateSoundServer::MicrophoneOpening;

struct Bench {
    explicit Bench(Opening opening) : opening(opening), sound(opening) {}

    Opening opening;
    // The current accept's clock and the time each step was first seen. Before the media: its teardown still
    // marks steps (a closing sender says it is ready for an offer).
    QElapsedTimer clock;
    std::map<std::string, double> seen;
    // Before the rest: the product's microphone and speaker find it through the environment it sets.
    testkit::PrivateSoundServer sound;
    bench::SignedInClient session;
    testkit::JanusGateway janus;
    std::unique_ptr<testkit::AgentPeer> agent;
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    std::unique_ptr<calls::CallCubit> callCubit;
    calls::CallkeepWrapper callkeep;
    std::shared_ptr<calls::GatewayCallMedia> media;
    std::unique_ptr<calls::VoipCubit> engine;
    std::unique_ptr<chat::ChatCubit> chat;
    std::unique_ptr<testkit::CallScenario> scenario;
    std::string room;
    std::string pin;

    void mark(const std::string& step) {
        if (clock.isValid()) {
            seen.emplace(step, double(clock.nsecsElapsed()) / 1e6);
        }
    }
    // Engine lines that mark a step.
    void onLine(std::string_view line) {
        if (line.find("setupAudioBridge: entry") != std::string_view::npos) {
            mark(kSteps[0]);
        }
    }

    void start() {
        // The accept reads the device id, which lives in the secure store.
        core::DeviceInfoService::useStorage(session.secureStore);
        janus.start();
        agent = std::make_unique<testkit::AgentPeer>();
        agent->connect(janus.url(), janus.token());
        scenario = std::make_unique<testkit::CallScenario>(session.server, session.account);
        const int conversation = scenario->conversation();
        session.signIn();
        callCubit = std::make_unique<calls::CallCubit>(session.repository, session.logger, storage);
        calls::GatewayCallMedia::Options mediaOptions;
        mediaOptions.rtc.localAddresses = {QString::fromLatin1(testkit::TestNetwork::kIceAddress)};
        if (!sound.available()) {
            mediaOptions.rtc.audioSink = QStringLiteral("fakeaudiosink");
            mediaOptions.microphone = [] {
                return platform::rtc::MediaDevices::testTone(440);
            };
        }
        mediaOptions.screen.pickSource = []() -> QCoro::Task<std::optional<platform::rtc::DesktopSource>> {
            const std::vector<platform::rtc::DesktopSource> screens =
                platform::rtc::DesktopSourceEnumerator().screens();
            co_return screens.empty() ? std::nullopt : std::optional(screens.front());
        };
        // A clock that stands still keeps the tier the bench sets.
        mediaOptions.screen.now = [] {
            return calls::ScreenShare::Clock::time_point{};
        };
        media = std::make_shared<calls::GatewayCallMedia>(*callCubit, session.logger, mediaOptions);
        calls::VoipCubit::Options options;
        options.storage = storage;
        options.connectivity = &session.reachability;
        options.seams.media = media;
        options.isSignedIn = [this] {
            return session.auth && session.auth->state().isLoggedIn;
        };
        engine = std::make_unique<calls::VoipCubit>(session.auth.get(), session.repository, *callCubit,
                                                    callkeep, session.logger, options);
        media->attachEngine(engine.get());
        testkit::waitFor(engine->handleVoipSetup());
        chat = std::make_unique<chat::ChatCubit>(*session.auth, session.repository, session.logger);
        chat::ChatEventServices services;
        services.voipCubit = [this] {
            return engine.get();
        };
        chat->setEventServices(std::move(services));
        testkit::waitFor(chat->activateConversations(true));
        const QString channel = testkit::RealtimeLink::channelOf(conversation);
        if (!testkit::waitUntil([&] { return session.server.realtime().subscriberCount(channel) == 1; })) {
            throw std::runtime_error("the conversation's channel was never subscribed");
        }
    }

    // Rings a call in fresh rooms the agent made and gives the time from the accept to the agent hearing it.
    double acceptToAudioMs() {
        room = freshId();
        pin = "pin-" + freshId().substr(0, 8);
        agent->createRoom("audiobridge", room, pin, {{"audiolevel_event", true}, {"sampling_rate", 48000}});
        agent->call("join_audio", {{"room", room},
                                   {"pin", pin},
                                   {"display", "Agent"},
                                   {"frequency", 880},
                                   {"report_interval", kAgentReportInterval}});
        testkit::PlacedCall call;
        call.callId = QString::fromStdString(room);
        call.pin = QString::fromStdString(pin);
        call.token = janus.token();
        call.endpoint = janus.url().toString();
        scenario->place(call);
        if (!testkit::waitUntil(
                [&] { return std::holds_alternative<calls::phase::Ringing>(engine->state().callState); })) {
            throw std::runtime_error("the call never rang");
        }
        agent->dropEvents("audio_report");
        seen.clear();
        QMetaObject::Connection handle = QObject::connect(
            media.get(), &calls::GatewayCallMedia::audioBridgeHandleChanged, [this] { watchAudioRoom(); });
        clock.start();
        engine->add(calls::event::AcceptCall{});
        agent->waitForEvent("audio_report",
                            [](const Json& e) { return e.value("rms_db", -200.0) > kAudibleDb; });
        mark(kSteps[6]);
        QObject::disconnect(handle);
        clock.invalidate();
        return seen[kSteps[6]];
    }

    // The audio room's handle and connection as they come.
    void watchAudioRoom() {
        calls::MediaHandle* audio = media->audioBridgeHandle();
        if (!audio) {
            return;
        }
        QObject::connect(audio->handle(), &platform::gateway::PluginHandle::pluginEvent, audio,
                         [this](const platform::gateway::PluginEvent& event) {
                             if (event.as<platform::gateway::audiobridge::Joined>()) {
                                 mark(kSteps[2]);
                             }
                         });
        platform::rtc::PeerConnection* pc = audio->peerConnection();
        for (platform::rtc::RtpSender* sender : pc->senders()) {
            if (sender->hasCaps()) {
                mark(kSteps[1]);
            }
            QObject::connect(sender, &platform::rtc::RtpSender::readyForOffer, audio,
                             [this] { mark(kSteps[1]); });
        }
        QObject::connect(pc, &platform::rtc::PeerConnection::signalingStateChanged, audio,
                         [this](platform::rtc::SignalingState state) {
                             if (state == platform::rtc::SignalingState::HaveLocalOffer) {
                                 mark(kSteps[3]);
                             } else if (state == platform::rtc::SignalingState::Stable) {
                                 mark(kSteps[4]);
                             }
                         });
        QObject::connect(pc, &platform::rtc::PeerConnection::connectionStateChanged, audio,
                         [this](platform::rtc::PeerConnectionState state) {
                             if (state == platform::rtc::PeerConnectionState::Connected) {
                                 mark(kSteps[5]);
                             }
                         });
    }

    void hangUp() {
        scenario->hangUp(QString::fromStdString(room));
        testkit::waitUntil(
            [&] { return calls::isIdle(engine->state().callState) && !media->gatewaySession(); });
        agent->call("leave_audio");
    }

    // This process's CPU while the call runs as it is, and what the agent received meanwhile.
    struct Cost {
        double cores = 0;                                     // CPU seconds per second
        double seconds = 0;                                   // of the agent's reports
        double frames = 0;                                    // the agent decoded
        double kbps = 0;                                      // the agent received
        Json last;                                            // the agent's last report
        std::vector<std::pair<double, std::string>> threads;  // cores per thread name, most first
    };
    Cost cost(std::chrono::seconds span, bool video) {
        idle(kShareWarmUp);
        agent->dropEvents("video_report");
        const Json first = video ? agent->waitForEvent("video_report") : Json();
        const std::map<std::string, double> threadsBefore = threadCpuSeconds();
        QElapsedTimer wall;
        const double before = cpuSeconds();
        wall.start();
        idle(span);
        Cost cost;
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        cost.cores = (cpuSeconds() - before) / elapsed;
        for (const auto& [name, seconds] : threadCpuSeconds()) {
            const auto found = threadsBefore.find(name);
            const double used = seconds - (found == threadsBefore.end() ? 0 : found->second);
            if (used > 0) {
                cost.threads.emplace_back(used / elapsed, name);
            }
        }
        std::sort(cost.threads.rbegin(), cost.threads.rend());
        if (video) {
            agent->dropEvents("video_report");
            cost.last = agent->waitForEvent("video_report");
            cost.seconds = cost.last["at"].get<double>() - first["at"].get<double>();
            cost.frames = cost.last["frames"].get<double>() - first["frames"].get<double>();
            cost.kbps = (cost.last["bytes_received"].get<double>() - first["bytes_received"].get<double>()) *
                        8 / 1000 / cost.seconds;
        }
        return cost;
    }
};

void printShare(const char* tier, int capKbps, const Bench::Cost& cost, double audioCores) {
    const Json& seen = cost.last;
    const double fps = cost.frames / cost.seconds;
    std::printf(
        "  %s: %.2f cores, %.2f without the call's audio; %.1f CPU ms per frame decoded at the agent; the "
        "agent decodes %dx%d at %.1f fps and receives %.0f kbps (cap %d)\n",
        tier, cost.cores, cost.cores - audioCores, cost.cores * 1000 / fps, seen.value("width", 0),
        seen.value("height", 0), fps, cost.kbps, capKbps);
    std::printf("    threads (cores):");
    for (std::size_t i = 0; i < cost.threads.size() && i < 6; ++i) {
        std::printf(" %s %.2f%s", cost.threads[i].second.c_str(), cost.threads[i].first,
                    i + 1 < std::min<std::size_t>(cost.threads.size(), 6) ? "," : "");
    }
    std::printf("\n");
}

void printAccepts(const Bench& b, const std::vector<double>& millis,
                  const std::map<std::string, std::vector<double>>& steps) {
    if (b.sound.available()) {
        std::printf(
            "microphone: pulsesrc through the echo canceller on a private sound server whose input is a "
            "440 Hz tone that %s; speaker: autoaudiosink on the same server\n",
            b.opening == Opening::Prompt
                ? "a new recording hears within milliseconds (like a built-in microphone)"
                : "a new recording hears only after up to 2 s (like a headset switching profiles)");
    } else {
        std::printf(
            "microphone: NOT the product's (no private sound server: %s); a test tone and a fake sink "
            "stand in\n",
            b.sound.failure().toUtf8().constData());
    }
    std::printf(
        "accept -> audio at the agent over %zu calls: median %.0f ms, p95 %.0f ms, min %.0f ms, "
        "max %.0f ms\n",
        millis.size(), percentile(millis, 0.5), percentile(millis, 0.95),
        *std::min_element(millis.begin(), millis.end()), *std::max_element(millis.begin(), millis.end()));
    std::printf("  each call in turn:");
    for (double ms : millis) {
        std::printf(" %.0f", ms);
    }
    std::printf(" ms\n  time from the accept to each step (a step not seen in a call is left out):\n");
    for (const char* step : kSteps) {
        const auto found = steps.find(step);
        if (found == steps.end() || found->second.empty()) {
            std::printf("    %-26s not seen\n", step);
        } else {
            std::printf("    %-26s %5.0f ms; each:", step, percentile(found->second, 0.5));
            for (double ms : found->second) {
                std::printf(" %.0f", ms);
            }
            std::printf("\n");
        }
    }
}

// Accepts `calls` calls one after another; the last one stays up.
void measureAccepts(Bench& b, int calls) {
    platform::system::setConsoleSink([&b](std::string_view line) { b.onLine(line); });
    b.start();
    std::vector<double> millis;
    std::map<std::string, std::vector<double>> steps;
    for (int i = 0; i < calls; ++i) {
        millis.push_back(b.acceptToAudioMs());
        for (const auto& [step, at] : b.seen) {
            steps[step].push_back(at);
        }
        if (i + 1 < calls) {
            b.hangUp();
        }
    }
    printAccepts(b, millis, steps);
}

// A picture drawn across the screen by another process, until destroyed.
class Drawing {
public:
    explicit Drawing(const QStringList& pattern) {
        QStringList arguments{QStringLiteral("-q"), QStringLiteral("videotestsrc"),
                              QStringLiteral("is-live=true")};
        arguments << pattern;
        arguments << QStringLiteral("!")
                  << QStringLiteral("video/x-raw,width=1920,height=1080,framerate=30/1")
                  << QStringLiteral("!") << QStringLiteral("ximagesink");
        process_.start(QStringLiteral("gst-launch-1.0"), arguments);
        idle(std::chrono::seconds(1));
    }
    ~Drawing() {
        process_.kill();
        process_.waitForFinished();
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    bool running() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

int run(int calls, std::chrono::seconds shareSpan) {
    if (calls > 0) {
        Bench slow(Opening::Slow);
        measureAccepts(slow, calls);
        slow.hangUp();
        platform::system::setConsoleSink([](std::string_view) {});
    }
    Bench b(Opening::Prompt);
    if (calls > 0) {
        measureAccepts(b, calls);
    } else {
        b.start();
        b.acceptToAudioMs();
    }

    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("share: no X server (run under xvfb-run), not measured\n");
        return 0;
    }
    if (!testkit::waitUntil([&] { return b.callCubit->state().audioBridgeConnected; })) {
        throw std::runtime_error("the audio room never connected");
    }
    const Bench::Cost audio = b.cost(shareSpan, false);
    std::printf("the call's audio alone: %.2f cores\n", audio.cores);
    b.agent->createRoom("videoroom", b.room, b.pin);
    const auto& screens = QGuiApplication::primaryScreen()->geometry();
    struct Picture {
        const char* what;
        QStringList pattern;
    };
    const Picture pictures[] = {
        {"a moving ball on a still background", {QStringLiteral("pattern=ball")}},
        {"a moving zone plate, every pixel changing in every frame",
         {QStringLiteral("pattern=zone-plate"), QStringLiteral("kx2=20"), QStringLiteral("ky2=20"),
          QStringLiteral("kt=1")}},
    };
    bool sharing = false;
    for (const Picture& picture : pictures) {
        Drawing drawing(picture.pattern);
        if (!sharing) {
            testkit::waitFor(b.media->screenShare().toggleScreenSharing());
            b.agent->call("subscribe_screen", {{"room", b.room}, {"pin", b.pin}, {"report_interval", 0.5}});
            b.agent->waitForEvent("video_first_frame");
            sharing = true;
        }
        std::printf("sharing the %dx%d screen at 30 fps, showing %s (drawn by another process: %s)\n",
                    screens.width(), screens.height(), picture.what, drawing.running() ? "yes" : "no");
        for (const calls::ScreenShareTier tier :
             {calls::ScreenShareTier::t1Ultra, calls::ScreenShareTier::t10Min}) {
            testkit::waitFor(b.media->screenShare().applyScreenShareEncoding(tier));
            const calls::ScreenShareTierSpec& spec = calls::tierSpec(tier);
            printShare(std::string(spec.name).c_str(), spec.capBitsPerSecond / 1000, b.cost(shareSpan, true),
                       audio.cores);
        }
    }
    b.hangUp();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        testkit::TestNetwork::enter();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // audio only
    }
    QApplication app(argc, argv);
    platform::system::setConsoleSink([](std::string_view) {});
    const int calls = argc > 1 ? std::max(0, std::atoi(argv[1])) : 10;
    const std::chrono::seconds span(argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);
    try {
        return run(calls, span);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
