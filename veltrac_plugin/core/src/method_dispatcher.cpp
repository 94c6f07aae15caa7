/*
 * Looks up a call's method name in a table of handlers, runs the handler and turns its outcome
 * into one reply. Handlers return an Answer and do not touch the reply object, so the reply is
 * made in one place, after the input has gone out. Many table entries come from small factories
 * that bind key codes, buttons or an axis into a handler; the rest are plain functions. Each call
 * that finds a handler gets its own synthesizer, so the wait budget and the injection counts start
 * afresh. A shortfall in those counts turns a plain success into an error.
 */
#include "veltrac/method_dispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <variant>

#include "veltrac/channel_values.h"
#include "veltrac/input_synthesizer.h"
#include "veltrac/key_names.h"
#include "veltrac/limits.h"
#include "veltrac/method_arguments.h"
#include "veltrac/screen_metrics.h"
#include "veltrac/utf8.h"

namespace veltrac_plugin {
namespace {

using ue::EncodableValue;

constexpr uint16_t kLeftWin = 0x5B;
constexpr uint16_t kLeftControl = 0xA2;
constexpr int kFlingSteps = 12;
constexpr int kRepeatWaitMs = 10;
constexpr int kDoubleTapHoldMs = 50;
constexpr int kBrightnessStep = 10;

// Done is the one outcome that a failed injection overrides, so a handler that sends input must
// return it on success for a refusal to be reported.
struct Done {};  // success with true
struct Null {};
struct EmptyList {};
struct Error {
    std::string code;
    std::string message;
};
struct NotImplemented {};
struct Value {
    ue::EncodableValue value;
};
using Answer = std::variant<Done, Null, EmptyList, Value, Error, NotImplemented>;

// What a handler sees of one call.
struct Call {
    InputPort& port;
    InputSynthesizer& input;
    const EncodableValue* args;

    double real(const char* key, double fallback) const { return getDoubleArg(args, key, fallback); }
    // A missing or non-numeric coordinate reads as 0, which need not be the left or top edge when
    // the desktop has a negative origin.
    int pixel(const char* key) const { return toPixel(real(key, 0.0)); }
    int integer(const char* key, int fallback) const { return getIntArg(args, key, fallback); }
    // Capped only from above: a negative value passes through, and the synthesizer's wait ignores
    // it.
    int waitMs(const char* key, int fallback) const { return std::min(integer(key, fallback), kMaxWaitMs); }
    int width() const { return port.systemMetric(SystemMetric::ScreenWidth); }
    int height() const { return port.systemMetric(SystemMetric::ScreenHeight); }
};

using Handler = std::function<Answer(Call&)>;

Handler answer(Answer a) {
    return [a](Call&) {
        return a;
    };
}

Handler tap(uint16_t vk, bool extended = false) {
    return [vk, extended](Call& c) {
        c.input.sendKeyTap(vk, extended);
        return Answer{Done{}};
    };
}

Handler chord(std::vector<uint16_t> modifiers, uint16_t vk, bool extended = false) {
    return [modifiers = std::move(modifiers), vk, extended](Call& c) {
        c.input.sendKeyChord(modifiers, vk, extended);
        return Answer{Done{}};
    };
}

// down and up must name the same button, or the pressed one stays down.
Handler pressAt(uint32_t down, uint32_t up) {
    return [down, up](Call& c) {
        c.input.moveCursorTo(c.pixel("x"), c.pixel("y"));
        c.input.sendButton(down);
        c.input.wait(c.waitMs("duration", 50));
        c.input.sendButton(up);
        return Answer{Done{}};
    };
}

Handler clickHolding(int defaultHold) {
    return [defaultHold](Call& c) {
        c.input.clickAt(c.pixel("x"), c.pixel("y"), c.waitMs("duration", defaultHold));
        return Answer{Done{}};
    };
}

// Swipes and wheel scrolls along one axis through the middle of the primary display.
enum class Axis { Vertical, Horizontal };

// On a display 1080 high, the vertical swipe with fraction 0.75 and sign -1 runs by default from
// 810 to 810 - 540 = 270. The call may set the start along the axis, while the other coordinate
// stays in the middle of the display.
Handler swipe(Axis axis, double startFraction, int sign) {
    return [=](Call& c) {
        const bool vertical = axis == Axis::Vertical;
        const int extent = vertical ? c.height() : c.width();
        const int across = (vertical ? c.width() : c.height()) / 2;
        const double start = c.real(vertical ? "startY" : "startX", startFraction * extent);
        const double distance = c.real("distance", 0.5 * extent);
        const int from = toPixel(start);
        const int to = toPixel(start + sign * distance);
        const int duration = c.waitMs("duration", 300);
        if (vertical) {
            c.input.dragAlong(across, from, across, to, duration);
        } else {
            c.input.dragAlong(from, across, to, across, duration);
        }
        return Answer{Done{}};
    };
}

// direction is captured as a pointer, not as a copy of the text, so it must outlive the handler;
// the table passes string literals.
Handler wheelScroll(Axis axis, double startFraction, const char* direction) {
    return [=](Call& c) {
        const bool vertical = axis == Axis::Vertical;
        const int extent = vertical ? c.height() : c.width();
        const int across = (vertical ? c.width() : c.height()) / 2;
        const int start = toPixel(c.real(vertical ? "startY" : "startX", startFraction * extent));
        // Half of a height of 1080 is 540, which the synthesizer turns into a wheel amount of 648.
        const int distance = toPixel(c.real("distance", 0.5 * extent));
        if (vertical) {
            c.input.scrollWheelToward(across, start, distance, direction);
        } else {
            c.input.scrollWheelToward(start, across, distance, direction);
        }
        return Answer{Done{}};
    };
}

// The wheel amount of "mouseWheel" on one axis: whole notches win over a pixel delta.
std::optional<int32_t> wheelAmount(int ticks, double delta, int notch) {
    // With a notch of -120, 3 ticks give -360. The product is formed in 64 bits because a large
    // tick count would overflow 32.
    if (ticks != 0) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(static_cast<int64_t>(ticks) * notch, INT32_MIN, INT32_MAX));
    }
    if (delta != 0.0) {
        // Keeps the scale of 120 for 100 pixels and takes only the sign from notch. A delta of 0.3
        // gives 0.36 and rounds to 0, which the caller drops.
        return toPixel(std::round(delta * (notch < 0 ? -1.2 : 1.2)));
    }
    return std::nullopt;
}

