/*
 * Declares the InputPort whose calls go straight to the Windows desktop the process runs on. It
 * has no data members, so an object needs no set-up before its first call.
 */
#pragma once

#include "veltrac/input_port.h"

namespace veltrac_plugin {

// The port over user32, gdi32 and dxva2.
class Win32InputPort : public InputPort {
public:
    int systemMetric(SystemMetric metric) override;
    bool setCursorPos(int x, int y) override;
    // Returns how many records the system took; fewer than records.size() means the rest were not
    // injected.
    unsigned sendInput(std::span<const InputRecord> records) override;
    void sleep(int milliseconds) override;
    int16_t vkKeyScan(char character) override;
    unsigned mapVirtualKey(unsigned vk) override;
    int logicalPixelsPerInchX() override;
    void enumDisplayMonitors(const std::function<bool(DisplayMonitor)>& proc) override;
    std::optional<uint32_t> numberOfPhysicalMonitors(DisplayMonitor monitor) override;
    // The handles stay with the caller until destroyPhysicalMonitors takes them back.
    std::optional<std::vector<PhysicalMonitorHandle>> physicalMonitors(DisplayMonitor monitor,
                                                                       uint32_t count) override;
    std::optional<MonitorBrightness> monitorBrightness(PhysicalMonitorHandle monitor) override;
    bool setMonitorBrightness(PhysicalMonitorHandle monitor, uint32_t value) override;
    void destroyPhysicalMonitors(const std::vector<PhysicalMonitorHandle>& monitors) override;
};

}  // namespace veltrac_plugin
