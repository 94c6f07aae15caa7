/*
 * Runs the Win32 port against the live desktop and checks what the system made of the input.
 * Gestures go through InputSynthesizer on a worker thread while the test thread pumps the hooks;
 * afterwards the tests read the cursor or the recorded mouse and key events. Several expectations
 * are fixed pixels, sizes and key codes, so they hold only on a desktop with a matching screen
 * size and keyboard layout.
 */
#include "win32_input_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "input_hooks.h"
#include "veltrac/input_synthesizer.h"
#include "veltrac/screen_metrics.h"

namespace veltrac_plugin {
namespace {

using testkit::expectKeys;
using testkit::HookedKey;
using testkit::HookedMouse;
using testkit::InputHooks;
using testkit::pumpUntil;

// Injects from another thread, as the plugin's worker does, while this thread serves the hooks.
class Win32PortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(hooks_.installed()); }

    // Low-level hooks are called through the message loop of the thread that installed them. The
    // gesture therefore runs on a worker, and this thread pumps until done is set; sending and
    // waiting on one thread would hold up the very events the test wants to see.
    void inject(const std::function<void(InputSynthesizer&)>& gesture) {
        std::atomic<bool> done = false;
        std::thread worker([&] {
            InputSynthesizer input(port_);
            gesture(input);
            // failed_ is a plain bool: the worker writes it before the store to done, and this
            // thread reads it only after join, so the two never touch it at the same time.
            failed_ = input.tally().failed();
            done = true;
        });
        // The outcome is kept and asserted only after join. A fatal assertion before it would
        // leave the function with a joinable std::thread, whose destructor ends the process.
        const bool finished = pumpUntil([&] { return done.load(); });
        worker.join();
        ASSERT_TRUE(finished);
        EXPECT_FALSE(failed_);
    }

    POINT cursor() {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }

    Win32InputPort port_;
    InputHooks hooks_;
    bool failed_ = false;
};

// The check behind the absolute move: the normalised record alone, sent from elsewhere on the
// screen, must land on the very pixel.
TEST_F(Win32PortTest, TheAbsoluteMoveAloneLandsOnThePixel) {
    const int width = port_.systemMetric(SystemMetric::VirtualScreenWidth);
    const int height = port_.systemMetric(SystemMetric::VirtualScreenHeight);
    ASSERT_GT(width, 4);
    // Parks the cursor off the target first, so a move without effect counts as a miss. On 1920 x
    // 1080 the start is (973, 557), which lies on neither the row 541 nor the column 961 tried
    // below.
    auto landsOn = [&](int x, int y) {
        SetCursorPos(width / 2 + 13, height / 2 + 17);
        const InputRecord move =
            InputRecord::makeMouse(MouseRecord{normalisedAbsolute(x, width), normalisedAbsolute(y, height), 0,
                                               mouse_flags::kAbsoluteMove, 0, 0});
        EXPECT_EQ(port_.sendInput({&move, 1}), 1u);
        const POINT p = cursor();
        return p.x == x && p.y == y;
    };
    // Every pixel of one row and one column.
    for (int x = 0; x < width; ++x) {
        // A scaling that rounds the wrong way may miss only some pixels, so a few samples would
        // not do.
        EXPECT_TRUE(landsOn(x, 541)) << "x " << x;
    }
    for (int y = 0; y < height; ++y) {
        EXPECT_TRUE(landsOn(961, y)) << "y " << y;
    }
}

TEST_F(Win32PortTest, TheCursorIsClampedToTheVirtualScreen) {
    struct Case {
        int x, y, wantX, wantY;
    };
    const int right = port_.systemMetric(SystemMetric::VirtualScreenWidth) - 1;
    const int bottom = port_.systemMetric(SystemMetric::VirtualScreenHeight) - 1;
    // The axes are clamped one by one: (-50, 20) keeps its y and lands on x 0. The last case takes
    // both ends of the int range to the first column and the last row.
    for (const Case& c : {Case{-50, 20, 0, 20}, Case{5000, 5000, right, bottom}, Case{640, 480, 640, 480},
                          Case{INT_MIN, INT_MAX, 0, bottom}}) {
        inject([&](InputSynthesizer& input) { input.moveCursorTo(c.x, c.y); });
        EXPECT_EQ(cursor().x, c.wantX);
        EXPECT_EQ(cursor().y, c.wantY);
    }
}

