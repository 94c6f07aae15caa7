#pragma once

#include "veltrac/input_port.h"

namespace veltrac_plugin {

struct ScreenMetrics {
    int width = 0;
    int height = 0;
    double density = 1.0;  // logical dpi / 96
    int densityDpi = 96;
    bool operator==(const ScreenMetrics&) const = default;
};

// The primary display's size in pixels and the screen's logical scale.
ScreenMetrics getScreenMetrics(InputPort& port);

// Moves every physical monitor that accepts brightness commands by step (clamped to its range);
// true when at least one was set.
bool stepMonitorBrightness(InputPort& port, int step);

// One display monitor of stepMonitorBrightness; always asks the enumeration to go on.
bool brightnessMonitorProc(InputPort& port, DisplayMonitor monitor, int step, bool& result);

}  // namespace veltrac_plugin
