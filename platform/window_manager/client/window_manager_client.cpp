/*
 * Turns each typed call into a method name and an encoded argument, which pass through send or
 * query to call; there the injected Invoke does the sending and its answer is awaited. In the
 * other direction, the channel's handler turns incoming event names into the windowEvent signal.
 * Nothing is caught here, so what Invoke throws reaches whoever awaits the returned task.
 */
#include "window_manager/window_manager_client.h"

#include "ue/channels/standard_method_codec.h"
#include "window_manager/channel_contract.h"

namespace platform::window_manager {

WindowManagerClient::WindowManagerClient(ue::BinaryMessenger* messenger, Invoke invoke, QObject* parent)
    : QObject(parent),
      channel_(messenger, kChannel, &ue::StandardMethodCodec::instance()),
      invoke_(std::move(invoke)) {
    channel_.setMethodCallHandler(
        [this](const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result) {
            const auto* name = std::get_if<std::string>(call.arguments());
            // The pointer is null when the argument is absent or not a string; such a call is
            // refused just like an unknown method.
            if (call.methodName() != method::kOnEvent || name == nullptr) {
                result->notImplemented();
                return;
            }
            // The reply goes out before the signal, so it does not wait for the slots. A name that
            // windowEventNamed does not know is still acknowledged, then dropped.
            result->success();
            if (const std::optional<WindowEvent> event = windowEventNamed(*name)) {
                Q_EMIT windowEvent(*event);
            }
        });
}

WindowManagerClient::~WindowManagerClient() {
    // The handler captured this, so it must be removed before the members go away.
    channel_.setMethodCallHandler(nullptr);
}

// An unset optional leaves its key out, which readWindowOptions reads back as unset. Only center
// is sent regardless, being a plain bool: options with just a width of 800 give a map of width and
// center.
ue::EncodableValue WindowManagerClient::encodeOptions(const WindowOptions& options) {
    ue::EncodableMap map;
    const auto put = [&map](const char* key, ue::EncodableValue value) {
        map[ue::EncodableValue(key)] = std::move(value);
    };
    if (options.width) {
        put(option::kWidth, ue::EncodableValue(*options.width));
    }
    if (options.height) {
        put(option::kHeight, ue::EncodableValue(*options.height));
    }
    if (options.minimumWidth) {
        put(option::kMinimumWidth, ue::EncodableValue(*options.minimumWidth));
    }
    if (options.minimumHeight) {
        put(option::kMinimumHeight, ue::EncodableValue(*options.minimumHeight));
    }
    put(option::kCenter, ue::EncodableValue(options.center));
    if (options.title) {
        put(option::kTitle, ue::EncodableValue(*options.title));
    }
    if (options.backgroundColor) {
        // Widened because opaque black, 0xFF000000, is 4278190080 and does not fit an int32; as a
        // negative number readColor would refuse it.
        put(option::kBackgroundColor, ue::EncodableValue(int64_t(*options.backgroundColor)));
    }
    if (options.skipTaskbar) {
        put(option::kSkipTaskbar, ue::EncodableValue(*options.skipTaskbar));
    }
    return ue::EncodableValue(std::move(map));
}

// The coroutine keeps only the pointer in method, so the text must outlive the call; the
// contract's constants last for the whole program.
QCoro::Task<ue::EncodableValue> WindowManagerClient::call(const char* method, ue::EncodableValue arguments) {
    auto boxed = std::make_unique<ue::EncodableValue>(std::move(arguments));
    QCoro::Task<ue::EncodableValue> answer = invoke_(channel_, method, std::move(boxed));
    ue::EncodableValue value = co_await answer;
    co_return value;
}

QCoro::Task<void> WindowManagerClient::send(const char* method, ue::EncodableValue arguments) {
    QCoro::Task<ue::EncodableValue> answer = call(method, std::move(arguments));
    co_await answer;
}

QCoro::Task<bool> WindowManagerClient::query(const char* method) {
    QCoro::Task<ue::EncodableValue> answer = call(method);
    const ue::EncodableValue value = co_await answer;
    // An answer that is not a bool, null included, counts as false rather than as an error.
    const bool* flag = std::get_if<bool>(&value);
    co_return flag != nullptr&&* flag;
}

QCoro::Task<void> WindowManagerClient::ensureInitialized() {
    return send(method::kEnsureInitialized);
}

QCoro::Task<void> WindowManagerClient::setOptions(WindowOptions options) {
    // Not a coroutine itself: options ends with this function, so the task must work on the
    // encoded copy and never on a reference to it.
    return send(method::kSetOptions, encodeOptions(options));
}

QCoro::Task<void> WindowManagerClient::show() {
    return send(method::kShow);
}

QCoro::Task<void> WindowManagerClient::hide() {
    return send(method::kHide);
}

QCoro::Task<void> WindowManagerClient::focus() {
    return send(method::kFocus);
}

QCoro::Task<void> WindowManagerClient::minimize() {
    return send(method::kMinimize);
}

QCoro::Task<bool> WindowManagerClient::isFocused() {
    return query(method::kIsFocused);
}

QCoro::Task<bool> WindowManagerClient::isVisible() {
    return query(method::kIsVisible);
}

QCoro::Task<bool> WindowManagerClient::isMinimized() {
    return query(method::kIsMinimized);
}

QCoro::Task<void> WindowManagerClient::setPreventClose(bool prevent) {
    return send(method::kSetPreventClose, ue::EncodableValue(prevent));
}

QCoro::Task<void> WindowManagerClient::setBackgroundColor(QColor color) {
    return send(method::kSetBackgroundColor, ue::EncodableValue(int64_t(color.rgba())));
}

QCoro::Task<void> WindowManagerClient::setIcon(QByteArray ico) {
    // The plugin's handler accepts only a std::vector<uint8_t>, so the Qt bytes are copied into
    // one.
    std::vector<uint8_t> bytes(ico.begin(), ico.end());
    return send(method::kSetIcon, ue::EncodableValue(std::move(bytes)));
}

}  // namespace platform::window_manager
