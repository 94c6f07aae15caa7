// Prints how many remote-input calls per second the plugin serves from a channel message to the port's
// send, and the median time from the message to the first injected record of a tap.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "recording_result.h"
#include "ue/channels.h"
#include "ue/stub_engine.h"
#include "veltrac/veltrac_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;

// A desktop that takes every record at once and does not sleep: only the path is measured.
class TimingPort : public veltrac_plugin::InputPort {
public:
    int systemMetric(veltrac_plugin::SystemMetric metric) override {
        using veltrac_plugin::SystemMetric;
        // A single 1920 x 1080 screen: both width metrics give 1920, both height metrics 1080, and
        // the rest 0.
        return metric == SystemMetric::ScreenWidth || metric == SystemMetric::VirtualScreenWidth     ? 1920
               : metric == SystemMetric::ScreenHeight || metric == SystemMetric::VirtualScreenHeight ? 1080
                                                                                                     : 0;
    }
    bool setCursorPos(int, int) override { return true; }
    unsigned sendInput(std::span<const veltrac_plugin::InputRecord> records) override {
        if (!firstSend.load()) {
            // The time is written before the flag is set, so whoever sees the flag true also sees
            // the finished time. Later sends of the same tap leave it alone.
            firstSendAt = Clock::now();
            firstSend = true;
        }
        // Reporting the full count tells the caller that no record was refused.
        return static_cast<unsigned>(records.size());
    }
    void sleep(int) override {}
    // As on Windows, -1 means that no key produces the character.
    int16_t vkKeyScan(char) override { return -1; }
    unsigned mapVirtualKey(unsigned) override { return 0; }
    int logicalPixelsPerInchX() override { return 96; }
    void enumDisplayMonitors(const std::function<bool(veltrac_plugin::DisplayMonitor)>&) override {}
    std::optional<uint32_t> numberOfPhysicalMonitors(veltrac_plugin::DisplayMonitor) override {
        return std::nullopt;
    }
    std::optional<std::vector<veltrac_plugin::PhysicalMonitorHandle>> physicalMonitors(
        veltrac_plugin::DisplayMonitor, uint32_t) override {
        return std::nullopt;
    }
    std::optional<veltrac_plugin::MonitorBrightness> monitorBrightness(
        veltrac_plugin::PhysicalMonitorHandle) override {
        return std::nullopt;
    }
    bool setMonitorBrightness(veltrac_plugin::PhysicalMonitorHandle, uint32_t) override { return false; }
    void destroyPhysicalMonitors(const std::vector<veltrac_plugin::PhysicalMonitorHandle>&) override {}

    // Cleared before each latency sample. It stays set during the burst, so sends there do not
    // read the clock.
    std::atomic<bool> firstSend = false;
    Clock::time_point firstSendAt;
};

constexpr int kWarmUp = 200;
constexpr int kSamples = 2000;
constexpr int kBurst = 20000;

}  // namespace

int main() {
    UeProjectRef project = ue_project_create("data");
    UeViewControllerRef controller = ue_view_controller_create(64, 48, project);
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    if (engine == nullptr) {
        std::fprintf(stderr,
                     "the stub engine did not start (is there a folder \"data\" beside the program?)\n");
        return 1;
    }
    auto owned = std::make_unique<TimingPort>();
    // Kept because ownership moves to the plugin below. The object itself stays where it is, so
    // the reference holds for as long as the plugin keeps its port.
    TimingPort& port = *owned;
    auto* registrar = ue::PluginRegistrarManager::instance().getRegistrar<ue::PluginRegistrar>(
        ue_engine_get_plugin_registrar(engine, "VeltracPlugin"));
    veltrac_plugin::VeltracPlugin::attachToRegistrar(registrar, std::move(owned));

    ue::BinaryMessenger app(ue_stub_engine_get_app_messenger(engine));
    ue::MethodChannel channel(&app, veltrac_plugin::kMethodChannelName, &ue::StandardMethodCodec::instance());
    // The point (640, 360) lies inside the screen that the port reports.
    const ue::EncodableValue tapArguments = veltrac_plugin::testkit::makeMap({
        {ue::EncodableValue("x"), ue::EncodableValue(640.0)},
        {ue::EncodableValue("y"), ue::EncodableValue(360.0)},
        {ue::EncodableValue("duration"), ue::EncodableValue(int32_t{0})},
    });
    // Each call gets its own copy of the arguments, since invokeMethod takes ownership of them.
    // The answer is shared, so the caller can still read it after the result object is gone.
    auto tap = [&](std::shared_ptr<std::string> answer) {
        channel.invokeMethod("tap", std::make_unique<ue::EncodableValue>(tapArguments),
                             std::make_unique<veltrac_plugin::testkit::RecordingResult>(std::move(answer)));
    };
    // Spins without sleeping, so no wake-up delay enters the figures. It has no time limit and
    // returns only when the condition holds.
    auto runUntil = [&](const std::function<bool()>& done) {
        while (!done()) {
            ue_stub_engine_run_pending(engine);
        }
    };

    // Latency: one tap at a time, from handing the message over to the first record sent.
    std::vector<double> latencies;
    for (int i = 0; i < kWarmUp + kSamples; ++i) {
        port.firstSend = false;
        auto answer = std::make_shared<std::string>("none");
        const auto sentAt = Clock::now();
        tap(answer);
        // Waits for the answer as well as the send, so that nothing of this tap is still under way
        // when the flag is cleared for the next.
        runUntil([&] { return port.firstSend.load() && *answer != "none"; });
        // The first 200 taps only warm up caches and allocations; the 2000 after them are kept.
        if (i >= kWarmUp) {
            latencies.push_back(std::chrono::duration<double, std::micro>(port.firstSendAt - sentAt).count());
        }
    }
    // The percentiles below are read by position, which needs sorted values: of 2000, the median
    // is index 1000, p90 index 1800 and p99 index 1980.
    std::sort(latencies.begin(), latencies.end());

    // Throughput: a burst of taps in flight, until every one is answered.
    std::vector<std::shared_ptr<std::string>> answers;
    // Starts before the first message is handed over, so the time covers queueing the calls as
    // well as serving them.
    const auto burstStart = Clock::now();
    for (int i = 0; i < kBurst; ++i) {
        answers.push_back(std::make_shared<std::string>("none"));
        tap(answers.back());
    }
    runUntil([&] { return *answers.back() != "none"; });
    const double seconds = std::chrono::duration<double>(Clock::now() - burstStart).count();

    std::printf("tap, message to first send: median %.1f us, p90 %.1f us, p99 %.1f us (%d samples)\n",
                latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10],
                latencies[latencies.size() * 99 / 100], kSamples);
    // The rate is calls over seconds: 20000 calls in 0.5 s would print 40000 calls/s. The last
    // answer's text is printed to show whether it succeeded.
    std::printf("taps served: %.0f calls/s (%d calls in %.3f s, answered: %s)\n", kBurst / seconds, kBurst,
                seconds, answers.back()->c_str());

    // The controller was created from the project, so it goes first.
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
    return 0;
}
