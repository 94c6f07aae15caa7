// Time from the agent sending a tap into the call's text room to the input plugin's first send at its port:
// the real gateway and the agent in a private network of its own, the share's data channel, the text room,
// the grant, the handler, the facade, the stub engine and the plugin. Needs root and an X server (xvfb-run).
// Prints the median and the 99th percentile.
#include "calls/call_cubit.h"
#include "calls/control/remote_control_wiring.h"
#include "calls/control/text_room.h"
#include "calls/media/gateway_call_media.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "platform/rtc/desktop_source_enumerator.h"
#include "platform/rtc/media_devices.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/interface_reachability.h"
#include "testing/agent/agent_peer.h"
#include "testing/janus/janus_gateway.h"
#include "testing/janus/test_network.h"
#include "testing/support/wait_for.h"
#include "timed_port.h"
#include "veltrac/veltrac_plugin.h"

#include <ue/channels/binary_messenger.h>
#include <ue/channels/plugin_registrar.h>
#include <ue/stub_engine.h>

#include <QApplication>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace tandrell;

// Sets up a whole call inside one process and times a remote tap through it. The first part
// attaches the input plugin, with a timed port, to a stub engine that a Qt timer keeps running.
// The second starts the gateway, has an agent create the rooms, and puts a ready-made connected
// call into the call state. The app side then joins the audio, starts its screen share and enters
// the text room, after which the agent joins and gets its grant. The order matters, as each step
// uses what the one before it set up. The first kWarmup rounds are sent but not counted.
constexpr int kWarmup = 20;
constexpr int kRounds = 300;

using tandrell::bench::TimedPort;

}  // namespace

