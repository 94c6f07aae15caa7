#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltrac/input_port.h"

namespace veltrac_plugin::testkit {

// A fake monitor of the brightness tests: nullopt brightness means it does not answer.
struct FakePhysicalMonitor {
    std::optional<MonitorBrightness> brightness;
    bool setFails = false;
    std::optional<uint32_t> setTo;
};

struct FakeDisplayMonitor {
    bool countFails = false;
    bool listFails = false;
    std::vector<FakePhysicalMonitor> physical;
    int destroyed = 0;
};

// Records every call of the plugin into a readable log instead of touching a desktop; sleeps
// are recorded, not slept. Thread-safe, so the plugin's worker can use it.
class RecordingPort : public InputPort {
public:
    RecordingPort();

    int systemMetric(SystemMetric metric) override;
    bool setCursorPos(int x, int y) override;
    unsigned sendInput(std::span<const InputRecord> records) override;
    void sleep(int milliseconds) override;
    int16_t vkKeyScan(char character) override;
    unsigned mapVirtualKey(unsigned vk) override;
    int logicalPixelsPerInchX() override;
    void enumDisplayMonitors(const std::function<bool(DisplayMonitor)>& proc) override;
    std::optional<uint32_t> numberOfPhysicalMonitors(DisplayMonitor monitor) override;
    std::optional<std::vector<PhysicalMonitorHandle>> physicalMonitors(DisplayMonitor monitor,
                                                                       uint32_t count) override;
    std::optional<MonitorBrightness> monitorBrightness(PhysicalMonitorHandle monitor) override;
    bool setMonitorBrightness(PhysicalMonitorHandle monitor, uint32_t value) override;
    void destroyPhysicalMonitors(const std::vector<PhysicalMonitorHandle>& monitors) override;

    // The log as one line: "cursor(0,0) send[abs(0,0)] send[ldown] sleep(100) send[lup]".
    std::string log() const;
    std::vector<std::vector<InputRecord>> sends() const;
    // What the desktop would be left with: the virtual keys that inserted records pressed and did not
    // release, and the milliseconds slept in all.
    std::set<uint16_t> keysDown() const;
    long long sleptMs() const;
    void clear();

    // Set up before use.
    std::map<SystemMetric, int> metrics;
    int dpi = 96;
    std::map<char, int16_t> layoutOverride;  // keys that differ from the US layout
    std::optional<unsigned> insertAtMost;    // records the system takes per call
    std::vector<FakeDisplayMonitor> displays;

private:
    void append(std::string entry);

    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    std::vector<std::vector<InputRecord>> sends_;
    std::set<uint16_t> keysDown_;
    long long sleptMs_ = 0;
};

// "abs(dx,dy)", "ldown", "wheel(-240)", "+A2/1D", "-25/4Be", "uni+00E9" ...
std::string describe(const InputRecord& record);

// The US layout's answer for a character, as the system's layout lookup gives it.
int16_t usLayoutKeyScan(char character);

}  // namespace veltrac_plugin::testkit
