#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "veltrac/input_records.h"

namespace veltrac_plugin {

// The system metrics the plugin reads.
enum class SystemMetric {
    ScreenWidth,  // primary display
    ScreenHeight,
    VirtualScreenLeft,  // the whole virtual desktop
    VirtualScreenTop,
    VirtualScreenWidth,
    VirtualScreenHeight,
};

using DisplayMonitor = void*;
using PhysicalMonitorHandle = void*;

struct MonitorBrightness {
    uint32_t minimum = 0;
    uint32_t current = 0;
    uint32_t maximum = 0;
};

// The thin seam between the portable plugin and the desktop: one operation per system call.
// Implementations: the Win32 port, the X11 port, and the recording port of the tests.
class InputPort {
public:
    virtual ~InputPort() = default;

    virtual int systemMetric(SystemMetric metric) = 0;
    virtual bool setCursorPos(int x, int y) = 0;
    // Injects the records in one call; returns how many the system inserted.
    virtual unsigned sendInput(std::span<const InputRecord> records) = 0;
    virtual void sleep(int milliseconds) = 0;
    // Key and shift state typing the character in the current layout (0x100 Shift, 0x200 Control,
    // 0x400 Alt); -1 when the layout has no key for it.
    virtual int16_t vkKeyScan(char character) = 0;
    // Virtual-key code to scan code.
    virtual unsigned mapVirtualKey(unsigned vk) = 0;
    // Horizontal logical pixels per inch of the whole screen.
    virtual int logicalPixelsPerInchX() = 0;

    // Calls proc for each display monitor until it returns false.
    virtual void enumDisplayMonitors(const std::function<bool(DisplayMonitor)>& proc) = 0;
    virtual std::optional<uint32_t> numberOfPhysicalMonitors(DisplayMonitor monitor) = 0;
    virtual std::optional<std::vector<PhysicalMonitorHandle>> physicalMonitors(DisplayMonitor monitor,
                                                                               uint32_t count) = 0;
    virtual std::optional<MonitorBrightness> monitorBrightness(PhysicalMonitorHandle monitor) = 0;
    virtual bool setMonitorBrightness(PhysicalMonitorHandle monitor, uint32_t value) = 0;
    virtual void destroyPhysicalMonitors(const std::vector<PhysicalMonitorHandle>& monitors) = 0;
};

}  // namespace veltrac_plugin
