// The window events the host reports, and what they mean for the application's lifecycle.
#pragma once

#include <optional>
#include <string_view>

namespace platform::window_manager {

enum class WindowEvent { close, show, hide, minimize, restore, focus, blur };

// None for a name this side does not know.
std::optional<WindowEvent> windowEventNamed(std::string_view name);

enum class WindowLifecycle { resumed, paused };

// Shown or restored is resumed, hidden or minimised is paused; a focus change or a close request is neither.
std::optional<WindowLifecycle> lifecycleOf(WindowEvent event);

}  // namespace platform::window_manager
