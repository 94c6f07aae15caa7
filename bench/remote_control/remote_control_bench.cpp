// Time from an agent's command text to the plugin port's first send, for a tap with the screen size cached:
// parse, handler, facade, messenger (stub engine), plugin worker. Prints the median and the 99th percentile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include <ue/channels/binary_messenger.h>
#include <ue/channels/plugin_registrar.h>
#include <ue/stub_engine.h>
#include <QCoreApplication>
#include <QTimer>

#include "remote_control/remote_control_event.h"
#include "remote_control/remote_control_handler.h"
#include "testing/support/wait_for.h"
#include "timed_port.h"
#include "veltrac/veltrac.h"
#include "veltrac/veltrac_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;

using tandrell::bench::TimedPort;

// Times a tap inside one process, with no network in the path. Setup attaches the plugin with a
// timed port to a stub engine, then stacks the handler on the facade and the facade on the app's
// messenger. Every round arms the port, parses the same text, waits for the handler to finish and
// reads the time the port noted. The first kWarmup rounds run in full but leave no sample.
constexpr int kWarmup = 200;
constexpr int kRounds = 5000;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    UeProjectRef project = ue_project_create("data");
    UeViewControllerRef controller = ue_view_controller_create(64, 48, project);
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    if (engine == nullptr) {
        std::fprintf(stderr, "the stub engine did not start (is there a data folder beside the program?)\n");
        return 1;
    }
    auto port = std::make_unique<TimedPort>();
    for (auto metric :
         {veltrac_plugin::SystemMetric::ScreenWidth, veltrac_plugin::SystemMetric::VirtualScreenWidth}) {
        port->metrics[metric] = 1920;
    }
    for (auto metric :
         {veltrac_plugin::SystemMetric::ScreenHeight, veltrac_plugin::SystemMetric::VirtualScreenHeight}) {
        port->metrics[metric] = 1080;
    }
    // The plugin takes over the port, so this pointer stays behind for arming and reading it.
    TimedPort* timed = port.get();
    veltrac_plugin::VeltracPlugin::attachToRegistrar(
        ue::PluginRegistrarManager::instance().getRegistrar<ue::PluginRegistrar>(
            ue_engine_get_plugin_registrar(engine, "VeltracPluginCApi")),
        std::move(port));
    ue::BinaryMessenger appMessenger(ue_stub_engine_get_app_messenger(engine));
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [engine] { ue_stub_engine_run_pending(engine); });
    // Fires on every pass of the Qt event loop, so the engine's messages move while the waits
    // below run it.
    pump.start(0);

    tandrell::veltrac::Veltrac facade(&appMessenger);
    tandrell::remote_control::RemoteControlHandler handler(facade);
    // Finished before the first round, which keeps start-up work out of the samples.
    tandrell::testkit::waitFor(handler.initialize());

    const std::string text =
        R"({"type":"veltrac","version":1,"id":"c1","timestamp":1,"action":"tap","params":{"x":0.25,"y":0.5}})";
    std::vector<double> micros;
    micros.reserve(kRounds);
    for (int round = 0; round < kWarmup + kRounds; ++round) {
        timed->arm();
        // The clock starts before parseEvent, so parsing is part of the figure.
        const auto start = Clock::now();
        auto event = tandrell::remote_control::parseEvent(text);
        tandrell::testkit::waitFor(handler.handleEvent(*event));
        // A round without a send adds no sample, which is why the vector's size is printed rather
        // than kRounds.
        if (round >= kWarmup && timed->sent()) {
            micros.push_back(std::chrono::duration<double, std::micro>(timed->firstSend() - start).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    std::printf("command text to first port send, tap, size cached (%zu rounds)\n", micros.size());
    // With 5000 sorted samples these are index 2500 and, below, index 4950.
    std::printf("  median %.1f us\n", micros[micros.size() / 2]);
    std::printf("  p99    %.1f us\n", micros[micros.size() * 99 / 100]);
    // The timer's callback uses the engine, so it stops before the controller is destroyed.
    pump.stop();
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
    return 0;
}
