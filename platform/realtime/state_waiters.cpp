/*
 * Parks coroutines until the owner of a StateWaiters reports a change or its end. nextChange
 * shares one completion between the waiting_ list and the coroutine it returns, so settling the
 * list entry wakes the waiter. The deadline lives in that coroutine alone.
 */
#include "platform/realtime/state_waiters.h"

#include "platform/async/time_limit.h"
#include "platform/realtime/realtime_errors.h"

#include <chrono>
#include <utility>

namespace platform::realtime {
namespace {

QCoro::Task<> waitForChange(platform::async::Completion<void> change, QDeadlineTimer deadline,
                            QString timeoutMessage) {
    QCoro::Task<> waiting = change.wait();
    if (deadline.isForever()) {
        co_await waiting;
        co_return;
    }
    const std::chrono::milliseconds left(deadline.remainingTime());
    QCoro::Task<> limited = platform::async::withTimeLimit(std::move(waiting), left, "real-time state wait");
    bool timedOut = false;
    try {
        co_await limited;
    } catch (const platform::async::TimeLimitExceeded&) {
        timedOut = true;
    }
    if (timedOut) {
        throw RealtimeTimeoutError(timeoutMessage);
    }
}

}  // namespace

// Registers before returning, and the free coroutine takes its arguments by value, so the returned
// task never refers back to this object.
QCoro::Task<> StateWaiters::nextChange(QDeadlineTimer deadline, QString timeoutMessage) {
    platform::async::Completion<void> change;
    add(change);
    return waitForChange(change, deadline, std::move(timeoutMessage));
}

void StateWaiters::add(platform::async::Completion<void> waiter) {
    std::erase_if(waiting_, [](const auto& waiting) { return waiting.settled(); });
    waiting_.push_back(std::move(waiter));
}

void StateWaiters::changed() {
    // The list is emptied first: a waiter that registers again while being woken waits for the
    // following change.
    for (auto& change : std::exchange(waiting_, {})) {
        change.succeed();
    }
}

void StateWaiters::fail(std::exception_ptr closed) {
    for (auto& change : std::exchange(waiting_, {})) {
        change.fail(closed);
    }
}

}  // namespace platform::realtime
