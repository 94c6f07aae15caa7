// An application library for the host's tests: reports its arguments and whether its window was hidden at
// start, calls the window-chrome channel with good and bad calls and the remote-input plugin, and prints the
// answers ("probe ..." lines).
#include <QWidget>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "ue/channels.h"

namespace {

// Flushing after each line gets it out at once even when stdout is a pipe, where it would
// otherwise sit in a buffer.
void say(const std::string& line) {
    std::printf("probe %s\n", line.c_str());
    std::fflush(stdout);
}

// Turns the one answer to a call into a line starting with the tag. A null value prints "chrome
// success", a bool "chrome success bool", anything else "chrome success value". The callbacks hold
// copies of the tag and flag, so they stay usable after the caller's arguments are gone.
std::unique_ptr<ue::MethodResult> printer(const std::string& tag, bool last) {
    auto done = [last] {
        if (last)
            say("done");
    };
    return std::make_unique<ue::MethodResultFunctions>(
        [tag, done](const ue::EncodableValue* value) {
            say(tag + " success" + (value == nullptr ? "" : std::get_if<bool>(value) ? " bool" : " value"));
            done();
        },
        [tag, done](const std::string& code, const std::optional<std::string>& message,
                    const ue::EncodableValue* details) {
            say(tag + " error " + code + " " + message.value_or("null") + (details ? " details" : ""));
            done();
        },
        [tag, done] {
            say(tag + " notImplemented");
            done();
        });
}

}  // namespace

extern "C" UE_APP_EXPORT int ue_app_main(const UeAppContext* context) {
    std::string arguments = "arguments";
    // Brackets keep argument boundaries visible: "a" and "b c" print as "arguments [a] [b c]", and
    // an empty argument as [].
    for (int i = 0; i < context->argc; ++i) {
        arguments += std::string(" [") + context->argv[i] + "]";
    }
    say(arguments);
    say(std::string("visible at start ") +
        (static_cast<QWidget*>(context->root_view)->isVisible() ? "yes" : "no"));

    // Never deleted, so the messenger outlives this function for answers that arrive after it
    // returns.
    static auto* messenger = new ue::BinaryMessenger(context->messenger);
    const auto* codec = &ue::StandardMethodCodec::instance();
    ue::MethodChannel chrome(messenger, "com.tandrell/window_chrome", codec);
    chrome.invokeMethod("syncWindowChrome", std::make_unique<ue::EncodableValue>(false),
                        printer("chrome", false));
    // A string is not a bool: WindowChromeChannel answers this with "chrome error invalid_argument
    // Expected bool isDark", and the call without arguments below likewise.
    chrome.invokeMethod("syncWindowChrome", std::make_unique<ue::EncodableValue>("true"),
                        printer("chrome", false));
    chrome.invokeMethod("syncWindowChrome", nullptr, printer("chrome", false));
    chrome.invokeMethod("syncwindowchrome", std::make_unique<ue::EncodableValue>(true),
                        printer("chrome", false));
    chrome.invokeMethod("syncWindowChrome", std::make_unique<ue::EncodableValue>(true),
                        printer("chrome", false));
    ue::MethodChannel veltrac(messenger, "com.orbemind.veltrac", codec);
    // Only this call prints "done", and nothing counts the earlier answers, so it has to stay the
    // last one sent.
    veltrac.invokeMethod("isServiceRunning", nullptr, printer("veltrac", true));
    return 0;
}
