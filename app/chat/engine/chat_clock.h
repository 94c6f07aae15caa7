#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tandrell::chat {

// Time and timers of the typing signals, so tests can move time by hand. Everything on the event loop.
class ChatClock {
public:
    // A started timer; destroying it cancels it.
    class Timer {
    public:
        virtual ~Timer() = default;
    };

    virtual ~ChatClock() = default;
    // Milliseconds since the epoch.
    virtual std::chrono::milliseconds now() const = 0;
    // Calls `fire` after `interval`, and then every `interval` when `repeating`, until the timer goes away.
    virtual std::unique_ptr<Timer> start(std::chrono::milliseconds interval, bool repeating,
                                         std::function<void()> fire) = 0;

    // The wall clock and the event loop's timers.
    static ChatClock& system();
};

}  // namespace tandrell::chat
