/*
 * Checks mouse and keyboard synthesis by comparing the text log of a recording port with the exact
 * sequence expected, waits included. A gesture test builds its own port, runs one or two gestures
 * through a synthesizer, then reads the log or the tally of requested and inserted records. The
 * coordinate conversion behind the absolute moves has a separate round-trip test. Tests that set
 * no desktop rely on the port's default display of 1920 x 1080.
 */
#include "veltrac/input_synthesizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "recording_port.h"

namespace veltrac_plugin {
namespace {

using testkit::RecordingPort;

// The log entries that start with prefix, in order.
std::vector<std::string> entries(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string word;
    // Log entries contain no spaces, so splitting on whitespace yields whole entries.
    while (in >> word) {
        // With position 0, rfind can match only at the start of the word, which makes this a
        // prefix test.
        if (word.rfind(prefix, 0) == 0) {
            out.push_back(word);
        }
    }
    return out;
}

void setVirtualDesktop(RecordingPort& port, int left, int top, int width, int height) {
    port.metrics[SystemMetric::VirtualScreenLeft] = left;
    port.metrics[SystemMetric::VirtualScreenTop] = top;
    port.metrics[SystemMetric::VirtualScreenWidth] = width;
    port.metrics[SystemMetric::VirtualScreenHeight] = height;
}

struct MoveCase {
    const char* name;
    // The virtual desktop comes first, then the requested point, which may lie outside it; log
    // shows the point after clamping.
    int left, top, width, height;
    int x, y;
    const char* log;
};

class MoveCursorTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveCursorTest, ClampsToTheVirtualDesktopAndMovesTwice) {
    const MoveCase& c = GetParam();
    RecordingPort port;
    setVirtualDesktop(port, c.left, c.top, c.width, c.height);
    // One move leaves two entries: the cursor set in pixels, then an absolute record scaled to
    // 0..65535 and measured from the desktop's left and top edges.
    InputSynthesizer(port).moveCursorTo(c.x, c.y);
    EXPECT_EQ(port.log(), c.log);
}

// Absolute values are rounded up: y = 20 of 1080 is 20 * 65536 / 1080 = 1213.6, hence 1214. In
// NegativeInside, x = -100 lies 1180 pixels from the left edge at -1280, and 1180 * 65536 / 3200 =
// 24166.4 gives 24167. The last two rows cover extents of one and zero, where the absolute value
// has to be 0.
INSTANTIATE_TEST_SUITE_P(
    Table, MoveCursorTest,
    ::testing::Values(
        MoveCase{"LeftOfTheScreen", 0, 0, 1920, 1080, -50, 20, "cursor(0,20) send[abs(0,1214)]"},
        MoveCase{"PastTheCorner", 0, 0, 1920, 1080, 5000, 5000, "cursor(1919,1079) send[abs(65502,65476)]"},
        MoveCase{"Origin", 0, 0, 1920, 1080, 0, 0, "cursor(0,0) send[abs(0,0)]"},
        // A second display left of the primary one: negative x inside the desktop is kept.
        MoveCase{"NegativeInside", -1280, 0, 3200, 1080, -100, 20, "cursor(-100,20) send[abs(24167,1214)]"},
        MoveCase{"NegativePastTheLeftEdge", -1280, 0, 3200, 1080, -5000, 20,
                 "cursor(-1280,20) send[abs(0,1214)]"},
        MoveCase{"ExtremeValues", 0, 0, 1920, 1080, INT_MIN, INT_MAX, "cursor(0,1079) send[abs(0,65476)]"},
        MoveCase{"OnePixelWide", 7, 0, 1, 1080, 100, 0, "cursor(7,0) send[abs(0,0)]"},
        MoveCase{"EmptyDesktop", 0, 0, 0, 0, 100, 100, "cursor(0,0) send[abs(0,0)]"}),
    [](const auto& info) { return std::string(info.param.name); });

// The system maps a normalised n to floor(n * extent / 65536): every pixel must come back as itself.
TEST(NormalisedAbsoluteTest, EveryPixelMapsBackToItself) {
    // 65536 is the largest extent that can pass, since a wider one has more pixels than there are
    // normalised values. The 64-bit type matters too: 65535 * 65536 overflows a signed 32-bit
    // product.
    for (int64_t extent : {2, 7, 1080, 1920, 3200, 7680, 65536}) {
        for (int64_t offset = 0; offset < extent; ++offset) {
            const int32_t n = normalisedAbsolute(offset, extent);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, 65535);
            // Rounding down would fail here: for offset 20 of 1080, 1213 maps back to 19 but 1214
            // maps back to 20.
            ASSERT_EQ(n * extent / 65536, offset) << offset << " of " << extent;
            ASSERT_EQ(pixelFromNormalised(n, extent), offset);
        }
    }
    // An extent of 1 or 0 leaves nothing to scale, so the result is 0 even for an offset outside
    // it.
    EXPECT_EQ(normalisedAbsolute(0, 1), 0);
    EXPECT_EQ(normalisedAbsolute(5, 0), 0);
}

