/*
 * Answers the application's calls by looking the method name up in a fixed table and running the
 * handler found there on the port. Handlers return the answer or throw, and handle alone turns the
 * outcome into success, an error code or notImplemented. Events take the opposite path: the port
 * calls its sink, which sendEvent passes on over the same channel. Both callbacks point at the
 * plugin, so the destructor unhooks them before the members are destroyed.
 */
#include "window_manager/window_manager_plugin.h"

#include <functional>
#include <map>
#include <string>

#include "ue/channels/standard_method_codec.h"
#include "window_manager/channel_contract.h"
#include "window_manager/window_options_reader.h"

namespace platform::window_manager {
namespace {

using Handler = std::function<ue::EncodableValue(WindowPort& port, const ue::EncodableValue& arguments)>;

// Lets handlers for calls without a result share one form: run the action, then answer with an
// empty value. An exception from the action passes straight through to handle.
ue::EncodableValue done(const std::function<void()>& action) {
    action();
    return {};
}

bool readFlag(const ue::EncodableValue& arguments, const char* what) {
    // Integers are not converted, so 1 is refused and not taken as true.
    if (!std::holds_alternative<bool>(arguments)) {
        throw InvalidArgumentError(std::string("Expected bool ") + what);
    }
    return std::get<bool>(arguments);
}

const std::map<std::string, Handler>& handlers() {
    using A = const ue::EncodableValue&;
    // Built on the first call and then shared. handle relies on getting the same map each time,
    // since it compares an iterator from one call with end() from another.
    static const std::map<std::string, Handler> table = {
        {method::kEnsureInitialized,
         [](WindowPort&, A) {
             // Nothing to do: handle has already checked that the window exists, so an empty
             // answer here tells the application that it does.
             return ue::EncodableValue();
         }},
        {method::kSetOptions,
         [](WindowPort& port, A args) {
             // The whole map is read before the port is called, so one bad member throws while the
             // window is still unchanged.
             return done([&] { port.applyOptions(readWindowOptions(args)); });
         }},
        {method::kShow,
         [](WindowPort& port, A) {
             return done([&] { port.show(); });
         }},
        {method::kHide,
         [](WindowPort& port, A) {
             return done([&] { port.hide(); });
         }},
        {method::kFocus,
         [](WindowPort& port, A) {
             return done([&] { port.focus(); });
         }},
        {method::kMinimize,
         [](WindowPort& port, A) {
             return done([&] { port.minimize(); });
         }},
        {method::kIsFocused,
         [](WindowPort& port, A) {
             return ue::EncodableValue(port.isFocused());
         }},
        {method::kIsVisible,
         [](WindowPort& port, A) {
             return ue::EncodableValue(port.isVisible());
         }},
        {method::kIsMinimized,
         [](WindowPort& port, A) {
             return ue::EncodableValue(port.isMinimized());
         }},
        {method::kSetPreventClose,
         [](WindowPort& port, A args) {
             return done([&] { port.setPreventClose(readFlag(args, "preventClose")); });
         }},
        {method::kSetBackgroundColor,
         [](WindowPort& port, A args) {
             return done([&] { port.setBackgroundColor(readColor(args, "backgroundColor")); });
         }},
        {method::kSetIcon,
         [](WindowPort& port, A args) {
             const auto* bytes = std::get_if<std::vector<uint8_t>>(&args);
             // Two different failures share one error code: an argument of the wrong kind here,
             // and bytes that the port could not use below. The message tells them apart.
             if (bytes == nullptr) {
                 throw InvalidArgumentError("Expected the bytes of an icon file");
             }
             if (!port.setIcon(*bytes)) {
                 throw InvalidArgumentError("The bytes hold no usable icon");
             }
             return ue::EncodableValue();
         }},
    };
    return table;
}

}  // namespace

WindowManagerPlugin::WindowManagerPlugin(ue::BinaryMessenger* messenger, std::unique_ptr<WindowPort> port)
    : channel_(messenger, kChannel, &ue::StandardMethodCodec::instance()), port_(std::move(port)) {
    port_->setEventSink([this](const char* event) { sendEvent(event); });
    channel_.setMethodCallHandler(
        [this](const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result) {
            handle(call, *result);
        });
}

WindowManagerPlugin::~WindowManagerPlugin() {
    // Both callbacks captured this. The port is cleared as well because it is still alive while
    // this body runs and could report an event.
    channel_.setMethodCallHandler(nullptr);
    port_->setEventSink(nullptr);
}

void WindowManagerPlugin::attach(ue::PluginRegistrar* registrar, std::unique_ptr<WindowPort> port) {
    registrar->addPlugin(std::make_unique<WindowManagerPlugin>(registrar->messenger(), std::move(port)));
}

void WindowManagerPlugin::handle(const ue::MethodCall& call, ue::MethodResult& result) {
    // The name is looked up before the window is checked, so an unknown method answers
    // notImplemented even when there is no window.
    auto found = handlers().find(call.methodName());
    if (found == handlers().end()) {
        result.notImplemented();
        return;
    }
    // Handlers use the port without checking it themselves. The test is repeated for each call
    // because the window can disappear between two of them.
    if (!port_->available()) {
        result.error(kNoWindow, std::string("The host has no top-level window"));
        return;
    }
    // InvalidArgumentError is itself a std::exception, so its catch must stay first; otherwise bad
    // arguments would be answered with kFailed.
    try {
        ue::EncodableValue answer = found->second(*port_, *call.arguments());
        result.success(answer);
    } catch (const InvalidArgumentError& error) {
        result.error(kInvalidArgument, std::string(error.what()));
    } catch (const std::exception& error) {
        result.error(kFailed, std::string(error.what()));
    }
}

void WindowManagerPlugin::sendEvent(const char* event) const {
    // No result callbacks are passed, so the application's reply to an event is not looked at.
    channel_.invokeMethod(method::kOnEvent, std::make_unique<ue::EncodableValue>(event));
}

}  // namespace platform::window_manager
