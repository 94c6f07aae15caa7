#pragma once

#include <QCoro/QCoroTask>

namespace tandrell::shell {

inline constexpr const char* kWindowChromeChannel = "com.tandrell/window_chrome";
inline constexpr const char* kSyncWindowChrome = "syncWindowChrome";

// Tells the host whether the window frame is dark and waits for its answer. Never fails: a missing handler or
// an error answer is printed and the frame keeps its colours.
QCoro::Task<void> syncWindowsNativeChrome(bool dark);

}  // namespace tandrell::shell
