/*
 * Turns gesture, key and query calls into messages on the plugin's method channel, and the replies
 * into values. The gesture methods build an argument map with small helpers and hand it to
 * executeGesture, while keyAction and the queries send no arguments; these paths meet in invoke,
 * which awaits the reply. A PlatformException ends there as a logged line plus a GestureResult, an
 * empty optional or false, whereas a missing plugin or an answer of the wrong kind reaches the
 * caller as an exception. ConnectionStream works apart from this: it listens on the event channel
 * and reports through callbacks.
 */
#include "veltrac/veltrac.h"

#include <array>
#include <stdexcept>

#include <ue/channels/standard_method_codec.h>
#include <QDebug>

#include "core/channels/app_messenger.h"
#include "core/channels/method_call_awaiter.h"

namespace tandrell::veltrac {
namespace {

using core::PlatformException;
using ue::EncodableMap;
using ue::EncodableValue;

// The names isKeyAction accepts; each has a wrapper of the same name in the header. Keep the array
// size equal to the number of names: a size too large leaves empty entries, and isKeyAction("")
// would then be true.
constexpr std::array<std::string_view, 20> kKeyActions = {
    "clearText",          "pasteText",          "pressBack",        "pressHome",     "pressRecents",
    "pressNotifications", "pressQuickSettings", "pressPowerDialog", "pressEnter",    "pressBackspace",
    "pressForwardDelete", "pressTab",           "pressEscape",      "pressSpace",    "pressArrowUp",
    "pressArrowDown",     "pressArrowLeft",     "pressArrowRight",  "pressVolumeUp", "pressVolumeDown",
};

// Fixed parts of some gestures: the agent cannot change them.
constexpr std::int64_t kTapHoldMs = 100;
constexpr std::int64_t kDoubleTapDelayMs = 100;
constexpr std::int64_t kClickHoldMs = 50;
constexpr std::int64_t kPinchDurationMs = 500;

// noquote() keeps qDebug from wrapping the QString in quotes and escaping its characters.
void print(const QString& line) {
    qDebug().noquote() << line;
}

QString messageText(const std::optional<std::string>& message) {
    return message ? QString::fromStdString(*message) : QStringLiteral("null");
}

// The plugin's message may quote what the agent sent (a key name); the line keeps only its length.
QString withoutEcho(const std::optional<std::string>& message, const std::string& sent) {
    // The empty check also protects the loop below: find("") matches at every position, so the
    // replacing would not end.
    if (!message || sent.empty() || message->find(sent) == std::string::npos) {
        return messageText(message);
    }
    std::string text = *message;
    const std::string placeholder = "(" + std::to_string(sent.size()) + " characters)";
    // The search resumes behind the inserted placeholder, because the placeholder can itself
    // contain the sent text: with "c" sent, the "c" in "characters" would match again and again.
    // For example, "Unknown key Enter" with "Enter" sent becomes "Unknown key (5 characters)". The
    // length counts bytes, not visible letters.
    for (auto at = text.find(sent); at != std::string::npos; at = text.find(sent, at + placeholder.size())) {
        text.replace(at, sent.size(), placeholder);
    }
    return QString::fromStdString(text);
}

// Only the message is masked; the code is logged as it came and also picks the result.
GestureResult handlePlatformException(const PlatformException& error, const std::string& sent = {}) {
    print(QStringLiteral("Veltrac error: ") + QString::fromStdString(error.code()) + QStringLiteral(" - ") +
          withoutEcho(error.message(), sent));
    return gestureResultForErrorCode(error.code());
}

// Map keys are variants too, so writing and lookup both build them from std::string to get keys of
// the same kind that compare equal.
EncodableValue key(const char* name) {
    return EncodableValue(std::string(name));
}

EncodableMap point(double x, double y) {
    return {{key("x"), EncodableValue(x)}, {key("y"), EncodableValue(y)}};
}

EncodableMap path(double startX, double startY, double endX, double endY, std::int64_t duration) {
    return {{key("startX"), EncodableValue(startX)},
            {key("startY"), EncodableValue(startY)},
            {key("endX"), EncodableValue(endX)},
            {key("endY"), EncodableValue(endY)},
            {key("duration"), EncodableValue(duration)}};
}

// Shared by pinch and zoom, whose messages differ in the method name alone; the distance is passed
// on unchanged.
EncodableMap center(double centerX, double centerY, double distance) {
    return {{key("centerX"), EncodableValue(centerX)},
            {key("centerY"), EncodableValue(centerY)},
            {key("distance"), EncodableValue(distance)},
            {key("duration"), EncodableValue(kPinchDurationMs)}};
}

// Treats an absent entry and a null one alike. The pointer refers into the map, so it must not be
// used after the map is changed, moved from or destroyed.
const EncodableValue* lookup(const EncodableMap& map, const char* name) {
    const auto it = map.find(key(name));
    return it == map.end() || it->second.isNull() ? nullptr : &it->second;
}

// A missing or null entry gives 0, not an error. Both widths are accepted because the standard
// codec picks 32 or 64 bits by the size of the number; a real such as 1080.0 throws.
std::int64_t readInteger(const EncodableMap& map, const char* name) {
    const EncodableValue* value = lookup(map, name);
    if (value == nullptr) {
        return 0;
    }
    if (!std::holds_alternative<int32_t>(*value) && !std::holds_alternative<int64_t>(*value)) {
        throw std::invalid_argument(std::string("screen size: \"") + name + "\" is not an integer");
    }
    return value->longValue();
}

// Checks the kind without returning the value; a missing or null entry passes.
void requireNumber(const EncodableMap& map, const char* name) {
    const EncodableValue* value = lookup(map, name);
    if (value != nullptr && !std::holds_alternative<double>(*value) &&
        !std::holds_alternative<int32_t>(*value) && !std::holds_alternative<int64_t>(*value)) {
        throw std::invalid_argument(std::string("screen size: \"") + name + "\" is not a number");
    }
}

}  // namespace

ScreenInfo screenInfoFromMap(const EncodableMap& map) {
    ScreenInfo info;
    info.width = readInteger(map, "width");
    info.height = readInteger(map, "height");
    // Without a density, the default that ScreenInfo gives the field stays in place.
    if (const EncodableValue* density = lookup(map, "density")) {
        // Must come before the read: once it has passed, whatever is not a double is an integer,
        // so longValue() fits. An integer 2 becomes 2.0.
        requireNumber(map, "density");
        info.density = std::holds_alternative<double>(*density) ? std::get<double>(*density)
                                                                : static_cast<double>(density->longValue());
    }
    // These last two entries are checked but not stored; a wrong kind in either still rejects the
    // whole answer.
    requireNumber(map, "scaledDensity");
    readInteger(map, "densityDpi");
    return info;
}

// The messenger is fetched once, at the first call, and kept for the rest of the process, so the
// application's messenger has to be in place before then.
Veltrac& Veltrac::instance() {
    static Veltrac facade(core::appMessenger());
    return facade;
}

// The messenger is borrowed, not owned, and must outlive the facade and its pending calls.
Veltrac::Veltrac(ue::BinaryMessenger* messenger) : messenger_(messenger) {}

// Exact, case-sensitive match. keyAction does not consult this list itself, so a caller with a
// name from elsewhere has to ask here first.
bool Veltrac::isKeyAction(std::string_view method) {
    for (const auto name : kKeyActions) {
        if (name == method) {
            return true;
        }
    }
    return false;
}

// Being a coroutine, it delivers its exceptions, the one for a null messenger included, when the
// task is awaited.
QCoro::Task<EncodableValue> Veltrac::invoke(std::string method, std::unique_ptr<EncodableValue> arguments) {
    if (messenger_ == nullptr) {
        throw core::MissingPluginException(kMethodChannelName, method);
    }
    const ue::MethodChannel channel(messenger_, kMethodChannelName, &ue::StandardMethodCodec::instance());
    // The channel and this task are locals of the coroutine frame, so both stay alive until the
    // reply arrives.
    QCoro::Task<EncodableValue> answer = core::invokeMethod(channel, std::move(method), std::move(arguments));
    EncodableValue value = co_await answer;
    co_return value;
}

QCoro::Task<GestureResult> Veltrac::executeGesture(std::string method, EncodableMap arguments) {
    // Texts the agent chose are not echoed into diagnostics.
    std::string sent;
    // Has to run before the map is moved into the box below. Of the maps built in this file,
    // pressKey's carries "key" and inputText's carries "text"; if both were present, "text" would
    // win.
    for (const char* name : {"key", "text"}) {
        if (const auto* value = lookup(arguments, name);
            value != nullptr && std::holds_alternative<std::string>(*value)) {
            sent = std::get<std::string>(*value);
        }
    }
    try {
        auto boxed = std::make_unique<EncodableValue>(std::move(arguments));
        QCoro::Task<EncodableValue> answer = invoke(std::move(method), std::move(boxed));
        // The reply's value is dropped: any answer that is not an error counts as success.
        co_await answer;
        co_return GestureResult::success;
    } catch (const PlatformException& error) {
        co_return handlePlatformException(error, sent);
    }
}

// Passes no arguments, so there is no sent text to mask and a plugin error is logged with its full
// message.
QCoro::Task<GestureResult> Veltrac::keyAction(std::string method) {
    try {
        QCoro::Task<EncodableValue> answer = invoke(std::move(method), nullptr);
        co_await answer;
        co_return GestureResult::success;
    } catch (const PlatformException& error) {
        co_return handlePlatformException(error);
    }
}

QCoro::Task<GestureResult> Veltrac::tap(double x, double y) {
    auto args = point(x, y);
    args[key("duration")] = EncodableValue(kTapHoldMs);
    return executeGesture("tap", std::move(args));
}

QCoro::Task<GestureResult> Veltrac::doubleTap(double x, double y) {
    auto args = point(x, y);
    // The time goes under "delay" here, not under "duration" as in the other point gestures.
    args[key("delay")] = EncodableValue(kDoubleTapDelayMs);
    return executeGesture("doubleTap", std::move(args));
}

// The duration comes before the coordinates. Numbers convert implicitly, so swapped arguments
// would still compile.
QCoro::Task<GestureResult> Veltrac::longPress(std::int64_t duration, double x, double y) {
    auto args = point(x, y);
    args[key("duration")] = EncodableValue(duration);
    return executeGesture("longPress", std::move(args));
}

QCoro::Task<GestureResult> Veltrac::rightClick(double x, double y) {
    auto args = point(x, y);
    args[key("duration")] = EncodableValue(kClickHoldMs);
    return executeGesture("rightClick", std::move(args));
}

QCoro::Task<GestureResult> Veltrac::middleClick(double x, double y) {
    auto args = point(x, y);
    args[key("duration")] = EncodableValue(kClickHoldMs);
    return executeGesture("middleClick", std::move(args));
}

// Deltas travel as reals and ticks as integers; neither they nor the unit are checked or
// reconciled here.
QCoro::Task<GestureResult> Veltrac::mouseWheel(double x, double y, double deltaX, double deltaY,
                                               std::int64_t ticksX, std::int64_t ticksY, std::string unit) {
    auto args = point(x, y);
    args[key("deltaX")] = EncodableValue(deltaX);
    args[key("deltaY")] = EncodableValue(deltaY);
    args[key("ticksX")] = EncodableValue(ticksX);
    args[key("ticksY")] = EncodableValue(ticksY);
    args[key("unit")] = EncodableValue(std::move(unit));
    return executeGesture("mouseWheel", std::move(args));
}

QCoro::Task<GestureResult> Veltrac::swipe(double startX, double startY, double endX, double endY,
                                          std::int64_t duration) {
    return executeGesture("swipe", path(startX, startY, endX, endY, duration));
}

QCoro::Task<GestureResult> Veltrac::scroll(double startX, double startY, double endX, double endY,
                                           std::int64_t duration) {
    return executeGesture("scroll", path(startX, startY, endX, endY, duration));
}

QCoro::Task<GestureResult> Veltrac::drag(double startX, double startY, double endX, double endY,
                                         std::int64_t duration) {
    return executeGesture("drag", path(startX, startY, endX, endY, duration));
}

QCoro::Task<GestureResult> Veltrac::pinch(double centerX, double centerY, double distance) {
    return executeGesture("pinch", center(centerX, centerY, distance));
}

QCoro::Task<GestureResult> Veltrac::zoom(double centerX, double centerY, double distance) {
    return executeGesture("zoom", center(centerX, centerY, distance));
}

QCoro::Task<GestureResult> Veltrac::inputText(std::string text) {
    return executeGesture("inputText", {{key("text"), EncodableValue(std::move(text))}});
}

// The parameter is called keyName because a parameter named key would hide the key() helper used
// below. Without modifiers an empty list is sent, not null.
QCoro::Task<GestureResult> Veltrac::pressKey(std::string keyName, std::vector<std::string> modifiers,
                                             std::int64_t repeat) {
    ue::EncodableList list;
    for (auto& modifier : modifiers) {
        list.emplace_back(std::move(modifier));
    }
    return executeGesture("pressKey", {{key("key"), EncodableValue(std::move(keyName))},
                                       {key("modifiers"), EncodableValue(std::move(list))},
                                       {key("repeat"), EncodableValue(repeat)}});
}

// Has three outcomes: a ScreenInfo, nothing for a plugin error or a null answer, and
// std::invalid_argument for an answer that is no map or holds a wrong kind.
QCoro::Task<std::optional<ScreenInfo>> Veltrac::getScreenSize() {
    EncodableValue answer;
    try {
        QCoro::Task<EncodableValue> asking = invoke("getScreenSize", nullptr);
        answer = co_await asking;
    } catch (const PlatformException& error) {
        print(QStringLiteral("Veltrac.getScreenSize error: ") + messageText(error.message()));
        co_return std::nullopt;
    }
    if (answer.isNull()) {
        co_return std::nullopt;
    }
    const auto* map = std::get_if<EncodableMap>(&answer);
    if (map == nullptr) {
        throw std::invalid_argument("screen size: the answer is not a map");
    }
    co_return screenInfoFromMap(*map);
}

// False can mean "no", a null answer or a plugin error; only the log tells the last one apart.
QCoro::Task<bool> Veltrac::queryBool(std::string method) {
    try {
        // The name is copied, not moved, since both error texts below still need it.
        QCoro::Task<EncodableValue> asking = invoke(method, nullptr);
        const EncodableValue answer = co_await asking;
        if (answer.isNull()) {
            co_return false;
        }
        const auto* value = std::get_if<bool>(&answer);
        if (value == nullptr) {
            // The handler below catches PlatformException only, so this one reaches the caller.
            throw std::invalid_argument(method + ": the answer is not a boolean");
        }
        co_return *value;
    } catch (const PlatformException& error) {
        print(QStringLiteral("Veltrac.") + QString::fromStdString(method) + QStringLiteral(" error: ") +
              messageText(error.message()));
        co_return false;
    }
}

QCoro::Task<bool> Veltrac::isPermissionGranted() {
    return queryBool("isPermissionGranted");
}

QCoro::Task<bool> Veltrac::openAccessibilitySettings() {
    return queryBool("openAccessibilitySettings");
}

// True means either that the permission is already there or that the plugin reported the settings
// as opened; in the second case the caller must ask again later to learn whether it was granted. A
// failed permission query reads as false and so opens the settings as well.
QCoro::Task<bool> Veltrac::requestPermission() {
    // Awaited into a local first: GCC 12 resumes a dead frame for a co_await inside an if condition.
    QCoro::Task<bool> asking = isPermissionGranted();
    const bool granted = co_await asking;
    if (granted) {
        co_return true;
    }
    QCoro::Task<bool> opening = openAccessibilitySettings();
    const bool opened = co_await opening;
    co_return opened;
}

std::unique_ptr<ConnectionStream> Veltrac::connectionStream(ConnectionStream::Listener listener) {
    return std::make_unique<ConnectionStream>(messenger_, std::move(listener));
}

ConnectionStream::ConnectionStream(ue::BinaryMessenger* messenger, Listener listener) {
    if (messenger == nullptr) {
        if (listener.onError) {
            // Called before the constructor returns, so the handler cannot count on having the
            // stream yet. subscription_ stays empty.
            listener.onError("No implementation found for the event channel " +
                             std::string(kEventChannelName));
        }
        return;
    }
    const ue::EventChannel channel(messenger, kEventChannelName, &ue::StandardMethodCodec::instance());
    ue::EventCallbacks callbacks;
    // Both callbacks hold their own copy of the listener, as they outlive this constructor.
    // Whatever the listener refers to must live as long as the subscription.
    callbacks.onEvent = [listener](const EncodableValue& event) {
        const auto* map = std::get_if<EncodableMap>(&event);
        const EncodableValue* name = map != nullptr ? lookup(*map, "event") : nullptr;
        // Only an "event" that is present and not a text is an error. {"event": 5} goes to
        // onError, while an event that is no map, or a map without "event", goes on to report
        // false.
        if (name != nullptr && !std::holds_alternative<std::string>(*name)) {
            if (listener.onError) {
                listener.onError("connection event: \"event\" is not a text");
            }
            return;
        }
        if (listener.onValue) {
            listener.onValue(name != nullptr && std::get<std::string>(*name) == "onServiceConnected");
        }
    };
    callbacks.onError = [listener](const std::string& code, const std::optional<std::string>& message,
                                   const EncodableValue*) {
        if (listener.onError) {
            listener.onError(code + ": " + message.value_or("null"));
        }
    };
    // The channel object ends with the constructor; the subscription kept here is what holds the
    // listen.
    subscription_ = channel.listen(nullptr, std::move(callbacks));
}

}  // namespace tandrell::veltrac