TEST_F(Win32PortTest, AClickIsSeenWhereThePointerIs) {
    inject([](InputSynthesizer& input) { input.clickAt(300, 200, 10); });
    // The end of the worker does not say that the hook has recorded both events, so the test waits
    // for the events themselves.
    ASSERT_TRUE(pumpUntil([] { return testkit::mouseButtons().size() >= 2; }));
    const auto buttons = testkit::mouseButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].message, static_cast<WPARAM>(WM_LBUTTONDOWN));
    EXPECT_EQ(buttons[1].message, static_cast<WPARAM>(WM_LBUTTONUP));
    for (const HookedMouse& m : buttons) {
        EXPECT_EQ(m.point.x, 300);
        EXPECT_EQ(m.point.y, 200);
        EXPECT_TRUE(m.flags & LLMHF_INJECTED);
    }
}

TEST_F(Win32PortTest, WheelAmountsReachTheSystem) {
    inject([](InputSynthesizer& input) {
        input.scrollWheelToward(400, 300, 100, "down");
        input.scrollWheelToward(400, 300, 50, "right");
    });
    ASSERT_TRUE(pumpUntil([] { return testkit::mouseButtons().size() >= 2; }));
    const auto wheels = testkit::mouseButtons();
    EXPECT_EQ(wheels[0].message, static_cast<WPARAM>(WM_MOUSEWHEEL));
    // The wheel amount is the signed high word of mouseData, hence the cast to short. Both results
    // are 1.2 times the amount asked for: 100 down gives -120, one full notch, and 50 to the right
    // gives 60.
    EXPECT_EQ(static_cast<short>(HIWORD(wheels[0].mouseData)), -120);
    EXPECT_EQ(wheels[1].message, static_cast<WPARAM>(WM_MOUSEHWHEEL));
    EXPECT_EQ(static_cast<short>(HIWORD(wheels[1].mouseData)), 60);
}

TEST_F(Win32PortTest, AChordCarriesScanCodesAndExtendedFlags) {
    inject([](InputSynthesizer& input) {
        const std::vector<uint16_t> modifiers{0xA2, 0x5B};
        input.sendKeyChord(modifiers, 0x25, true);
    });
    // Each entry reads as key code, released, extended. The modifiers go down in the order given
    // and come up in reverse around the key. Left Ctrl (0xA2) is no extended key, while the
    // Windows key (0x5B) and the left arrow (0x25) are.
    expectKeys({{0xA2, false, false},
                {0x5B, false, true},
                {0x25, false, true},
                {0x25, true, true},
                {0x5B, true, true},
                {0xA2, true, false}},
               true);
}

TEST_F(Win32PortTest, AKeyTapIsSeenWithItsScanCode) {
    inject([](InputSynthesizer& input) { input.sendKeyTap(0x0D, false); });
    expectKeys({{0x0D, false, false}, {0x0D, true, false}}, true);
}

TEST_F(Win32PortTest, TypedTextArrivesAsTheLayoutsKeys) {
    inject([](InputSynthesizer& input) { input.typeText("Hi!"); });
    expectKeys(veltrac_plugin::testkit::kHiKeys, false);
}

TEST_F(Win32PortTest, ALineFeedIsTypedAsEnter) {
    inject([](InputSynthesizer& input) { input.typeText("\n"); });
    expectKeys({{VK_RETURN, false, false}, {VK_RETURN, true, false}}, false);
}

TEST_F(Win32PortTest, TextOutsideTheLayoutArrivesAsUnicodePackets) {
    inject([](InputSynthesizer& input) { input.typeText("\xC3\xA9"); });  // é
    expectKeys({{VK_PACKET, false, false}, {VK_PACKET, true, false}}, false);
    // The two UTF-8 bytes C3 A9 make one UTF-16 unit, 0xE9, so there is a single press and
    // release. A Unicode packet carries that unit in the scan field.
    EXPECT_EQ(testkit::keyEvents()[0].scan, 0xE9u);
}

TEST_F(Win32PortTest, ScreenMetricsAndNoBrightness) {
    const ScreenMetrics metrics = getScreenMetrics(port_);
    // Needs a 1920 x 1080 desktop at 96 dpi, where the density is 96 / 96 = 1.0, and a monitor
    // without brightness control.
    EXPECT_EQ(metrics, (ScreenMetrics{1920, 1080, 1.0, 96}));
    EXPECT_FALSE(stepMonitorBrightness(port_, 10));
}

}  // namespace
}  // namespace veltrac_plugin
