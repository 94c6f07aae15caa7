/*
 * Sends method calls by name through dispatch to a RecordingPort and compares two things: the log
 * of what the port was asked to do, and the answer given to the caller. The helpers at the top
 * build the expected log from points, key records and waits, in the port's own notation, so a row
 * states only the numbers that matter. The later tests push the same path to its limits: long
 * waits, long lists, numbers out of range and a port that refuses events. Table rows run on a new
 * port each, so no log, held key or setting leaks from one row to the next.
 */
#include "veltrac/method_dispatcher.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "dispatch_support.h"
#include "veltrac/limits.h"

namespace veltrac_plugin {
namespace {

using namespace veltrac_plugin::testkit;

// Expected log of one left click: move, press, hold, release. A hold of 0 expects no sleep entry
// at all, not "sleep(0)".
std::string clickLog(int x, int y, int hold) {
    return moveLog(x, y) + " send[ldown]" + (hold > 0 ? " sleep(" + std::to_string(hold) + ")" : "") +
           " send[lup]";
}

// Expected log of a pointer path cut into equal steps. The start point is left out and the last
// step lands on the end. Each entry brings its own leading space, so the result can be appended
// straight to another log. From (0,0) to (100,50) in 20 steps the first points are (5,2) and
// (10,5), as 2.5 is truncated.
std::string stepsLog(int sx, int sy, int ex, int ey, int steps, int stepWait) {
    std::string log;
    for (int i = 1; i <= steps; ++i) {
        // The difference is taken in double because a row further down runs from INT_MIN to
        // INT_MAX, which would overflow an int.
        log += " " + moveLog(static_cast<int>(std::trunc(sx + (double(ex) - sx) / steps * i)),
                             static_cast<int>(std::trunc(sy + (double(ey) - sy) / steps * i)));
        if (stepWait > 0) {
            log += " sleep(" + std::to_string(stepWait) + ")";
        }
    }
    return log;
}

// Expected log of a left-button drag: 20 steps, then one more move to the exact end before the
// release, so the end point appears twice. The wait is per step: 15 ms makes 300 ms for the whole
// path.
std::string dragLog(int sx, int sy, int ex, int ey, int stepWait) {
    return moveLog(sx, sy) + " send[ldown]" + stepsLog(sx, sy, ex, ey, 20, stepWait) + " " + moveLog(ex, ey) +
           " send[lup]";
}

// Expected log of key records sent one per call, with 5 ms between them. With eachWaits the last
// record is followed by a wait as well, which is how chords behave; a plain tap waits only between
// press and release.
std::string keys(const std::vector<std::string>& records, bool eachWaits) {
    std::string log;
    for (size_t i = 0; i < records.size(); ++i) {
        log += (i ? " " : "") + ("send[" + records[i] + "]");
        // Without eachWaits the last record gets no wait, so two records give one sleep.
        if (eachWaits || i + 1 < records.size()) {
            log += " sleep(5)";
        }
    }
    return log;
}

// A tap of "09/0F" becomes "send[+09/0F] sleep(5) send[-09/0F]".
std::string tapLog(const std::string& key) {
    return keys({"+" + key, "-" + key}, false);
}

// In a record, + is down and - is up, followed by the virtual key in hex, the scan code after the
// slash if there is one, and e for an extended key. The key pressed first is released last, so 5B
// is held around the whole tap of 09.
const std::string kWinTab = keys({"+5B/5Be", "+09/0F", "-09/0F", "-5B/5Be"}, true);
// Three keys go down in order and come up in reverse. The left and right versions differ only in
// the arrow key in the middle.
const std::string kWorkspaceLeft =
    keys({"+A2/1D", "+5B/5Be", "+25/4Be", "-25/4Be", "-5B/5Be", "-A2/1D"}, true);
const std::string kWorkspaceRight =
    keys({"+A2/1D", "+5B/5Be", "+27/4De", "-27/4De", "-5B/5Be", "-A2/1D"}, true);
const std::string kUnavailable =
    "error UNAVAILABLE: Brightness control is unavailable for the current monitor configuration.";

// One row of the method table. The log is compared as a whole, so an empty one demands that the
// call sent nothing, moved nothing and did not sleep. Reading screen metrics leaves no entry,
// which is why getScreenSize expects an empty log.
struct MethodCase {
    std::string method;
    ue::EncodableValue arguments;
    std::string log;
    std::string answer;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MethodCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const MethodCase& c, std::ostream* out) {
    *out << c.method << " " << describe(c.arguments);
}

class MethodTableTest : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MethodTableTest, InputAndAnswer) {
    const MethodCase& c = GetParam();
    // A new port starts as a 1920 by 1080 screen, and the expected positions of the swipes and
    // scrolls below depend on that.
    RecordingPort port;
    const Outcome outcome = dispatch(port, c.method, c.arguments);
    EXPECT_EQ(outcome.log, c.log);
    EXPECT_EQ(outcome.answer, c.answer);
}

// Default swipes run between the quarter points of the screen: swipeUp goes from 810 to 270, three
// quarters to one quarter of 1080. Scrolls turn the same distance into wheel units at 1.2 per
// pixel: 540 gives 648, 960 gives 1152 and a distance of 50 gives 60. A drag's duration is shared
// among its 20 steps with at least 1 ms each, so 40 gives 2 and 10 gives 1. A threeFingerSwipe
// with an unknown or absent direction still answers true but sends nothing.
INSTANTIATE_TEST_SUITE_P(
    EveryMethod, MethodTableTest,
    ::testing::Values(
        // Queries, permissions and touch-only methods.
        MethodCase{"isServiceRunning", {}, "", "true"}, MethodCase{"isPermissionGranted", {}, "", "true"},
        MethodCase{"openAccessibilitySettings", {}, "", "true"},
        MethodCase{"getScreenSize",
                   {},
                   "",
                   "{density: 1.0, densityDpi: 96, height: 1080, scaledDensity: 1.0, width: 1920}"},
        MethodCase{"pinch", args({{"x", 1.0}}), "", "true"}, MethodCase{"zoom", {}, "", "true"},
        MethodCase{"twoFingerSwipe", {}, "", "true"}, MethodCase{"twoFingerTap", {}, "", "true"},
        MethodCase{"fourFingerSwipe", {}, "", "true"},
        MethodCase{"threeFingerSwipe", args({{"direction", "up"}}), kWinTab, "true"},
        MethodCase{"threeFingerSwipe", args({{"direction", "down"}}), kWinTab, "true"},
        MethodCase{"threeFingerSwipe", args({{"direction", "left"}}), kWorkspaceLeft, "true"},
        MethodCase{"threeFingerSwipe", args({{"direction", "right"}}), kWorkspaceRight, "true"},
        MethodCase{"threeFingerSwipe", args({{"direction", "Up"}}), "", "true"},
        MethodCase{"threeFingerSwipe", {}, "", "true"}, MethodCase{"getRootInActiveWindow", {}, "", "null"},
        MethodCase{"clickNodeById", {}, "", "true"}, MethodCase{"clickNodeByText", {}, "", "true"},
        MethodCase{"findNodesByText", {}, "", "[]"}, MethodCase{"findNodesById", {}, "", "[]"},
        // Pointer gestures.
        MethodCase{"tap", {}, clickLog(0, 0, 100), "true"},
        MethodCase{"tap", args({{"x", 100.7}, {"y", 200.2}, {"duration", 30}}), clickLog(100, 200, 30),
                   "true"},
        MethodCase{"doubleTap", args({{"delay", 0}}), clickLog(0, 0, 50) + " sleep(1) " + clickLog(0, 0, 50),
                   "true"},
        MethodCase{"doubleTap", args({{"x", 3}, {"y", 4}}),
                   clickLog(3, 4, 50) + " sleep(100) " + clickLog(3, 4, 50), "true"},
        MethodCase{"longPress", {}, clickLog(0, 0, 800), "true"},
        MethodCase{"rightClick", args({{"x", 5.0}, {"y", 6.0}}),
                   moveLog(5, 6) + " send[rdown] sleep(50) send[rup]", "true"},
        MethodCase{"middleClick", args({{"x", 5.0}, {"y", 6.0}, {"duration", 0}}),
                   moveLog(5, 6) + " send[mdown] send[mup]", "true"},
        MethodCase{"mouseWheel", args({{"ticksY", 2}}), moveLog(0, 0) + " send[wheel(-240)]", "true"},
        MethodCase{"swipe", args({{"endX", 100.0}, {"endY", 50.0}}), dragLog(0, 0, 100, 50, 15), "true"},
        MethodCase{"drag", args({{"startX", 10.0}, {"endX", 100.0}, {"duration", 10}}),
                   dragLog(10, 0, 100, 0, 1), "true"},
        MethodCase{"scroll", args({{"startX", 100}, {"startY", 500}, {"endX", 100}, {"endY", 200}}),
                   moveLog(100, 500) + " send[wheel(360)]", "true"},
        MethodCase{"swipeUp", {}, dragLog(960, 810, 960, 270, 15), "true"},
        MethodCase{"swipeDown", {}, dragLog(960, 270, 960, 810, 15), "true"},
        MethodCase{"swipeLeft", {}, dragLog(1440, 540, 480, 540, 15), "true"},
        MethodCase{"swipeRight", {}, dragLog(480, 540, 1440, 540, 15), "true"},
        MethodCase{"swipeUp", args({{"startY", 600.0}, {"distance", 100.0}, {"duration", 40}}),
                   dragLog(960, 600, 960, 500, 2), "true"},
        MethodCase{"scrollUp", {}, moveLog(960, 810) + " send[wheel(648)]", "true"},
        MethodCase{"scrollDown", {}, moveLog(960, 270) + " send[wheel(-648)]", "true"},
        MethodCase{"scrollLeft", {}, moveLog(1440, 540) + " send[hwheel(-1152)]", "true"},
        MethodCase{"scrollRight", {}, moveLog(480, 540) + " send[hwheel(1152)]", "true"},
        MethodCase{"scrollDown", args({{"startY", 100.0}, {"distance", 50.0}}),
                   moveLog(960, 100) + " send[wheel(-60)]", "true"},
        MethodCase{"fling", args({{"endX", 120.0}, {"endY", 24.0}}),
                   moveLog(0, 0) + stepsLog(0, 0, 120, 24, 12, 8) + " " + moveLog(120, 24), "true"},
        MethodCase{"dragAndDrop", args({{"endX", 40.0}, {"holdDuration", 0}, {"dragDuration", 20}}),
                   moveLog(0, 0) + " send[ldown]" + stepsLog(0, 0, 40, 0, 20, 1) + " " + moveLog(40, 0) +
                       " send[lup]",
                   "true"},
        MethodCase{"dragAndDrop",
                   {},
                   moveLog(0, 0) + " send[ldown] sleep(500)" + stepsLog(0, 0, 0, 0, 20, 25) + " " +
                       moveLog(0, 0) + " send[lup]",
                   "true"},
        // Keys and text.
        MethodCase{"pressBack", {}, tapLog("A6"), "true"},
        MethodCase{"pressHome", {}, tapLog("5B/5Be"), "true"},
        MethodCase{"pressRecents", {}, kWinTab, "true"}, MethodCase{"showWorkspaces", {}, kWinTab, "true"},
        MethodCase{"switchWorkspaceLeft", {}, kWorkspaceLeft, "true"},
        MethodCase{"switchWorkspaceRight", {}, kWorkspaceRight, "true"},
        MethodCase{"pressNotifications", {}, keys({"+5B/5Be", "+4E/31", "-4E/31", "-5B/5Be"}, true), "true"},
        MethodCase{"pressQuickSettings", {}, keys({"+5B/5Be", "+41/1E", "-41/1E", "-5B/5Be"}, true), "true"},
        MethodCase{"pressPowerDialog",
                   {},
                   "",
                   "error UNSUPPORTED_ACTION: pressPowerDialog is not safely supported on Windows desktop."},
        MethodCase{"pressEnter", {}, tapLog("0D/1C"), "true"},
        MethodCase{"pressTab", {}, tapLog("09/0F"), "true"},
        MethodCase{"pressEscape", {}, tapLog("1B/01"), "true"},
        MethodCase{"pressDelete", {}, tapLog("08/0E"), "true"},
        MethodCase{"pressBackspace", {}, tapLog("08/0E"), "true"},
        MethodCase{"pressForwardDelete", {}, tapLog("2E/53e"), "true"},
        MethodCase{"pressArrowUp", {}, tapLog("26/48e"), "true"},
        MethodCase{"pressArrowDown", {}, tapLog("28/50e"), "true"},
        MethodCase{"pressArrowLeft", {}, tapLog("25/4Be"), "true"},
        MethodCase{"pressArrowRight", {}, tapLog("27/4De"), "true"},
        MethodCase{"pressSpace", {}, tapLog("20/39"), "true"},
        MethodCase{"pressKey", args({{"key", "tab"}}), tapLog("09/0F"), "true"},
        MethodCase{"pressVolumeUp", {}, tapLog("AFe"), "true"},
        MethodCase{"pressVolumeDown", {}, tapLog("AEe"), "true"},
        MethodCase{"pressBrightnessUp", {}, "", kUnavailable},
        MethodCase{"pressBrightnessDown", {}, "", kUnavailable},
        MethodCase{"inputText", args({{"text", "Hi!"}}), "send[+10 +48 -48 -10 +49 -49 +10 +31 -31 -10]",
                   "true"},
        MethodCase{"inputText", {}, "", "true"},
        MethodCase{"pasteText", {}, keys({"+A2/1D", "+56/2F", "-56/2F", "-A2/1D"}, true), "true"},
        MethodCase{"clearText",
                   {},
                   keys({"+A2/1D", "+41/1E", "-41/1E", "-A2/1D"}, true) + " " + tapLog("08/0E"),
                   "true"},
        // Names are compared exactly.
        MethodCase{"Tap", {}, "", "notImplemented"}, MethodCase{"ISSERVICERUNNING", {}, "", "notImplemented"},
        MethodCase{"getscreensize", {}, "", "notImplemented"}, MethodCase{"tap ", {}, "", "notImplemented"},
        MethodCase{"", {}, "", "notImplemented"}, MethodCase{"unknownMethod", {}, "", "notImplemented"}));

// The records text is either empty or starts with a space, so it can follow the move entry
// directly.
struct WheelCase {
    ue::EncodableValue arguments;
    std::string records;
};

TEST(MouseWheelTest, NotchesWinOverPixelDeltas) {
    // A notch is 120 units and a pixel 1.2, and the vertical sign is turned while the horizontal
    // one is kept: ticksY 2 gives -240, ticksX 3 gives 360. A delta of -0.5 becomes 0.6 and rounds
    // to 1. When an axis has notches its pixel delta is ignored, so 500.0 adds nothing to ticksY
    // 1. INT_MAX notches would pass the 32-bit range, so the product stops at its lower end. The
    // unit "line" does not change the scale.
    const std::vector<WheelCase> table{
        {args({{"ticksY", 2}}), " send[wheel(-240)]"},
        {args({{"deltaY", 100.0}}), " send[wheel(-120)]"},
        {args({{"deltaY", 0.3}}), ""},  // rounds to 0: no event
        {args({{"deltaY", -0.5}}), " send[wheel(1)]"},
        {args({{"deltaY", 1.25}}), " send[wheel(-2)]"},  // -1.5 rounds away from zero
        {args({{"ticksX", -1}}), " send[hwheel(-120)]"},
        {args({{"deltaX", 2.5}}), " send[hwheel(3)]"},
        {args({{"ticksY", 1}, {"deltaY", 500.0}}), " send[wheel(-120)]"},
        {args({{"ticksY", -1}, {"ticksX", 3}}), " send[wheel(120)] send[hwheel(360)]"},
        {args({{"deltaY", 10.0}, {"unit", "line"}}), " send[wheel(-12)]"},
        {args({{"ticksY", INT_MAX}}), " send[wheel(-2147483648)]"},
        {args({}), ""},
    };
    for (const WheelCase& c : table) {
        RecordingPort port;
        const Outcome outcome = dispatch(port, "mouseWheel", c.arguments);
        // The pointer is moved even when the wheel amount rounds to 0 and no wheel event follows.
        EXPECT_EQ(outcome.log, moveLog(0, 0) + c.records) << describe(c.arguments);
        EXPECT_EQ(outcome.answer, "true");
    }
}

TEST(ScrollTest, TheWheelTurnsTheWayThePointerWouldMove) {
    struct Case {
        int sx, sy, ex, ey;
        std::string record;
    };
    // The longer axis picks the wheel and the shorter one is dropped: from (100,100) to (400,120)
    // the 300 pixels across give hwheel(360) and the 20 down are lost. Moving up gives a positive
    // vertical amount. A scroll that goes nowhere still sends wheel(0), whereas mouseWheel sends
    // no event for 0.
    const std::vector<Case> table{
        {100, 500, 100, 200, "wheel(360)"},   {100, 100, 400, 120, "hwheel(360)"},
        {400, 100, 100, 120, "hwheel(-360)"}, {100, 200, 100, 500, "wheel(-360)"},
        {100, 100, 100, 100, "wheel(0)"},     {0, 0, 50, 50, "wheel(-60)"},  // a tie goes vertical
    };
    for (const Case& c : table) {
        RecordingPort port;
        const Outcome outcome = dispatch(
            port, "scroll", args({{"startX", c.sx}, {"startY", c.sy}, {"endX", c.ex}, {"endY", c.ey}}));
        // Only the start point is visited; the end point serves to work out the amount.
        EXPECT_EQ(outcome.log, moveLog(c.sx, c.sy) + " send[" + c.record + "]");
    }
}

TEST(PressKeyTest, ModifiersInOrderAndRepeats) {
    struct Case {
        ue::EncodableValue arguments;
        std::string log;
    };
    // Shared by the first two rows, which name the same chord in different spellings.
    const std::string ctrlA = keys({"+A2/1D", "+41/1E", "-41/1E", "-A2/1D"}, true);
    // Names of keys and modifiers ignore case, and an upper-case "A" adds no Shift. Unknown names
    // such as "hyper" and items that are not text are skipped without failing the call. With cmd,
    // win and meta all naming 5B, the six modifiers of the fourth row come down to two keys. A
    // repeat below 1 counts as 1. When there are several rounds, 10 ms follow each of them, the
    // last included, while a single tap has no such wait.
    const std::vector<Case> table{
        {args({{"key", "A"}, {"modifiers", ue::EncodableList{"Ctrl"}}}), ctrlA},
        {args({{"key", "a"}, {"modifiers", ue::EncodableList{"cOnTrOl", "hyper", 7}}}), ctrlA},
        // Each key once, in the order first named, whatever spelling named it.
        {args({{"key", "left"}, {"modifiers", ue::EncodableList{"shift", "alt", "SHIFT", "shift"}}}),
         keys({"+10/2A", "+12/38", "+25/4Be", "-25/4Be", "-12/38", "-10/2A"}, true)},
        {args({{"key", "a"},
               {"modifiers", ue::EncodableList{"ctrl", "control", "Ctrl", "cmd", "win", "meta"}}}),
         keys({"+A2/1D", "+5B/5Be", "+41/1E", "-41/1E", "-5B/5Be", "-A2/1D"}, true)},
        {args({{"key", "f1"}, {"modifiers", ue::EncodableList{"win"}}}),
         keys({"+5B/5Be", "+70/3B", "-70/3B", "-5B/5Be"}, true)},
        {args({{"key", "a"}, {"modifiers", "ctrl"}}), tapLog("41/1E")},  // not a list: no modifiers
        {args({{"key", "a"}, {"repeat", 3}}),
         tapLog("41/1E") + " sleep(10) " + tapLog("41/1E") + " sleep(10) " + tapLog("41/1E") + " sleep(10)"},
        {args({{"key", "a"}, {"repeat", 0}}), tapLog("41/1E")},
        {args({{"key", "a"}, {"repeat", -5}}), tapLog("41/1E")},
        {args({{"key", "Del"}}), tapLog("08/0E")},
    };
    for (const Case& c : table) {
        RecordingPort port;
        const Outcome outcome = dispatch(port, "pressKey", c.arguments);
        EXPECT_EQ(outcome.log, c.log) << describe(c.arguments);
        EXPECT_EQ(outcome.answer, "true");
    }
}

TEST(PressKeyTest, UnknownKeyIsNamedAsSentAndSendsNothing) {
    // The list holds C strings and the loop variable turns each into a std::string, which the
    // concatenation below needs. The last one is a two-byte UTF-8 character, which must come back
    // unchanged in the message.
    for (const std::string key : {"NoSuchKey", "F13", "", "\xC3\xA9"}) {
        RecordingPort port;
        const Outcome outcome =
            dispatch(port, "pressKey", args({{"key", key}, {"modifiers", ue::EncodableList{"ctrl"}}}));
        // The key has to be looked up before any modifier goes down; otherwise ctrl would be
        // pressed here for a key that does not exist.
        EXPECT_EQ(outcome.log, "");
        EXPECT_EQ(outcome.answer, "error UNSUPPORTED: Unsupported key: " + key);
    }
}

TEST(PressKeyTest, RepeatsAreBounded) {
    RecordingPort port;
    dispatch(port, "pressKey", args({{"key", "a"}, {"repeat", 1000000}}));
    EXPECT_EQ(port.sends().size(), 200u);  // 100 taps of two records
}

// Builds a list of exactly count items by going through the names over and over. The names must
// not be empty when count is above 0, or the loop would never end.
ue::EncodableList repeatedNames(std::initializer_list<const char*> names, size_t count) {
    ue::EncodableList list;
    while (list.size() < count) {
        for (const char* name : names) {
            list.emplace_back(name);
        }
    }
    // The last pass may overshoot: three names and a count of 4 give 6 items, which are cut to 4.
    list.resize(count);
    return list;
}

// A remote party once held Control down for hours with one modifier named thousands of times.
TEST(PressKeyTest, LongModifierListsHoldNoKeyAndEndWithinTheBound) {
    struct Case {
        const char* name;
        ue::EncodableList modifiers;
        size_t records;  // per round: each modifier down and up, the key down and up
        long long sleptMs;
    };
    // Duplicates must not add records or waits. One distinct modifier means 4 records of 5 ms plus
    // 10 ms after the round, so 100 rounds take 3000 ms however often ctrl is named. The eight
    // names of the third row are four keys, so a round has 10 records and 60 ms, 6000 ms in all.
    // With no modifier left the round is a plain tap, which waits once, so it takes 15 ms.
    const std::vector<Case> table{
        {"ctrl named 40 times", repeatedNames({"ctrl"}, 40), 100 * 4, 100 * (4 * 5 + 10)},
        // As many as a 64 KiB command can carry.
        {"ctrl named 9344 times", repeatedNames({"ctrl"}, 9344), 100 * 4, 100 * (4 * 5 + 10)},
        {"every modifier name, 9600 items",
         repeatedNames({"ctrl", "Control", "shift", "ALT", "meta", "win", "command", "cmd"}, 9600), 100 * 10,
         100 * (10 * 5 + 10)},
        {"names that are no modifier", repeatedNames({"hyper", "ctrl+alt", ""}, 9000), 100 * 2,
         100 * (5 + 10)},
    };
    for (const Case& c : table) {
        RecordingPort port;
        const Outcome outcome =
            dispatch(port, "pressKey", args({{"key", "a"}, {"repeat", 100}, {"modifiers", c.modifiers}}));
        EXPECT_EQ(outcome.answer, "true") << c.name;
        // Counting send calls counts records here, because a key press puts one record in each
        // call.
        EXPECT_EQ(port.sends().size(), c.records) << c.name;
        EXPECT_EQ(port.sleptMs(), c.sleptMs) << c.name;
        EXPECT_LE(port.sleptMs(), kMaxWaitMs) << c.name;
        // The set is filled from the records the port accepted, so an empty one means that each
        // key that went down also came up.
        EXPECT_TRUE(port.keysDown().empty()) << c.name;
    }
}

// However long each wait asks to be, one call waits 10 s at most in all, and lets go of what it pressed.
TEST(BoundsTest, EveryCallWaitsTenSecondsAtMostInAll) {
    // The waits are set as high as an int allows, to show that the limit covers the sum of hold,
    // delay and steps and not just each wait by itself.
    const std::vector<std::pair<std::string, ue::EncodableValue>> table{
        {"doubleTap", args({{"delay", INT_MAX}})},
        {"dragAndDrop", args({{"holdDuration", INT_MAX}, {"dragDuration", INT_MAX}})},
        {"fling", args({{"duration", INT_MAX}})},
        {"swipe", args({{"duration", INT_MAX}})},
        {"longPress", args({{"duration", INT_MAX}})},
        {"pressKey", args({{"key", "a"},
                           {"repeat", INT_MAX},
                           {"modifiers", repeatedNames({"ctrl", "shift", "alt", "win"}, 4)}})},
    };
    for (const auto& [method, arguments] : table) {
        RecordingPort port;
        EXPECT_EQ(dispatch(port, method, arguments).answer, "true") << method;
        EXPECT_LE(port.sleptMs(), kMaxWaitMs) << method;
        EXPECT_TRUE(port.keysDown().empty()) << method;
        const std::string log = port.log();
        // Either both a press and a release of the left button are in the log or neither is. The
        // second case is for fling and pressKey, which do not use the button.
        EXPECT_EQ(log.find("ldown") == std::string::npos, log.find("lup") == std::string::npos) << method;
    }
}

TEST(BrightnessTest, AnswersTrueWhenAMonitorChanged) {
    RecordingPort port;
    // The second display's monitor gives no brightness reading. It is passed over, and the first
    // one is enough for the answer true.
    port.displays = {
        FakeDisplayMonitor{false, false, {FakePhysicalMonitor{MonitorBrightness{0, 95, 100}}}, 0},
        FakeDisplayMonitor{false, false, {FakePhysicalMonitor{}}, 0}};
    EXPECT_EQ(dispatch(port, "pressBrightnessUp").answer, "true");
    // 95 plus a step of 10 would be 105, so it stops at the maximum of 100.
    EXPECT_EQ(port.displays[0].physical[0].setTo, 100u);
    EXPECT_EQ(dispatch(port, "pressBrightnessDown").answer, "true");
    // This is 95 - 10 and not 100 - 10: the port notes the value set in setTo but goes on
    // reporting the old brightness.
    EXPECT_EQ(port.displays[0].physical[0].setTo, 85u);
}

TEST(ScreenSizeTest, ReportsTheScale) {
    RecordingPort port;
    port.metrics[SystemMetric::ScreenWidth] = 2560;
    port.metrics[SystemMetric::ScreenHeight] = 1440;
    port.dpi = 144;
    // The density is the DPI over 96, here 144 / 96 = 1.5.
    EXPECT_EQ(dispatch(port, "getScreenSize").answer,
              "{density: 1.5, densityDpi: 144, height: 1440, scaledDensity: 1.5, width: 2560}");
}

TEST(BoundsTest, HoldsDurationsDelaysAndTextAreClamped) {
    struct Case {
        std::string method;
        ue::EncodableValue arguments;
        std::string log;
    };
    // Waits are taken from one budget of 10,000 ms in the order they occur. For swipe that is
    // 10,000 / 20 = 500 per step, and for fling 10,000 / 12 = 833 after truncation. In the last
    // row the hold uses 9000, so the first two steps take 500 each and the other 18 get nothing,
    // though the moves still go out. A duration is cut to its low 32 bits before it is clamped, so
    // 2^40 + 7 holds for 7 ms.
    const std::vector<Case> table{
        {"tap", args({{"duration", 3'600'000}}), clickLog(0, 0, 10'000)},
        {"longPress", args({{"duration", int64_t{1} << 40}}), clickLog(0, 0, 0)},  // low 32 bits: 0
        {"longPress", args({{"duration", (int64_t{1} << 40) + 7}}), clickLog(0, 0, 7)},
        // The whole call waits 10 s at most: the second click gets no hold.
        {"doubleTap", args({{"delay", INT_MAX}}), clickLog(0, 0, 50) + " sleep(9950) " + clickLog(0, 0, 0)},
        {"rightClick", args({{"duration", 99999}}), moveLog(0, 0) + " send[rdown] sleep(10000) send[rup]"},
        {"swipe", args({{"duration", INT_MAX}}), dragLog(0, 0, 0, 0, 500)},
        {"fling", args({{"duration", 1'000'000}}),
         moveLog(0, 0) + stepsLog(0, 0, 0, 0, 12, 833) + " " + moveLog(0, 0)},
        {"dragAndDrop", args({{"holdDuration", 50'000}, {"dragDuration", 50'000}}),
         moveLog(0, 0) + " send[ldown] sleep(10000)" + stepsLog(0, 0, 0, 0, 20, 0) + " " + moveLog(0, 0) +
             " send[lup]"},
        {"dragAndDrop", args({{"holdDuration", 9'000}, {"dragDuration", 100'000}}),
         moveLog(0, 0) + " send[ldown] sleep(9000) " + moveLog(0, 0) + " sleep(500) " + moveLog(0, 0) +
             " sleep(500)" + stepsLog(0, 0, 0, 0, 18, 0) + " " + moveLog(0, 0) + " send[lup]"},
    };
    for (const Case& c : table) {
        RecordingPort port;
        EXPECT_EQ(dispatch(port, c.method, c.arguments).log, c.log)
            << c.method << " " << describe(c.arguments);
    }
}

TEST(BoundsTest, TypedTextIsCutAt16KiB) {
    RecordingPort port;
    std::string text(20'000, 'a');
    // The character fills bytes 16,383 and 16,384 counted from 0, so a cut after 16,384 bytes
    // would split it.
    text.replace(16'383, 2, "\xC3\xA9");  // a two-byte character across the limit is left out whole
    dispatch(port, "inputText", args({{"text", text}}));
    // The text goes out in a single send, unlike the one-record sends of a key press.
    ASSERT_EQ(port.sends().size(), 1u);
    // Each remaining 'a' takes two records, down and up, with no Shift around them.
    EXPECT_EQ(port.sends()[0].size(), 16'383u * 2);
}

// NaN and bad durations take the default; a coordinate past the 32-bit range lands on the edge it aimed past.
TEST(BoundsTest, BadNumbersTakeTheDefaultAndFarCoordinatesTheEdge) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string method;
        ue::EncodableValue arguments;
        std::string log;
    };
    // A duration is read as an integer, so 1e300 gives the default of 100, while a coordinate of
    // the same size goes to the edge. In the drag row the path is worked out between the 32-bit
    // ends and each point is brought onto the screen afterwards, so most steps sit at a border. In
    // the swipeUp row NaN gives the default start of 810 and the infinite distance counts as
    // INT_MAX. In the last row 2e9 + 2e9 would not fit an int, so the end is INT_MAX.
    const std::vector<Case> table{
        {"tap", args({{"x", nan}, {"y", inf}, {"duration", 1e300}}), clickLog(0, 1079, 100)},
        {"tap", args({{"x", 1e300}, {"y", -inf}, {"duration", nan}}), clickLog(1919, 0, 100)},
        {"tap", args({{"x", 3e9}, {"y", int64_t{1} << 40}}), clickLog(1919, 1079, 100)},
        {"tap", args({{"x", 2147483648.0}, {"y", 2147483647.5}}), clickLog(1919, 1079, 100)},
        {"tap", args({{"x", -3e9}, {"y", -(int64_t{1} << 40)}}), clickLog(0, 0, 100)},
        {"middleClick", args({{"x", 1e19}, {"y", 5.0}}),
         moveLog(1919, 5) + " send[mdown] sleep(50) send[mup]"},
        {"scroll", args({{"startX", 3e9}, {"startY", 500}, {"endX", 3e9}, {"endY", 200}}),
         moveLog(1919, 500) + " send[wheel(360)]"},
        {"drag", args({{"startX", -inf}, {"endX", inf}, {"duration", 20}}),
         moveLog(0, 0) + " send[ldown]" + stepsLog(INT_MIN, 0, INT_MAX, 0, 20, 1) + " " + moveLog(1919, 0) +
             " send[lup]"},
        {"swipeUp", args({{"startY", nan}, {"distance", inf}}), dragLog(960, 810, 960, 810 - INT_MAX, 15)},
        // In range before the arithmetic, past it after: kept at the 32-bit edge, then clamped to the screen.
        {"swipeDown", args({{"startY", 2.0e9}, {"distance", 2.0e9}}),
         dragLog(960, 2'000'000'000, 960, INT_MAX, 15)},
    };
    for (const Case& c : table) {
        RecordingPort port;
        EXPECT_EQ(dispatch(port, c.method, c.arguments).log, c.log)
            << c.method << " " << describe(c.arguments);
    }
}

TEST(InjectionFailureTest, ARefusedInjectionIsAnErrorAndReleasesStillGoOut) {
    // insertAtMost limits each send by itself, not the whole call.
    struct Case {
        std::string method;
        ue::EncodableValue arguments;
        unsigned insertAtMost;
        std::string log;
        std::string answer;
    };
    // "Hi" needs 6 records. The port takes the first 2, which leaves 10 and 48 down, so a second
    // send releases both. That makes 4 inserted of 6 + 2 = 8 attempted. The tap also carries on to
    // its release after the press was refused, and keeps its hold. The last two methods send
    // nothing, so a port that refuses everything does not change their answers.
    const std::vector<Case> table{
        {"tap",
         {},
         0,
         clickLog(0, 0, 100),
         "error INJECTION_FAILED: The system inserted 0 of 3 input events."},
        {"inputText", args({{"text", "Hi"}}), 2, "send[+10 +48 -48 -10 +49 -49] send[-48 -10]",
         "error INJECTION_FAILED: The system inserted 4 of 8 input events."},
        {"pressEnter",
         {},
         0,
         tapLog("0D/1C"),
         "error INJECTION_FAILED: The system inserted 0 of 2 input events."},
        {"pressPowerDialog",
         {},
         0,
         "",
         "error UNSUPPORTED_ACTION: pressPowerDialog is not safely supported on Windows desktop."},
        {"isServiceRunning", {}, 0, "", "true"},
    };
    for (const Case& c : table) {
        RecordingPort port;
        port.insertAtMost = c.insertAtMost;
        const Outcome outcome = dispatch(port, c.method, c.arguments);
        EXPECT_EQ(outcome.log, c.log) << c.method;
        EXPECT_EQ(outcome.answer, c.answer) << c.method;
    }
}

}  // namespace
}  // namespace veltrac_plugin