int main(int argc, char** argv) {
    try {
        // Entered before QApplication and the gateway exist, so that threads and processes started
        // later belong to the private network.
        testkit::TestNetwork::enter();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    QApplication app(argc, argv);
    UeProjectRef project = ue_project_create("data");
    UeViewControllerRef controller = ue_view_controller_create(64, 48, project);
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    if (engine == nullptr) {
        std::fprintf(stderr, "the stub engine did not start (is there a data folder beside the program?)\n");
        return 1;
    }
    auto port = std::make_unique<TimedPort>();
    using veltrac_plugin::SystemMetric;
    // The virtual screen has the size of the main one, as on a desktop with a single monitor. The
    // metrics are filled in before the port is handed over.
    for (auto [metric, size] : {std::pair{SystemMetric::ScreenWidth, 1920},
                                {SystemMetric::ScreenHeight, 1080},
                                {SystemMetric::VirtualScreenWidth, 1920},
                                {SystemMetric::VirtualScreenHeight, 1080}}) {
        port->metrics[metric] = size;
    }
    // Ownership of the port moves to the plugin below, so this plain pointer is how the rounds
    // reach it. It must not be used once the plugin is gone.
    TimedPort* timed = port.get();
    veltrac_plugin::VeltracPlugin::attachToRegistrar(
        ue::PluginRegistrarManager::instance().getRegistrar<ue::PluginRegistrar>(
            ue_engine_get_plugin_registrar(engine, "VeltracPluginCApi")),
        std::move(port));
    ue::BinaryMessenger appMessenger(ue_stub_engine_get_app_messenger(engine));
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [engine] { ue_stub_engine_run_pending(engine); });
    // An interval of 0 fires on every pass of the Qt event loop, which is what moves the engine's
    // pending work along. Nothing is pumped while the event loop is not running.
    pump.start(0);

    testkit::JanusGateway janus;
    janus.start();
    testkit::AgentPeer agent;
    agent.connect(janus.url(), janus.token());
    // One random id names the audio, video and text rooms and is also the call's uuid, so the
    // wiring, the media and the grant all refer to the same call.
    const std::string room = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const std::string pin = "pin-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();

    core::LoggerRepository logger{[](std::string_view) {
    }};
    platform::system::InterfaceReachability reachability;
    core::DioClient dio{logger, std::make_shared<core::ConnectivityService>(reachability),
                        std::make_shared<core::SessionHooks>()};
    core::AuthRepository repository{dio, logger};
    calls::CallCubit callCubit(repository, logger,
                               std::make_shared<platform::state::MemoryHydratedStorage>());
    // The wiring asks for the current call through this function and gets nullopt while there is
    // none. It holds callCubit by reference, so the cubit must outlive it.
    auto wiring = std::make_unique<calls::RemoteControlWiring>(&appMessenger, [&callCubit] {
        const auto& ongoing = callCubit.state().ongoingCall;
        return ongoing ? std::optional<std::string>(ongoing->uuid) : std::nullopt;
    });
    calls::GatewayCallMedia::Options options;
    options.rtc.localAddresses = {QString::fromLatin1(testkit::TestNetwork::kIceAddress)};
    // GStreamer's fake audio sink consumes the sound without a sound device.
    options.rtc.audioSink = QStringLiteral("fakeaudiosink");
    options.microphone = [] {
        return platform::rtc::MediaDevices::testTone(440);
    };
    // Takes the first screen without asking a user, or nullopt if there is none. The coroutine
    // captures nothing, so it does not depend on the lambda staying alive.
    options.screen.pickSource = []() -> QCoro::Task<std::optional<platform::rtc::DesktopSource>> {
        const auto screens = platform::rtc::DesktopSourceEnumerator().screens();
        co_return screens.empty() ? std::nullopt
                                  : std::optional<platform::rtc::DesktopSource>(screens.front());
    };
    // Done before the media object is built from the same options.
    wiring->configure(options.screen);
    auto media = std::make_shared<calls::GatewayCallMedia>(callCubit, logger, options);

    agent.createRoom("audiobridge", room, pin, {{"sampling_rate", 48000}});
    agent.createRoom("videoroom", room, pin);
    agent.createRoom("textroom", room, pin);
    calls::AppCallData call;
    call.uuid = room;
    call.callStatus = calls::CallStatus::connected;
    call.clientName = "Bench";
    call.callPin = pin;
    call.token = janus.token().toStdString();
    call.endpoint = janus.url().toString().toStdString();
    // The state is copied, changed and emitted, which puts the call in place as connected without
    // ringing or an API request.
    calls::CallState shared = callCubit.state();
    shared.ongoingCall = call;
    callCubit.emit(shared);
    testkit::waitFor(media->setupAudioBridge({room, pin, "Bench", *call.endpoint, *call.token}));
    testkit::waitUntil([&] { return callCubit.state().audioBridgeConnected; });
    testkit::waitFor(media->screenShare().toggleScreenSharing());
    // A username that is no longer empty shows that the app side is in the text room; the agent
    // joins after that.
    testkit::waitUntil([&] { return wiring->textRoom()->username().size() > 0; });
    agent.joinTextRoom(room, pin, "agent_1", "Agent");
    wiring->grant().grant(room);

    const std::string tap =
        R"({"type":"veltrac","version":1,"id":"c1","timestamp":1,"action":"tap","params":{"x":0.25,"y":0.5}})";
    std::vector<double> millis;
    for (int round = 0; round < kWarmup + kRounds; ++round) {
        // Arming clears the last round's flag. Without it sent() would still be true and the wait
        // below would end at once.
        timed->arm();
        const auto start = Clock::now();
        agent.sendText(tap);
        if (!testkit::waitUntil([&] { return timed->sent(); }, 5000)) {
            std::fprintf(stderr, "round %d: the tap never reached the port\n", round);
            return 1;
        }
        if (round >= kWarmup) {
            // The end time was noted by the port itself, so the delay before the wait notices it
            // does not count.
            millis.push_back(std::chrono::duration<double, std::milli>(timed->firstSend() - start).count());
        }
    }
    std::sort(millis.begin(), millis.end());
    std::printf("agent's send into the text room to the first port send, tap (%zu rounds)\n", millis.size());
    // With 300 sorted samples the median is index 150 and the 99th percentile index 297.
    std::printf("  median %.2f ms\n", millis[millis.size() / 2]);
    std::printf("  p99    %.2f ms\n", millis[millis.size() * 99 / 100]);

    // A second toggle ends the share. The media and the wiring go while the messenger and the
    // cubit they use still exist, and the pump stops before the controller is destroyed, because
    // its callback uses the engine.
    testkit::waitFor(media->screenShare().toggleScreenSharing());
    testkit::waitFor(media->disposeAudioBridge(room));
    media.reset();
    wiring.reset();
    pump.stop();
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
    return 0;
}
