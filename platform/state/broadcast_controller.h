#pragma once

#include "platform/state/subscription.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::state {

namespace detail {
template <class T>
struct BroadcastChannel {
    std::map<std::uint64_t, std::function<void(const T&)>> listeners;
    std::uint64_t nextId = 0;
};
}  // namespace detail

// The listening side of a BroadcastController. A default-made stream is the empty stream, which never
// delivers anything. Two streams are equal when they come from the same controller (or are both empty).
template <class T>
class BroadcastStream {
public:
    BroadcastStream() = default;

    // Calls `listener` for every value added after this, until the subscription ends.
    [[nodiscard]] Subscription listen(std::function<void(const T&)> listener) const {
        if (!channel_) {
            return Subscription();
        }
        const std::uint64_t id = channel_->nextId++;
        channel_->listeners.emplace(id, std::move(listener));
        std::weak_ptr<detail::BroadcastChannel<T>> weak = channel_;
        return Subscription([weak, id] {
            if (auto channel = weak.lock()) {
                channel->listeners.erase(id);
            }
        });
    }

    bool empty() const { return channel_ == nullptr; }
    bool operator==(const BroadcastStream&) const = default;

private:
    template <class>
    friend class BroadcastController;
    explicit BroadcastStream(std::shared_ptr<detail::BroadcastChannel<T>> channel)
        : channel_(std::move(channel)) {}

    std::shared_ptr<detail::BroadcastChannel<T>> channel_;
};

// Hands each added value to every listener of its stream, in the order they subscribed, inside `add`. Used
// from one thread.
template <class T>
class BroadcastController {
public:
    void add(const T& value) {
        std::vector<std::function<void(const T&)>> current;
        for (const auto& entry : channel_->listeners) {
            current.push_back(entry.second);
        }
        for (const auto& listener : current) {
            listener(value);
        }
    }

    BroadcastStream<T> stream() const { return BroadcastStream<T>(channel_); }
    std::size_t listenerCount() const { return channel_->listeners.size(); }

private:
    std::shared_ptr<detail::BroadcastChannel<T>> channel_ = std::make_shared<detail::BroadcastChannel<T>>();
};

}  // namespace platform::state
