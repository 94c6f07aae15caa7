#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "veltrac/input_port.h"

typedef struct _XDisplay Display;

namespace veltrac_plugin {

// The port over XTest and XRandR, so the Linux build drives a real X desktop. Virtual-key codes are
// turned into X keysyms; brightness is not available.
class X11InputPort : public InputPort {
public:
    // Opens its own connection to the display (nullptr: $DISPLAY).
    explicit X11InputPort(const char* displayName = nullptr);
    ~X11InputPort() override;

    bool connected() const { return display_ != nullptr; }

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

private:
    bool sendMouse(const MouseRecord& record);
    bool sendKey(const KeyboardRecord& record);
    bool sendUnicode(const KeyboardRecord& record);
    bool pressCodePoint(char32_t cp, bool down);
    void primarySize(int& width, int& height);
    const std::vector<unsigned>& spareKeycodes();

    Display* display_ = nullptr;
    std::mutex mutex_;
    uint16_t pendingHighSurrogate_ = 0;
    // Keycodes without keysyms, lent in turn to characters without a key, so that a client that reads
    // the mapping late still finds each character where it was typed.
    std::vector<unsigned> spare_;
    bool spareLookedUp_ = false;
    size_t nextSpare_ = 0;
    unsigned heldSpare_ = 0;
};

}  // namespace veltrac_plugin
