// The window's origin (10, 10) and size 1280 x 720 in logical pixels, placed at common DPIs.
#include <gtest/gtest.h>

#include "dpi_scale.h"

namespace tandrell::win32 {
namespace {

TEST(DpiScale, MainWindowGeometryPerDpi) {
    struct Case {
        unsigned dpi;
        int origin;
        int width;
        int height;
    };
    const Case cases[] = {
        {96, 10, 1280, 720},
        {120, 12, 1600, 900},
        {144, 15, 1920, 1080},
        {168, 17, 2240, 1260},  // 1.75: 17.5 is cut toward zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleForDpi(10, c.dpi), c.origin) << c.dpi;
        EXPECT_EQ(ScaleForDpi(1280, c.dpi), c.width) << c.dpi;
        EXPECT_EQ(ScaleForDpi(720, c.dpi), c.height) << c.dpi;
    }
}

TEST(DpiScale, NegativeOriginsOnMonitorsLeftOfThePrimaryCutTowardZero) {
    EXPECT_EQ(ScaleForDpi(-10, 168), -17);
    EXPECT_EQ(ScaleForDpi(-1, 120), -1);
}

}  // namespace
}  // namespace tandrell::win32