TEST(InputSynthesizerTest, ClickAtHoldsTheLeftButton) {
    RecordingPort port;
    InputSynthesizer(port).clickAt(10, 20, 100);
    EXPECT_EQ(port.log(), "cursor(10,20) send[abs(342,1214)] send[ldown] sleep(100) send[lup]");
}

TEST(InputSynthesizerTest, ClickAtWithoutHoldDoesNotSleep) {
    RecordingPort port;
    InputSynthesizer(port).clickAt(0, 0, 0);
    // A hold of zero must leave no entry at all, not a sleep(0).
    EXPECT_EQ(port.log(), "cursor(0,0) send[abs(0,0)] send[ldown] send[lup]");
}

struct DragCase {
    int duration;
    const char* stepSleep;
};

class DragAlongTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragAlongTest, TwentyStepsBetweenPressAndRelease) {
    RecordingPort port;
    InputSynthesizer(port).dragAlong(0, 0, 20, 45, GetParam().duration);
    const std::string log = port.log();
    std::vector<std::string> cursors = entries(log, "cursor");
    // One move to the start, 20 steps and a closing move to the end, which is why the last two
    // entries are equal. ASSERT ends the test on a wrong count, because the fixed indexes below
    // depend on it.
    ASSERT_EQ(cursors.size(), 22u);
    EXPECT_EQ(cursors.front(), "cursor(0,0)");
    EXPECT_EQ(cursors[1], "cursor(1,2)");     // 45 / 20 * 1 = 2.25, truncated
    EXPECT_EQ(cursors[10], "cursor(10,22)");  // 22.5
    EXPECT_EQ(cursors[20], "cursor(20,45)");
    EXPECT_EQ(cursors[21], "cursor(20,45)");
    EXPECT_EQ(entries(log, "sleep"), std::vector<std::string>(20, GetParam().stepSleep));
    // Pressed before the first step, released after the last move.
    EXPECT_EQ(log.find("send[ldown]"), log.find("cursor(1,2)") - std::string("send[ldown] ").size());
    EXPECT_TRUE(log.ends_with("cursor(20,45) send[abs(683,2731)] send[lup]")) << log;
}

// The duration is divided over the 20 steps and raised to at least 1: 300 gives 15, while 10, 0
// and -40 would give 0 or less and become 1. Even the shortest drag therefore waits 20 times.
INSTANTIATE_TEST_SUITE_P(StepWaits, DragAlongTest,
                         ::testing::Values(DragCase{10, "sleep(1)"}, DragCase{300, "sleep(15)"},
                                           DragCase{0, "sleep(1)"}, DragCase{-40, "sleep(1)"},
                                           DragCase{10000, "sleep(500)"}));

TEST(InputSynthesizerTest, DragAndDropHoldsBeforeMoving) {
    RecordingPort port;
    InputSynthesizer(port).dragAndDropAlong(0, 0, 40, 0, 500, 100);
    const std::string log = port.log();
    EXPECT_TRUE(log.starts_with("cursor(0,0) send[abs(0,0)] send[ldown] sleep(500) cursor(2,0)")) << log;
    std::vector<std::string> sleeps = entries(log, "sleep");
    // One hold plus 20 step waits of 100 / 20 = 5. The count is asserted first because begin() + 1
    // needs at least one element.
    ASSERT_EQ(sleeps.size(), 21u);
    EXPECT_EQ(std::vector<std::string>(sleeps.begin() + 1, sleeps.end()),
              std::vector<std::string>(20, "sleep(5)"));
    EXPECT_TRUE(log.ends_with("cursor(40,0) send[abs(1366,0)] send[lup]")) << log;
}

TEST(InputSynthesizerTest, DragAndDropWithoutHoldStartsAtOnce) {
    RecordingPort port;
    InputSynthesizer(port).dragAndDropAlong(0, 0, 40, 0, 0, 100);
    // Without a hold, the first step, 40 / 20 = 2 pixels along, follows the press directly.
    EXPECT_TRUE(port.log().starts_with("cursor(0,0) send[abs(0,0)] send[ldown] cursor(2,0)")) << port.log();
}

struct WheelCase {
    int distance;
    const char* direction;
    const char* record;
};

class ScrollWheelTest : public ::testing::TestWithParam<WheelCase> {};

