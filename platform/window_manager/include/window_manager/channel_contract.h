// What the application and the host's window-manager plugin say to each other about the main window.
// One method channel with the standard method codec; calls go from the application to the host, window events
// come back as calls of kOnEvent.
#pragma once

namespace platform::window_manager {

inline constexpr const char* kChannel = "com.tandrell/window_manager";

namespace method {
// No arguments; answers null once the plugin is bound to the host's top-level window.
inline constexpr const char* kEnsureInitialized = "ensureInitialized";
// A map of the option keys below (each optional); answers null once the options are applied and the window is
// ready to be shown.
inline constexpr const char* kSetOptions = "setOptions";
inline constexpr const char* kShow = "show";
inline constexpr const char* kHide = "hide";
// Shows the window when hidden or minimised, then gives it the keyboard focus.
inline constexpr const char* kFocus = "focus";
inline constexpr const char* kMinimize = "minimize";
// These three answer a bool.
inline constexpr const char* kIsFocused = "isFocused";
inline constexpr const char* kIsVisible = "isVisible";
inline constexpr const char* kIsMinimized = "isMinimized";
// A bool: while true the close button only reports the event kClose; the window stays.
inline constexpr const char* kSetPreventClose = "setPreventClose";
// An int (0xAARRGGBB).
inline constexpr const char* kSetBackgroundColor = "setBackgroundColor";
// The bytes of an .ico file.
inline constexpr const char* kSetIcon = "setIcon";
// From the host: a window event, its name (below) as the argument.
inline constexpr const char* kOnEvent = "onEvent";
}  // namespace method

namespace option {
inline constexpr const char* kWidth = "width";  // ints, logical pixels
inline constexpr const char* kHeight = "height";
inline constexpr const char* kMinimumWidth = "minimumWidth";
inline constexpr const char* kMinimumHeight = "minimumHeight";
inline constexpr const char* kCenter = "center";                    // bool
inline constexpr const char* kTitle = "title";                      // text
inline constexpr const char* kBackgroundColor = "backgroundColor";  // int 0xAARRGGBB
inline constexpr const char* kSkipTaskbar = "skipTaskbar";          // bool
}  // namespace option

namespace event {
inline constexpr const char* kClose = "close";  // the close button while close is prevented
inline constexpr const char* kShow = "show";
inline constexpr const char* kHide = "hide";
inline constexpr const char* kMinimize = "minimize";
inline constexpr const char* kRestore = "restore";  // back from minimised
inline constexpr const char* kFocus = "focus";
inline constexpr const char* kBlur = "blur";
}  // namespace event

// Error codes of the plugin's answers.
inline constexpr const char* kInvalidArgument = "invalid_argument";
inline constexpr const char* kNoWindow = "no_window";
inline constexpr const char* kFailed = "failed";

}  // namespace platform::window_manager
