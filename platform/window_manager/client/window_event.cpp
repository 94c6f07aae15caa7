/*
 * Translates event names from the channel into WindowEvent values and sorts those values into
 * lifecycle changes.
 */
#include "window_manager/window_event.h"

#include <array>
#include <utility>

#include "window_manager/channel_contract.h"

namespace platform::window_manager {

std::optional<WindowEvent> windowEventNamed(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, WindowEvent>, 7> kNames = {{
        {event::kClose, WindowEvent::close},
        {event::kShow, WindowEvent::show},
        {event::kHide, WindowEvent::hide},
        {event::kMinimize, WindowEvent::minimize},
        {event::kRestore, WindowEvent::restore},
        {event::kFocus, WindowEvent::focus},
        {event::kBlur, WindowEvent::blur},
    }};
    // Compares text, not pointers, so a name decoded from a message matches. The match is exact:
    // "blur" is found at the last pair, while "Blur" or an empty name falls through to nullopt.
    for (const auto& [text, value] : kNames) {
        if (text == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<WindowLifecycle> lifecycleOf(WindowEvent event) {
    switch (event) {
        case WindowEvent::show:
        case WindowEvent::restore:
            return WindowLifecycle::resumed;
        case WindowEvent::hide:
        case WindowEvent::minimize:
            return WindowLifecycle::paused;
        // Takes close, focus and blur. A newly added enumerator would land here silently too, so
        // give it a case if it should change the lifecycle.
        default:
            return std::nullopt;
    }
}

}  // namespace platform::window_manager