Answer mouseWheel(Call& c) {
    c.input.moveCursorTo(c.pixel("x"), c.pixel("y"));
    // The negative notch makes positive ticks and deltas turn the wheel down, the direction for
    // which scrollWheelToward also sends negative amounts.
    const auto vertical = wheelAmount(c.integer("ticksY", 0), c.real("deltaY", 0.0), -kWheelDelta);
    if (vertical && *vertical != 0) {
        c.input.sendWheel(mouse_flags::kWheel, *vertical);
    }
    const auto horizontal = wheelAmount(c.integer("ticksX", 0), c.real("deltaX", 0.0), kWheelDelta);
    if (horizontal && *horizontal != 0) {
        c.input.sendWheel(mouse_flags::kHorizontalWheel, *horizontal);
    }
    return Done{};
}

Answer scroll(Call& c) {
    // Pixels: read like every other coordinate, so one past the 32-bit range stays at the edge it aimed past.
    const int sx = c.pixel("startX");
    const int sy = c.pixel("startY");
    const int ex = c.pixel("endX");
    const int ey = c.pixel("endY");
    const int64_t dx = std::llabs(static_cast<int64_t>(ex) - sx);
    const int64_t dy = std::llabs(static_cast<int64_t>(ey) - sy);
    const auto distance = static_cast<int>(std::min<int64_t>(std::max(dx, dy), INT32_MAX));
    // The longer axis wins, and equal lengths count as vertical. From (100, 100) to (400, 250) dx
    // is 300 and dy 150, so the wheel goes right by a distance of 300.
    const char* direction = dy < dx ? (ex < sx ? "left" : "right") : (ey < sy ? "up" : "down");
    c.input.scrollWheelToward(sx, sy, distance, direction);
    return Done{};
}

Answer drag(Call& c) {
    c.input.dragAlong(c.pixel("startX"), c.pixel("startY"), c.pixel("endX"), c.pixel("endY"),
                      c.waitMs("duration", 300));
    return Done{};
}

Answer fling(Call& c) {
    const int sx = c.pixel("startX");
    const int sy = c.pixel("startY");
    const int ex = c.pixel("endX");
    const int ey = c.pixel("endY");
    // The default of 100 gives 12 waits of 8 ms, 96 in all; a duration below 12 still waits 1 ms a
    // step.
    const int stepWait = std::max(1, c.waitMs("duration", 100) / kFlingSteps);
    c.input.moveCursorTo(sx, sy);
    // No button record is sent, so unlike the drags this only moves the pointer.
    for (int i = 1; i <= kFlingSteps; ++i) {
        c.input.moveCursorTo(toPixel(sx + (static_cast<double>(ex) - sx) / kFlingSteps * i),
                             toPixel(sy + (static_cast<double>(ey) - sy) / kFlingSteps * i));
        c.input.wait(stepWait);
    }
    c.input.moveCursorTo(ex, ey);
    return Done{};
}

Answer dragAndDrop(Call& c) {
    c.input.dragAndDropAlong(c.pixel("startX"), c.pixel("startY"), c.pixel("endX"), c.pixel("endY"),
                             c.waitMs("holdDuration", 500), c.waitMs("dragDuration", 500));
    return Done{};
}

