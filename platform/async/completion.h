#pragma once

#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::async {

namespace detail {
class CompletionSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void settled();
};
}  // namespace detail

// One result, many waiters: settled once, by a value or a failure; later settlements are ignored. Waiters
// resume from the event loop after the settling call has returned (never inside it), in the order they began
// to wait; each gets a copy of the value or the failure rethrown. A waiter that comes after the settlement
// gets the result at once. Copies of a Completion share one outcome, and a waiter keeps that outcome alive,
// so the object that settles it may go away first. Used from one thread.
template <class T = void>
class Completion {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    Completion() : state_(std::make_shared<State>()) {}

    bool settled() const { return state_->settled; }
    int waiting() const { return state_->waiting; }

    // Each returns true when this call settled it.
    bool succeed(Stored value) requires(!std::is_void_v<T>) {
        if (state_->settled) {
            return false;
        }
        state_->value.emplace(std::move(value));
        settle();
        return true;
    }
    bool succeed() requires std::is_void_v<T> {
        if (state_->settled) {
            return false;
        }
        state_->value.emplace();
        settle();
        return true;
    }
    bool fail(std::exception_ptr failure) {
        if (state_->settled) {
            return false;
        }
        state_->failure = std::move(failure);
        settle();
        return true;
    }

    // Resumes once settled: the value, or the failure rethrown.
    QCoro::Task<T> wait() const { return waitOn(state_); }

    // Copies of one Completion are equal.
    friend bool operator==(const Completion& a, const Completion& b) { return a.state_ == b.state_; }

private:
    struct State {
        detail::CompletionSignal signal;
        bool settled = false;
        bool announced = false;
        int waiting = 0;
        std::optional<Stored> value;
        std::exception_ptr failure;
    };

    void settle() {
        state_->settled = true;
        // Announced from the loop: a settlement inside a socket's signal never resumes waiters in it.
        QMetaObject::invokeMethod(
            &state_->signal,
            // Weak: a pending announcement must not keep the value alive when nobody waits for it.
            [weak = std::weak_ptr<State>(state_)] {
                if (auto state = weak.lock()) {
                    state->announced = true;
                    Q_EMIT state->signal.settled();
                }
            },
            Qt::QueuedConnection);
    }

    static QCoro::Task<T> waitOn(std::shared_ptr<State> state) {
        if (!state->announced) {
            ++state->waiting;
            co_await qCoro(&state->signal, &detail::CompletionSignal::settled);
            --state->waiting;
        }
        if (state->failure) {
            std::rethrow_exception(state->failure);
        }
        if constexpr (!std::is_void_v<T>) {
            // A const reference: QCoro moves from a non-const lvalue given to co_return (async.h).
            const T& value = *state->value;
            co_return value;
        }
    }

    std::shared_ptr<State> state_;
};

}  // namespace platform::async
