#pragma once

#include <optional>

#include <QCoro/QCoroTask>

#include "platform/async/lifetime.h"
#include "remote_control/remote_control_event.h"
#include "veltrac/gesture_result.h"
#include "veltrac/screen_info.h"

namespace tandrell::veltrac {
class Veltrac;
}

namespace tandrell::remote_control {

// Turns one agent command into one call on the remote-input facade, scaling the agent's screen fractions to
// pixels of the primary screen, whose size it asks for once and keeps.
class RemoteControlHandler {
public:
    explicit RemoteControlHandler(veltrac::Veltrac& veltrac);

    // Queries the screen size and caches the answer (an absent answer clears the cache).
    QCoro::Task<void> initialize();

    // Runs one command; nothing when the command leads to no call. Failures of the facade propagate.
    QCoro::Task<std::optional<veltrac::GestureResult>> handleEvent(RemoteControlEvent event);

    // Forgets the cached size so the next command queries it again.
    void dispose();

    const std::optional<veltrac::ScreenInfo>& screenInfo() const { return screen_; }

    // Used while no size is cached: a portrait screen, 1080 wide and 1920 high.
    static constexpr double kFallbackWidth = 1080.0;
    static constexpr double kFallbackHeight = 1920.0;

private:
    QCoro::Task<std::optional<veltrac::GestureResult>> dispatch(const RemoteControlEvent& event);
    double toScreenX(double fraction) const;
    double toScreenY(double fraction) const;

    veltrac::Veltrac& veltrac_;
    std::optional<veltrac::ScreenInfo> screen_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::remote_control