Answer doubleTap(Call& c) {
    const int x = c.pixel("x");
    const int y = c.pixel("y");
    // The default timing is 50 + 100 + 50 = 200 ms. The delay counts against the same budget as
    // the holds, so one at the cap leaves the second click with no hold.
    const int delay = std::max(1, c.waitMs("delay", 100));
    c.input.clickAt(x, y, kDoubleTapHoldMs);
    c.input.wait(delay);
    c.input.clickAt(x, y, kDoubleTapHoldMs);
    return Done{};
}

Answer threeFingerSwipe(Call& c) {
    // An unknown or missing direction sends nothing and still counts as success.
    const std::string direction = getStringArg(c.args, "direction");
    if (direction == "up" || direction == "down") {
        c.input.sendKeyChord(std::vector<uint16_t>{kLeftWin}, 0x09, false);
    } else if (direction == "left" || direction == "right") {
        c.input.sendKeyChord(std::vector<uint16_t>{kLeftControl, kLeftWin}, direction == "left" ? 0x25 : 0x27,
                             true);
    }
    return Done{};
}

Answer pressKey(Call& c) {
    const std::string key = getStringArg(c.args, "key");
    const int repeat = std::min(c.integer("repeat", 1), kMaxRepeat);
    const uint16_t vk = keyNameToVirtualKey(key, c.port);
    // Refused before a record is sent, so nothing needs releasing.
    if (vk == 0) {
        return Error{"UNSUPPORTED", "Unsupported key: " + key};
    }
    // Each modifier key once, in the order first named: a repeated name would only lengthen the chord.
    std::vector<uint16_t> modifiers;
    for (const std::string& name : getStringListArg(c.args, "modifiers")) {
        const uint16_t m = modifierNameToVirtualKey(name);
        // Compared by code, so ctrl and control count as one; unknown names are skipped.
        if (m != 0 && std::find(modifiers.begin(), modifiers.end(), m) == modifiers.end()) {
            modifiers.push_back(m);
        }
    }
    const bool extended = isExtendedKey(vk);
    // A repeat of zero or less still presses once. With 100 repeats and the four possible
    // modifiers a round waits 50 + 10 ms, 6 seconds in all, which fits the budget of 10.
    for (int round = 0; round < std::max(1, repeat); ++round) {
        if (modifiers.empty()) {
            c.input.sendKeyTap(vk, extended);
        } else {
            c.input.sendKeyChord(modifiers, vk, extended);
        }
        if (repeat > 1) {
            c.input.wait(kRepeatWaitMs);
        }
    }
    return Done{};
}

Handler brightness(int step) {
    return [step](Call& c) -> Answer {
        // True as soon as one monitor took the change, so the error means that none did.
        if (stepMonitorBrightness(c.port, step)) {
            return Done{};
        }
        return Error{"UNAVAILABLE",
                     "Brightness control is unavailable for the current monitor configuration."};
    };
}

Answer getScreenSize(Call& c) {
    const ScreenMetrics m = getScreenMetrics(c.port);
    return Value{metricsValue(m.width, m.height, m.density, m.densityDpi)};
}

Answer inputText(Call& c) {
    const std::string text = getStringArg(c.args, "text");
    // Cut by bytes, not characters, and never inside one. Missing text reads as empty and types
    // nothing.
    c.input.typeText(truncateUtf8(text, kMaxTextBytes));
    return Done{};
}

Answer clearText(Call& c) {
    // The select-all chord must come first, so that the backspace then deletes the selection and
    // not just one character.
    c.input.sendKeyChord(std::vector<uint16_t>{kLeftControl}, 0x41, false);
    c.input.sendKeyTap(0x08, false);
    return Done{};
}

