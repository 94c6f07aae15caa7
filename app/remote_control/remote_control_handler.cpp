/*
 * Turns a parsed command into a call on the plugin. handleEvent() first asks for the screen size
 * if none is held; dispatch() then picks the branch for the action, reads its parameters and
 * awaits the matching call. Positions arrive as fractions of the screen and are scaled to its
 * width and height. Numbers that are absent or of the wrong kind fall back to defaults, while a
 * missing text, a missing key or an unknown action gives an empty result and runs nothing.
 */
#include "remote_control/remote_control_handler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>

#include <QDebug>

#include "veltrac/veltrac.h"

namespace tandrell::remote_control {
namespace {

using veltrac::GestureResult;

// Null means that the key is absent. A JSON null is present and gives a pointer, and the kind
// checks of the readers then turn it into the default. The pointer leads into params and is valid
// as long as they are.
const Json* param(const Json& params, const char* key) {
    const auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

double readDouble(const Json* value, double fallback = 0.0) {
    return value != nullptr && value->is_number() ? value->get<double>() : fallback;
}

// A number truncated toward zero; anything else, or a number past the 64-bit range, the default.
std::int64_t readInt(const Json* value, std::int64_t fallback) {
    if (value == nullptr || !value->is_number()) {
        return fallback;
    }
    // Comes before the signed test, because an unsigned value also counts as an integer there and
    // one above the signed maximum would not survive the conversion.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        return v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? static_cast<std::int64_t>(v)
                   : fallback;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    // 2.9 becomes 2 and -2.9 becomes -2.
    const double real = std::trunc(value->get<double>());
    // The bounds differ on purpose: -2^63 fits into 64 bits, but 2^63 does not, so the upper one
    // is refused as well. Converting a value outside the range would be undefined behaviour.
    if (!std::isfinite(real) || real < -9223372036854775808.0 || real >= 9223372036854775808.0) {
        return fallback;
    }
    return static_cast<std::int64_t>(real);
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // With both ends given, texts of different length compare as unequal. The casts are needed
    // because tolower() is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The plugin knows eight modifier names (ctrl, control, shift, alt, meta, win, command, cmd): a list
// with more distinct names than that holds names that press nothing.
constexpr std::size_t kMaxModifierNames = 8;

// The "modifiers" texts, each name once (the plugin ignores letter case), at most kMaxModifierNames of
// them; a list that is not a list gives none. A non-text item fails the command.
std::vector<std::string> modifierNames(const Json* list) {
    std::vector<std::string> names;
    if (list == nullptr || !list->is_array()) {
        return names;
    }
    for (const auto& item : *list) {
        if (!item.is_string()) {
            throw RemoteControlTypeError("a modifier is not a text");
        }
        const auto& name = item.get_ref<const std::string&>();
        const bool known = std::any_of(names.begin(), names.end(),
                                       [&](const std::string& kept) { return sameIgnoringCase(kept, name); });
        // The list ["Ctrl", "ctrl", "shift"] gives "Ctrl" and "shift": the first spelling is kept.
        // The loop goes on once the limit is reached, so a later item that is not a text still
        // fails the command.
        if (!known && names.size() < kMaxModifierNames) {
            names.push_back(name);
        }
    }
    return names;
}

constexpr double kDefaultPinchDistance = 200.0;
constexpr std::int64_t kDefaultLongPressMs = 800;
constexpr std::int64_t kDefaultSwipeMs = 300;
constexpr std::int64_t kDefaultScrollMs = 300;
constexpr std::int64_t kDefaultDragMs = 500;

// "1920x1080"; without a size both parts are absent: "nullxnull".
QString screenText(const std::optional<veltrac::ScreenInfo>& screen) {
    const QString null = QStringLiteral("null");
    return (screen ? QString::number(screen->width) : null) + QLatin1Char('x') +
           (screen ? QString::number(screen->height) : null);
}

}  // namespace

RemoteControlHandler::RemoteControlHandler(veltrac::Veltrac& veltrac) : veltrac_(veltrac) {}

// Asks the plugin for the screen size and keeps the answer. If the answer is empty, scaling uses
// the fallback size and the next command asks again.
QCoro::Task<void> RemoteControlHandler::initialize() {
    auto alive = lifetime_.token();
    QCoro::Task<std::optional<veltrac::ScreenInfo>> asking = veltrac_.getScreenSize();
    std::optional<veltrac::ScreenInfo> screen = co_await asking;
    // The handler may be destroyed during the wait, so no member is touched before this check.
    if (alive.gone("[RemoteControlHandler] screen size")) {
        co_return;
    }
    screen_ = std::move(screen);
    qDebug().noquote() << QStringLiteral("[RemoteControlHandler] screen: ") + screenText(screen_);
}

void RemoteControlHandler::dispose() {
    // Forgetting the size makes the next command ask for it anew.
    screen_.reset();
}

double RemoteControlHandler::toScreenX(double fraction) const {
    // On a screen 1920 wide, 0.5 becomes 960. The fraction is not limited here.
    return fraction * (screen_ ? static_cast<double>(screen_->width) : kFallbackWidth);
}

double RemoteControlHandler::toScreenY(double fraction) const {
    return fraction * (screen_ ? static_cast<double>(screen_->height) : kFallbackHeight);
}

// The event is taken by value, so it lives in this coroutine while dispatch() refers to it across
// its own waits.
QCoro::Task<std::optional<GestureResult>> RemoteControlHandler::handleEvent(RemoteControlEvent event) {
    auto alive = lifetime_.token();
    if (!screen_) {
        QCoro::Task<void> initializing = initialize();
        co_await initializing;
        if (alive.gone("[RemoteControlHandler] command")) {
            // Thrown instead of returning an empty result, which would look like a command that
            // had nothing to run.
            throw platform::async::OwnerGone("the remote-control handler was destroyed");
        }
    }
    // The command is run with what it needs computed first; the handler is not touched after the call.
    QCoro::Task<std::optional<GestureResult>> running = dispatch(event);
    std::optional<GestureResult> result = co_await running;
    co_return result;
}

QCoro::Task<std::optional<GestureResult>> RemoteControlHandler::dispatch(const RemoteControlEvent& event) {
    const Json& p = event.params;
    const std::string& action = event.action;
    // A missing or non-numeric coordinate reads as 0, the left or top edge.
    auto x = [&](const char* key) {
        return toScreenX(readDouble(param(p, key)));
    };
    auto y = [&](const char* key) {
        return toScreenY(readDouble(param(p, key)));
    };
    auto& v = veltrac_;

    if (action == "tap") {
        co_return co_await v.tap(x("x"), y("y"));
    }
    if (action == "doubleTap") {
        co_return co_await v.doubleTap(x("x"), y("y"));
    }
    if (action == "longPress") {
        const auto duration = readInt(param(p, "duration"), kDefaultLongPressMs);
        // A duration of 0 asks for a right click. An absent duration is 800 and stays a long
        // press, while 0.4 is cut to 0 and clicks too.
        if (duration == 0) {
            co_return co_await v.rightClick(x("x"), y("y"));
        }
        co_return co_await v.longPress(duration, x("x"), y("y"));
    }
    if (action == "middleClick") {
        co_return co_await v.middleClick(x("x"), y("y"));
    }
    if (action == "mouseWheel") {
        // Arguments are computed before the co_await: GCC 12 mishandles temporaries made inside it.
        const Json* unitParam = param(p, "unit");
        std::string unit =
            unitParam != nullptr && unitParam->is_string() ? unitParam->get<std::string>() : "pixel";
        const double px = x("x");
        const double py = y("y");
        const double deltaX = readDouble(param(p, "deltaX"));
        const double deltaY = readDouble(param(p, "deltaY"));
        const auto ticksX = readInt(param(p, "ticksX"), 0);
        const auto ticksY = readInt(param(p, "ticksY"), 0);
        co_return co_await v.mouseWheel(px, py, deltaX, deltaY, ticksX, ticksY, std::move(unit));
    }
    if (action == "swipe") {
        co_return co_await v.swipe(x("startX"), y("startY"), x("endX"), y("endY"),
                                   readInt(param(p, "duration"), kDefaultSwipeMs));
    }
    if (action == "scroll") {
        // The start is scaled as sent; only the end is kept on the screen.
        const double fx = readDouble(param(p, "x"));
        const double fy = readDouble(param(p, "y"));
        // With x at 0.9 and deltaX at 0.3 the sum of 1.2 is held at 1.0, the right edge.
        const double endX = std::clamp(fx + readDouble(param(p, "deltaX")), 0.0, 1.0);
        const double endY = std::clamp(fy + readDouble(param(p, "deltaY")), 0.0, 1.0);
        co_return co_await v.scroll(toScreenX(fx), toScreenY(fy), toScreenX(endX), toScreenY(endY),
                                    readInt(param(p, "duration"), kDefaultScrollMs));
    }
    if (action == "pinch" || action == "zoom") {
        // Passed on as sent; unlike the position, it is not scaled by the screen size.
        const double distance = readDouble(param(p, "distance"), kDefaultPinchDistance);
        if (action == "pinch") {
            co_return co_await v.pinch(x("x"), y("y"), distance);
        }
        co_return co_await v.zoom(x("x"), y("y"), distance);
    }
    if (action == "drag") {
        co_return co_await v.drag(x("startX"), y("startY"), x("endX"), y("endY"),
                                  readInt(param(p, "duration"), kDefaultDragMs));
    }
    if (action == "inputText") {
        const Json* text = param(p, "text");
        if (text == nullptr || !text->is_string() || text->get_ref<const std::string&>().empty()) {
            co_return std::nullopt;
        }
        std::string typed = text->get<std::string>();
        co_return co_await v.inputText(std::move(typed));
    }
    if (action == "pressKey") {
        const Json* key = param(p, "key");
        if (key == nullptr || !key->is_string() || key->get_ref<const std::string&>().empty()) {
            co_return std::nullopt;
        }
        // Read before the call is made: a modifier that is not a text throws here, and then no key
        // is pressed.
        std::vector<std::string> modifiers = modifierNames(param(p, "modifiers"));
        std::string pressed = key->get<std::string>();
        const auto repeat = readInt(param(p, "repeat"), 1);
        co_return co_await v.pressKey(std::move(pressed), modifiers, repeat);
    }
    // Actions without a branch of their own, such as "clearText" or "pressHome", go to the plugin
    // by name. "pressDelete" is renamed to "pressBackspace" first, while "pressForwardDelete"
    // keeps its name.
    const std::string method = action == "pressDelete" ? "pressBackspace" : action;
    if (veltrac::Veltrac::isKeyAction(method)) {
        co_return co_await v.keyAction(method);
    }
    qDebug().noquote() << QStringLiteral("[RemoteControlHandler] unknown action: ") +
                              QString::fromStdString(action);
    co_return std::nullopt;
}

}  // namespace tandrell::remote_control