TEST_P(ScrollWheelTest, OneWheelRecordAtThePoint) {
    const WheelCase& c = GetParam();
    RecordingPort port;
    InputSynthesizer(port).scrollWheelToward(5, 6, c.distance, c.direction);
    EXPECT_EQ(port.log(), std::string("cursor(5,6) send[abs(171,365)] send[") + c.record + "]");
}

// The amount is the distance times 1.2 with the fraction dropped: 50 gives 60, and 1 gives 1. Down
// and left are negative, and a negative distance flips the sign, so -50 up equals 50 down. An
// unknown direction acts like down, and INT_MAX is capped at the int limit instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Amounts, ScrollWheelTest,
    ::testing::Values(WheelCase{50, "down", "wheel(-60)"}, WheelCase{1, "up", "wheel(1)"},
                      WheelCase{300, "up", "wheel(360)"}, WheelCase{300, "right", "hwheel(360)"},
                      WheelCase{50, "left", "hwheel(-60)"}, WheelCase{50, "sideways", "wheel(-60)"},
                      WheelCase{0, "down", "wheel(0)"}, WheelCase{-50, "up", "wheel(-60)"},
                      WheelCase{INT_MAX, "up", "wheel(2147483647)"}));

struct KeyCase {
    const char* name;
    std::vector<uint16_t> modifiers;
    uint16_t vk;
    bool extended;
    const char* log;
};

class KeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, RecordsAndWaits) {
    const KeyCase& c = GetParam();
    RecordingPort port;
    InputSynthesizer synthesizer(port);
    // A row without modifiers tests the tap. The two calls differ in their waits: a tap sleeps
    // only between press and release, a chord also after its last release.
    if (c.modifiers.empty()) {
        synthesizer.sendKeyTap(c.vk, c.extended);
    } else {
        synthesizer.sendKeyChord(c.modifiers, c.vk, c.extended);
    }
    EXPECT_EQ(port.log(), c.log);
}

// In the log, + is a press, - a release, and a trailing e marks the extended flag. The flag is set
// if the caller asks for it or the key itself is an extended one, as 0x25 is. In a chord the
// caller's flag covers the main key alone: 0x5B is extended in its own right, while 0x10 stays
// plain. Modifiers are released in the reverse order of their presses.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyTest,
    ::testing::Values(
        KeyCase{"TapPlain", {}, 0x41, false, "send[+41/1E] sleep(5) send[-41/1E]"},
        KeyCase{"TapExtendedByCaller", {}, 0x41, true, "send[+41/1Ee] sleep(5) send[-41/1Ee]"},
        KeyCase{"TapExtendedByTable", {}, 0x25, false, "send[+25/4Be] sleep(5) send[-25/4Be]"},
        KeyCase{"ChordWorkspaceLeft",
                {0xA2, 0x5B},
                0x25,
                true,
                "send[+A2/1D] sleep(5) send[+5B/5Be] sleep(5) send[+25/4Be] sleep(5) send[-25/4Be] sleep(5) "
                "send[-5B/5Be] sleep(5) send[-A2/1D] sleep(5)"},
        KeyCase{"ChordExtendedFlagNotOnModifiers",
                {0x10},
                0x41,
                true,
                "send[+10/2A] sleep(5) send[+41/1Ee] sleep(5) send[-41/1Ee] sleep(5) send[-10/2A] sleep(5)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputSynthesizerTest, RefusedInjectionStillSendsTheReleasesAndIsCounted) {
    RecordingPort port;
    // The port accepts no records, yet both gestures must run to the end. Giving up after a
    // refused press could leave a button or key held down when only some records are refused.
    port.insertAtMost = 0;
    InputSynthesizer synthesizer(port);
    synthesizer.clickAt(0, 0, 10);
    synthesizer.sendKeyChord(std::vector<uint16_t>{0xA2}, 0x56, false);
    EXPECT_EQ(port.log(),
              "cursor(0,0) send[abs(0,0)] send[ldown] sleep(10) send[lup] "
              "send[+A2/1D] sleep(5) send[+56/2F] sleep(5) send[-56/2F] sleep(5) send[-A2/1D] sleep(5)");
    // Three records from the click (move, press, release) and four from the chord.
    EXPECT_EQ(synthesizer.tally().requested, 7u);
    EXPECT_EQ(synthesizer.tally().inserted, 0u);
    EXPECT_TRUE(synthesizer.tally().failed());
}

TEST(InputSynthesizerTest, FullInjectionIsNoFailure) {
    RecordingPort port;
    InputSynthesizer synthesizer(port);
    synthesizer.dragAlong(0, 0, 10, 10, 100);
    // 22 moves plus the press and the release.
    EXPECT_EQ(synthesizer.tally().requested, 24u);
    EXPECT_FALSE(synthesizer.tally().failed());
}

}  // namespace
}  // namespace veltrac_plugin