const std::unordered_map<std::string, Handler>& methods() {
    // Built on first use and kept for later calls. The handlers capture only constants, so nothing
    // carries over from one call to the next through them.
    static const std::unordered_map<std::string, Handler> table{
        {"isServiceRunning", answer(Done{})},
        {"isPermissionGranted", answer(Done{})},
        {"openAccessibilitySettings", answer(Done{})},
        {"getScreenSize", getScreenSize},
        {"pinch", answer(Done{})},
        {"zoom", answer(Done{})},
        {"twoFingerSwipe", answer(Done{})},
        {"twoFingerTap", answer(Done{})},
        {"fourFingerSwipe", answer(Done{})},
        {"threeFingerSwipe", threeFingerSwipe},
        {"getRootInActiveWindow", answer(Null{})},
        {"clickNodeById", answer(Done{})},
        {"clickNodeByText", answer(Done{})},
        {"findNodesByText", answer(EmptyList{})},
        {"findNodesById", answer(EmptyList{})},
        {"tap", clickHolding(100)},
        {"doubleTap", doubleTap},
        {"longPress", clickHolding(800)},
        {"rightClick", pressAt(mouse_flags::kRightDown, mouse_flags::kRightUp)},
        {"middleClick", pressAt(mouse_flags::kMiddleDown, mouse_flags::kMiddleUp)},
        {"mouseWheel", mouseWheel},
        {"swipe", drag},
        {"drag", drag},
        {"scroll", scroll},
        {"swipeUp", swipe(Axis::Vertical, 0.75, -1)},
        {"swipeDown", swipe(Axis::Vertical, 0.25, +1)},
        {"swipeLeft", swipe(Axis::Horizontal, 0.75, -1)},
        {"swipeRight", swipe(Axis::Horizontal, 0.25, +1)},
        {"scrollUp", wheelScroll(Axis::Vertical, 0.75, "up")},
        {"scrollDown", wheelScroll(Axis::Vertical, 0.25, "down")},
        {"scrollLeft", wheelScroll(Axis::Horizontal, 0.75, "left")},
        {"scrollRight", wheelScroll(Axis::Horizontal, 0.25, "right")},
        {"fling", fling},
        {"dragAndDrop", dragAndDrop},
        {"pressBack", tap(0xA6)},
        {"pressHome", tap(kLeftWin)},
        {"pressRecents", chord({kLeftWin}, 0x09)},
        {"showWorkspaces", chord({kLeftWin}, 0x09)},
        {"switchWorkspaceLeft", chord({kLeftControl, kLeftWin}, 0x25, true)},
        {"switchWorkspaceRight", chord({kLeftControl, kLeftWin}, 0x27, true)},
        {"pressNotifications", chord({kLeftWin}, 0x4E)},
        {"pressQuickSettings", chord({kLeftWin}, 0x41)},
        {"pressPowerDialog",
         answer(Error{"UNSUPPORTED_ACTION", "pressPowerDialog is not safely supported on Windows desktop."})},
        {"pressEnter", tap(0x0D)},
        {"pressTab", tap(0x09)},
        {"pressEscape", tap(0x1B)},
        {"pressDelete", tap(0x08)},
        {"pressBackspace", tap(0x08)},
        {"pressForwardDelete", tap(0x2E, true)},
        {"pressArrowUp", tap(0x26, true)},
        {"pressArrowDown", tap(0x28, true)},
        {"pressArrowLeft", tap(0x25, true)},
        {"pressArrowRight", tap(0x27, true)},
        {"pressSpace", tap(0x20)},
        {"pressKey", pressKey},
        {"pressVolumeUp", tap(0xAF, true)},
        {"pressVolumeDown", tap(0xAE, true)},
        {"pressBrightnessUp", brightness(+kBrightnessStep)},
        {"pressBrightnessDown", brightness(-kBrightnessStep)},
        {"inputText", inputText},
        {"pasteText", chord({kLeftControl}, 0x56)},
        {"clearText", clearText},
    };
    return table;
}

void send(const Answer& a, ue::MethodResult& result) {
    struct Visitor {
        ue::MethodResult& result;
        void operator()(const Done&) { result.success(EncodableValue(true)); }
        void operator()(const Null&) { result.success(); }
        void operator()(const EmptyList&) { result.success(EncodableValue(ue::EncodableList{})); }
        void operator()(const Value& v) { result.success(v.value); }
        void operator()(const Error& e) { result.error(e.code, e.message); }
        void operator()(const NotImplemented&) { result.notImplemented(); }
    };
    // std::visit requires an overload for each alternative, so a new kind of answer does not
    // compile until it has a reply here.
    std::visit(Visitor{result}, a);
}

}  // namespace

void dispatchMethodCall(InputPort& port, const ue::MethodCall& call,
                        std::unique_ptr<ue::MethodResult> result) {
    const auto& table = methods();
    const auto it = table.find(call.methodName());
    if (it == table.end()) {
        result->notImplemented();
        return;
    }
    // All waits of the handler share this budget, so even with several long durations its gestures
    // sleep at most 10 seconds in total.
    InputSynthesizer input(port, kMaxWaitMs);
    Call context{port, input, call.arguments()};
    Answer outcome = it->second(context);
    const InjectionTally& tally = input.tally();
    // Other outcomes are left as they are. The counts include the releases sent after a partial
    // injection, so 2 of 4 followed by two accepted releases is reported as 4 of 6.
    if (tally.failed() && std::holds_alternative<Done>(outcome)) {
        // A refused injection is no success; the releases have been sent all the same.
        outcome = Error{"INJECTION_FAILED", "The system inserted " + std::to_string(tally.inserted) + " of " +
                                                std::to_string(tally.requested) + " input events."};
    }
    send(outcome, *result);
}

}  // namespace veltrac_plugin
