#include "window_manager/window_manager_client.h"

#include <stdexcept>

#include "ue/channels/standard_method_codec.h"
#include "window_manager/channel_contract.h"

namespace platform::window_manager {
namespace {

void put(ue::EncodableMap& map, const char* key, ue::EncodableValue value) {
    map.emplace(ue::EncodableValue(key), std::move(value));
}

}  // namespace

WindowManagerClient::WindowManagerClient(ue::BinaryMessenger* messenger, Invoke invoke, QObject* parent)
    : QObject(parent),
      channel_(messenger, kChannel, &ue::StandardMethodCodec::instance()),
      invoke_(std::move(invoke)) {
    channel_.setMethodCallHandler(
        [this](const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result) {
            const auto* name = std::get_if<std::string>(call.arguments());
            if (call.methodName() != method::kOnEvent || name == nullptr) {
                result->notImplemented();
                return;
            }
            result->success();
            // An event of a newer host is not an error: it is only not ours to act on.
            if (auto known = windowEventNamed(*name)) {
                Q_EMIT windowEvent(*known);
            }
        });
}

WindowManagerClient::~WindowManagerClient() {
    channel_.setMethodCallHandler(nullptr);
}

ue::EncodableValue WindowManagerClient::encodeOptions(const WindowOptions& options) {
    ue::EncodableMap map;
    auto size = [&](const char* key, const std::optional<int>& value) {
        if (value) {
            put(map, key, int32_t(*value));
        }
    };
    size(option::kWidth, options.width);
    size(option::kHeight, options.height);
    size(option::kMinimumWidth, options.minimumWidth);
    size(option::kMinimumHeight, options.minimumHeight);
    put(map, option::kCenter, options.center);
    if (options.title) {
        put(map, option::kTitle, *options.title);
    }
    if (options.backgroundColor) {
        put(map, option::kBackgroundColor, int64_t(*options.backgroundColor));
    }
    if (options.skipTaskbar) {
        put(map, option::kSkipTaskbar, *options.skipTaskbar);
    }
    return map;
}

QCoro::Task<ue::EncodableValue> WindowManagerClient::call(const char* method, ue::EncodableValue arguments) {
    auto boxed = arguments.isNull() ? nullptr : std::make_unique<ue::EncodableValue>(std::move(arguments));
    QCoro::Task<ue::EncodableValue> pending = invoke_(channel_, method, std::move(boxed));
    ue::EncodableValue answer = co_await pending;
    co_return answer;
}

QCoro::Task<bool> WindowManagerClient::query(const char* method) {
    QCoro::Task<ue::EncodableValue> pending = call(method);
    ue::EncodableValue answer = co_await pending;
    const auto* value = std::get_if<bool>(&answer);
    if (value == nullptr) {
        throw std::runtime_error(std::string("The window manager answered ") + method + " without a bool");
    }
    co_return *value;
}

QCoro::Task<void> WindowManagerClient::send(const char* method, ue::EncodableValue arguments) {
    QCoro::Task<ue::EncodableValue> pending = call(method, std::move(arguments));
    co_await pending;
}

QCoro::Task<void> WindowManagerClient::ensureInitialized() {
    QCoro::Task<void> pending = send(method::kEnsureInitialized);
    co_await pending;
}

QCoro::Task<void> WindowManagerClient::setOptions(WindowOptions options) {
    ue::EncodableValue encoded = encodeOptions(options);
    QCoro::Task<void> pending = send(method::kSetOptions, std::move(encoded));
    co_await pending;
}

QCoro::Task<void> WindowManagerClient::show() {
    QCoro::Task<void> pending = send(method::kShow);
    co_await pending;
}

QCoro::Task<void> WindowManagerClient::hide() {
    QCoro::Task<void> pending = send(method::kHide);
    co_await pending;
}

QCoro::Task<void> WindowManagerClient::focus() {
    QCoro::Task<void> pending = send(method::kFocus);
    co_await pending;
}

QCoro::Task<void> WindowManagerClient::minimize() {
    QCoro::Task<void> pending = send(method::kMinimize);
    co_await pending;
}

QCoro::Task<bool> WindowManagerClient::isFocused() {
    QCoro::Task<bool> pending = query(method::kIsFocused);
    bool focused = co_await pending;
    co_return focused;
}

QCoro::Task<bool> WindowManagerClient::isVisible() {
    QCoro::Task<bool> pending = query(method::kIsVisible);
    bool visible = co_await pending;
    co_return visible;
}

QCoro::Task<bool> WindowManagerClient::isMinimized() {
    QCoro::Task<bool> pending = query(method::kIsMinimized);
    bool minimized = co_await pending;
    co_return minimized;
}

QCoro::Task<void> WindowManagerClient::setPreventClose(bool prevent) {
    QCoro::Task<void> pending = send(method::kSetPreventClose, prevent);
    co_await pending;
}

QCoro::Task<void> WindowManagerClient::setBackgroundColor(QColor color) {
    ue::EncodableValue argb = int64_t(color.rgba());
    QCoro::Task<void> pending = send(method::kSetBackgroundColor, std::move(argb));
    co_await pending;
}

QCoro::Task<void> WindowManagerClient::setIcon(QByteArray ico) {
    ue::EncodableValue bytes = std::vector<uint8_t>(ico.begin(), ico.end());
    QCoro::Task<void> pending = send(method::kSetIcon, std::move(bytes));
    co_await pending;
}

}  // namespace platform::window_manager
