/*
 * Checks how the primary screen's size and scale are reported and how a brightness step is applied
 * across monitors. Each test fills the port's metrics or displays first, makes one call, and then
 * reads the effects back from the same port: setTo for the value given to a monitor and destroyed
 * for the release of its handles.
 */
#include "veltrac/screen_metrics.h"

#include <gtest/gtest.h>

#include "recording_port.h"

namespace veltrac_plugin {
namespace {

using testkit::FakeDisplayMonitor;
using testkit::FakePhysicalMonitor;
using testkit::RecordingPort;

TEST(ScreenMetricsTest, PrimarySizeAndLogicalScale) {
    struct Case {
        int width, height, dpi;
        double density;
    };
    // The density is the DPI over 96, so 120 gives 1.25.
    for (const Case& c : {Case{1920, 1080, 96, 1.0}, Case{2560, 1440, 144, 1.5}, Case{800, 600, 120, 1.25}}) {
        RecordingPort port;
        port.metrics[SystemMetric::ScreenWidth] = c.width;
        port.metrics[SystemMetric::ScreenHeight] = c.height;
        port.metrics[SystemMetric::VirtualScreenWidth] = c.width * 2;  // not what is reported
        port.dpi = c.dpi;
        EXPECT_EQ(getScreenMetrics(port), (ScreenMetrics{c.width, c.height, c.density, c.dpi}));
    }
}

// A monitor that answers with this range. setTo starts empty, so a value in it later proves that
// the monitor was set.
FakePhysicalMonitor at(uint32_t min, uint32_t current, uint32_t max) {
    return FakePhysicalMonitor{MonitorBrightness{min, current, max}, false, std::nullopt};
}

// A monitor without a brightness reading.
FakePhysicalMonitor silent() {
    return FakePhysicalMonitor{};
}

TEST(StepMonitorBrightnessTest, ClampsEachMonitorToItsRange) {
    struct Case {
        const char* name;
        FakePhysicalMonitor monitor;
        int step;
        std::optional<uint32_t> setTo;
    };
    // The step is added in the monitor's own units and then clamped: 25 - 10 = 15 lies below the
    // minimum of 20, so 20 is set. 5 - 10 must end at 0 and not wrap around as an unsigned number.
    // A monitor already at its maximum is set again and counts as a success.
    const std::vector<Case> table{
        {"UpToTheMaximum", at(0, 95, 100), 10, 100u},
        {"DownToTheMinimum", at(0, 5, 100), -10, 0u},
        {"Plain", at(0, 50, 100), 10, 60u},
        {"OwnUnits", at(20, 25, 80), -10, 20u},
        {"AlreadyAtMaximum", at(0, 100, 100), 10, 100u},
    };
    for (const Case& c : table) {
        RecordingPort port;
        port.displays = {FakeDisplayMonitor{false, false, {c.monitor}, 0}};
        EXPECT_TRUE(stepMonitorBrightness(port, c.step)) << c.name;
        EXPECT_EQ(port.displays[0].physical[0].setTo, c.setTo) << c.name;
        EXPECT_EQ(port.displays[0].destroyed, 1) << c.name;
    }
}

TEST(StepMonitorBrightnessTest, MonitorsThatDoNotAnswerAreSkipped) {
    RecordingPort port;
    port.displays = {
        FakeDisplayMonitor{false, false, {at(0, 40, 100), silent()}, 0},  // two on one display
        FakeDisplayMonitor{true, false, {at(0, 40, 100)}, 0},             // count query fails
        FakeDisplayMonitor{false, true, {at(0, 40, 100)}, 0},             // list query fails
        FakeDisplayMonitor{false, false, {at(0, 70, 100)}, 0},
    };
    // One monitor that could be set is enough for true, even with failures before it.
    EXPECT_TRUE(stepMonitorBrightness(port, 10));
    EXPECT_EQ(port.displays[0].physical[0].setTo, 50u);
    EXPECT_EQ(port.displays[0].physical[1].setTo, std::nullopt);
    EXPECT_EQ(port.displays[1].physical[0].setTo, std::nullopt);
    EXPECT_EQ(port.displays[2].physical[0].setTo, std::nullopt);
    EXPECT_EQ(port.displays[3].physical[0].setTo, 80u);
    // Released once for every display whose monitors were handed out.
    EXPECT_EQ(port.displays[0].destroyed, 1);
    // No handles were given out for this display, so there is nothing to release.
    EXPECT_EQ(port.displays[1].destroyed, 0);
    EXPECT_EQ(port.displays[2].destroyed, 0);
    EXPECT_EQ(port.displays[3].destroyed, 1);
}

TEST(StepMonitorBrightnessTest, FalseWhenNothingCouldBeSet) {
    auto refusing = at(0, 50, 100);
    refusing.setFails = true;
    // Four ways to fail: no display, a display without physical monitors, monitors that give no
    // reading, and one that reads well but refuses the new value.
    const std::vector<std::vector<FakeDisplayMonitor>> configurations{
        {},
        {FakeDisplayMonitor{false, false, {}, 0}},
        {FakeDisplayMonitor{false, false, {silent(), silent()}, 0}},
        {FakeDisplayMonitor{false, false, {refusing}, 0}},
    };
    for (const auto& displays : configurations) {
        RecordingPort port;
        port.displays = displays;
        EXPECT_FALSE(stepMonitorBrightness(port, -10));
    }
}

}  // namespace
}  // namespace veltrac_plugin
