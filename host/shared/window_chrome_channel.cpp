/*
 * Answers the application's theme reports by checking the method name, then the argument's type,
 * and only then passing the bool to the callback given at construction, so a rejected call never
 * reaches it.
 */
#include "window_chrome_channel.h"

#include "ue/channels/standard_method_codec.h"

namespace tandrell::host {

WindowChromeChannel::WindowChromeChannel(ue::BinaryMessenger* messenger,
                                         std::function<void(bool dark)> onDark)
    : channel_(messenger, kName, &ue::StandardMethodCodec::instance()) {
    channel_.setMethodCallHandler(
        [onDark = std::move(onDark)](const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result) {
            if (call.methodName() != "syncWindowChrome") {
                result->notImplemented();
                return;
            }
            // Gives null for a missing argument as well as for another type, so one check covers
            // both.
            const auto* dark = std::get_if<bool>(call.arguments());
            if (dark == nullptr) {
                result->error("invalid_argument", "Expected bool isDark");
                return;
            }
            onDark(*dark);
            result->success();
        });
}

}  // namespace tandrell::host
