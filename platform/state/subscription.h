/*
 * Owns a callback that undoes a registration and runs it at most once, on cancel, destruction or
 * move assignment; moving hands that duty to the target.
 */
#pragma once

#include <functional>
#include <utility>

namespace platform::state {

// Keeps a listener registered while it lives; destroying or cancelling it removes the listener.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    // The member is emptied before the callback runs, so a callback that reaches this object again
    // finds nothing to call.
    void cancel() {
        if (auto cancel = std::exchange(cancel_, {})) {
            cancel();
        }
    }
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

}  // namespace platform::state
