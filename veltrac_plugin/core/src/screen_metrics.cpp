/*
 * Reads the screen size and scale through the input port, and moves the brightness of the attached
 * monitors by a signed step. For brightness, the port enumerates the displays and hands each one
 * to a callback that adjusts its physical monitors. A single bool owned by the outer call collects
 * the outcome, so one successful change on one monitor is enough to report success.
 */
#include "veltrac/screen_metrics.h"

#include <algorithm>

namespace veltrac_plugin {

ScreenMetrics getScreenMetrics(InputPort& port) {
    ScreenMetrics m;
    m.width = port.systemMetric(SystemMetric::ScreenWidth);
    m.height = port.systemMetric(SystemMetric::ScreenHeight);
    m.densityDpi = port.logicalPixelsPerInchX();
    // 96 dpi counts as a density of 1.0, so 144 dpi gives 1.5.
    m.density = m.densityDpi / 96.0;
    return m;
}

bool stepMonitorBrightness(InputPort& port, int step) {
    bool result = false;
    port.enumDisplayMonitors(
        [&](DisplayMonitor monitor) { return brightnessMonitorProc(port, monitor, step, result); });
    return result;
}

bool brightnessMonitorProc(InputPort& port, DisplayMonitor monitor, int step, bool& result) {
    const auto count = port.numberOfPhysicalMonitors(monitor);
    // Every path returns true, failures included, so that a display without adjustable monitors
    // does not end the enumeration.
    if (!count || *count == 0) {
        return true;
    }
    const auto physical = port.physicalMonitors(monitor, *count);
    if (!physical) {
        return true;
    }
    for (PhysicalMonitorHandle handle : *physical) {
        const auto brightness = port.monitorBrightness(handle);
        if (!brightness) {
            continue;
        }
        // Signed arithmetic: a step below the minimum stops at the minimum.
        const int64_t wanted = static_cast<int64_t>(brightness->current) + step;
        // std::clamp needs low <= high, so a maximum reported below the minimum is raised to it.
        // In a range of 0 to 100, 95 plus a step of 10 becomes 100.
        const int64_t value = std::clamp<int64_t>(
            wanted, brightness->minimum, std::max<int64_t>(brightness->minimum, brightness->maximum));
        if (port.setMonitorBrightness(handle, static_cast<uint32_t>(value))) {
            result = true;
        }
    }
    port.destroyPhysicalMonitors(*physical);
    return true;
}

}  // namespace veltrac_plugin
