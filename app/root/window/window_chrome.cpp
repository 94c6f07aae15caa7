/*
 * Sends the frame's darkness to the host over a method channel and waits for the answer, turning
 * any standard exception on the way into one printed line.
 */
#include "root/window/window_chrome.h"

#include <ue/channels/standard_method_codec.h>

#include <exception>
#include <memory>
#include <string>

#include "core/channels/app_messenger.h"
#include "core/channels/method_call_awaiter.h"
#include "platform/system/console_line.h"

namespace tandrell::shell {
namespace {

QCoro::Task<void> invokeChrome(bool dark) {
    ue::BinaryMessenger* messenger = core::appMessenger();
    // Thrown inside the coroutine, so a missing messenger is reported like a missing handler.
    if (messenger == nullptr) {
        throw core::MissingPluginException(kWindowChromeChannel, kSyncWindowChrome);
    }
    ue::MethodChannel channel(messenger, kWindowChromeChannel, &ue::StandardMethodCodec::instance());
    auto argument = std::make_unique<ue::EncodableValue>(dark);
    QCoro::Task<ue::EncodableValue> pending =
        core::invokeMethod(channel, kSyncWindowChrome, std::move(argument));
    // Awaiting here keeps the channel in this coroutine's frame until the answer has arrived.
    co_await pending;
}

}  // namespace

QCoro::Task<void> syncWindowsNativeChrome(bool dark) {
    try {
        QCoro::Task<void> pending = invokeChrome(dark);
        co_await pending;
    } catch (const std::exception& error) {
        platform::system::printLine(std::string("[DesktopWindow] syncWindowChrome failed: ") + error.what());
    }
}

}  // namespace tandrell::shell
