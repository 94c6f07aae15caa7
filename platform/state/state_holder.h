#pragma once

#include "platform/state/state_warnings.h"
#include "platform/state/subscription.h"

#include <QtCore/QObject>

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::state {

// Holds one immutable state value and publishes replacements of it.
//
// A state equal to the current one is never published. Listeners are called on the holder's thread
// from the event loop, after `publish` has returned, once per published state and in publishing order;
// a listener that publishes therefore never re-enters another listener. A listener sees the states
// published after it subscribed and before it cancelled.
//
// Each published state is one immutable object: the holder and every queued delivery share it, and every
// listener of a delivery is handed that same object, never a copy. A state that a publish replaces stays
// alive until that publish's delivery has run, so a reference taken from `state()` before a publish stays
// valid to the end of the caller's step.
template <std::equality_comparable S>
class StateHolder {
public:
    using Listener = std::function<void(const S&)>;

    explicit StateHolder(S initial) : state_(std::make_shared<const S>(std::move(initial))) {}
    virtual ~StateHolder() = default;
    StateHolder(const StateHolder&) = delete;
    StateHolder& operator=(const StateHolder&) = delete;

    const S& state() const { return *state_; }

    [[nodiscard]] Subscription listen(Listener listener) {
        const std::uint64_t id = listeners_->nextId++;
        listeners_->byId.emplace(id, std::move(listener));
        std::weak_ptr<Listeners> weak = listeners_;
        return Subscription([weak, id] {
            if (auto listeners = weak.lock()) {
                listeners->byId.erase(id);
            }
        });
    }

    // Makes `next` the current state and queues its delivery; returns false (and does nothing)
    // when it equals the current state.
    bool publish(S next) {
        if (next == *state_) {
            return false;
        }
        std::shared_ptr<const S> replaced = std::exchange(state_, std::make_shared<const S>(std::move(next)));
        onPublished(*state_);
        queueDelivery(state_, std::move(replaced));
        return true;
    }

protected:
    // Called synchronously inside `publish`, after the state changed and before delivery.
    virtual void onPublished(const S& /*state*/) {}

private:
    struct Listeners {
        std::map<std::uint64_t, Listener> byId;
        std::uint64_t nextId = 0;
    };

    using Shared = std::shared_ptr<const S>;

    void queueDelivery(Shared published, Shared replaced) {
        std::weak_ptr<Listeners> weak = listeners_;
        const std::uint64_t bound = listeners_->nextId;
        QMetaObject::invokeMethod(
            &context_,
            [weak, bound, published = std::move(published), replaced = std::move(replaced)] {
                deliver(weak, bound, *published);
            },
            Qt::QueuedConnection);
    }

    static void deliver(const std::weak_ptr<Listeners>& weak, std::uint64_t bound, const S& published) {
        std::vector<std::uint64_t> ids;
        if (auto listeners = weak.lock()) {
            for (const auto& entry : listeners->byId) {
                if (entry.first < bound) {
                    ids.push_back(entry.first);
                }
            }
        }
        for (const std::uint64_t id : ids) {
            // Looked up again each time: an earlier listener may have cancelled this one or dropped the
            // holder.
            auto listeners = weak.lock();
            if (!listeners) {
                return;
            }
            const auto found = listeners->byId.find(id);
            if (found == listeners->byId.end()) {
                continue;
            }
            const Listener listener = found->second;  // a copy: the listener may cancel itself
            listeners.reset();
            callListener(listener, published);
        }
    }

    static void callListener(const Listener& listener, const S& published) noexcept {
        try {
            listener(published);
        } catch (const std::exception& error) {
            reportStateWarning(std::string("A state listener failed: ") + error.what());
        } catch (...) {
            reportStateWarning("A state listener failed");
        }
    }

    Shared state_;
    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
    // Queued deliveries belong to this object, so they are dropped when the holder goes away.
    QObject context_;
};

}  // namespace platform::state
