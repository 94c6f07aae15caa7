// The window-chrome channel: the application reports whether its theme is dark, so the frame can follow.
#pragma once

#include <functional>

#include "ue/channels/method_channel.h"

namespace tandrell::host {

class WindowChromeChannel {
public:
    static constexpr const char* kName = "com.tandrell/window_chrome";

    // onDark gets each valid report; the handler stays registered with the messenger.
    WindowChromeChannel(ue::BinaryMessenger* messenger, std::function<void(bool dark)> onDark);

private:
    ue::MethodChannel channel_;
};

}  // namespace tandrell::host
