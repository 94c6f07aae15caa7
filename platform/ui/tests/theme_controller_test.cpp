/*
 * Tests the theme blend with a clock that the test moves by hand, so progress at a given
 * millisecond is exact and needs no waiting. The fixture's tests change `now` and call tick
 * themselves; the last test leaves both to the real clock and the frame timer.
 */
#include "platform/ui/theme_controller.h"
#include "router_test_support.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

using std::chrono::milliseconds;

class ThemeControllerTest : public ::testing::Test {
protected:
    // Declared before the controller, whose clock reads it. Starting at 1000 instead of 0 shows
    // that progress counts from the change.
    milliseconds now{1000};
    ThemeController controller{false, [this] {
                                   return now;
                               }};
};

TEST_F(ThemeControllerTest, BlendsLinearlyOverTheDuration) {
    EXPECT_EQ(controller.progress(), 0.0);
    controller.setDark(true);
    // 50 of 200 ms give 0.25; at 260 the blend is over and tick leaves progress at 1.0.
    const std::pair<int, double> steps[] = {{0, 0.0},    {50, 0.25}, {100, 0.5},
                                            {150, 0.75}, {200, 1.0}, {260, 1.0}};
    for (const auto& [elapsed, expected] : steps) {
        now = milliseconds(1000 + elapsed);
        controller.tick();
        EXPECT_DOUBLE_EQ(controller.progress(), expected) << elapsed << " ms";
    }
    EXPECT_FALSE(controller.blending());
    EXPECT_EQ(ThemeController::kBlendDuration, milliseconds(200));
}

// The way back takes the full 200 ms again from 0.5, so after 100 ms it stands at 0.5 + (0 - 0.5)
// * 0.5 = 0.25.
TEST_F(ThemeControllerTest, AChangeDuringABlendTurnsBackFromWhereItStands) {
    controller.setDark(true);
    now += milliseconds(100);
    controller.tick();
    ASSERT_DOUBLE_EQ(controller.progress(), 0.5);
    controller.setDark(false);
    now += milliseconds(100);
    controller.tick();
    EXPECT_DOUBLE_EQ(controller.progress(), 0.25);
    now += milliseconds(100);
    controller.tick();
    EXPECT_DOUBLE_EQ(controller.progress(), 0.0);
}

TEST_F(ThemeControllerTest, ReportsEveryStepAndTheEnd) {
    std::vector<double> reported;
    int finished = 0;
    QObject::connect(&controller, &ThemeController::progressChanged,
                     [&](double p) { reported.push_back(p); });
    QObject::connect(&controller, &ThemeController::finished, [&] { ++finished; });
    controller.setDark(false);  // no change: nothing
    EXPECT_TRUE(reported.empty());
    controller.setDark(true);
    now += milliseconds(200);
    controller.tick();
    // setDark ticks once itself and reports 0.0 before the clock moves.
    EXPECT_EQ(reported, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(finished, 1);
}

TEST(ThemeControllerClockTest, RunsByItselfOnTheFrameTimer) {
    ThemeController controller;
    controller.setDuration(milliseconds(20));
    controller.setDark(true);
    EXPECT_TRUE(testkit::waitUntil([&] { return !controller.blending(); }));
    EXPECT_EQ(controller.progress(), 1.0);
}

}  // namespace
}  // namespace platform::ui
