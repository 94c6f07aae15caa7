/*
 * Runs a table of names through windowEventNamed and hands each recognised event to lifecycleOf.
 * Showing and restoring resume the application, hiding and minimising pause it, and focus, blur
 * and close leave the lifecycle alone. Unknown and empty names must give no event.
 */
#include <gtest/gtest.h>

#include "window_manager/window_event.h"

namespace platform::window_manager {
namespace {

TEST(WindowEventTest, OnlyVisibilityChangesMoveTheLifecycle) {
    struct Case {
        const char* name;
        std::optional<WindowEvent> event;
        std::optional<WindowLifecycle> lifecycle;
    };
    const Case cases[] = {
        {"show", WindowEvent::show, WindowLifecycle::resumed},
        {"restore", WindowEvent::restore, WindowLifecycle::resumed},
        {"hide", WindowEvent::hide, WindowLifecycle::paused},
        {"minimize", WindowEvent::minimize, WindowLifecycle::paused},
        {"focus", WindowEvent::focus, std::nullopt},
        {"blur", WindowEvent::blur, std::nullopt},
        {"close", WindowEvent::close, std::nullopt},
        {"maximize", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        auto event = windowEventNamed(c.name);
        EXPECT_EQ(event, c.event) << c.name;
        // An unrecognised name has no event to ask about, so its lifecycle column goes unused.
        if (event) {
            EXPECT_EQ(lifecycleOf(*event), c.lifecycle) << c.name;
        }
    }
}

}  // namespace
}  // namespace platform::window_manager
