#pragma once

#include "platform/async/completion.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform::async {

// One asynchronous operation that concurrent callers share: while a run is in progress, further callers wait
// for it and get its result or its failure; after it ends the next call starts afresh. The run's state is
// shared with the running coroutine, so the SharedOperation (and its owner) may be destroyed mid-run: the run
// finishes on its own and its waiters still get the outcome. Used from one thread.
template <class T>
class SharedOperation {
public:
    SharedOperation() : pending_(std::make_shared<std::optional<Completion<T>>>()) {}

    bool running() const { return pending_->has_value(); }
    // Callers waiting for the run in progress besides the one that started it.
    int waiting() const { return *pending_ ? (*pending_)->waiting() : 0; }

    // `start` yields the QCoro::Task<T> of one run.
    template <std::invocable F>
    QCoro::Task<T> run(F start) {
        if (*pending_) {
            return (*pending_)->wait();
        }
        // Handed on as a named copy (the GCC 12 rules in async.h).
        std::function<QCoro::Task<T>()> named = std::move(start);
        Completion<T> outcome;
        pending_->emplace(outcome);
        return runShared(pending_, outcome, std::move(named));
    }

private:
    using Pending = std::shared_ptr<std::optional<Completion<T>>>;

    static QCoro::Task<T> runShared(Pending pending, Completion<T> outcome,
                                    std::function<QCoro::Task<T>()> start) {
        try {
            QCoro::Task<T> running = start();
            if constexpr (std::is_void_v<T>) {
                co_await running;
                pending->reset();
                outcome.succeed();
            } else {
                T value = co_await running;
                pending->reset();
                outcome.succeed(value);
                co_return value;
            }
        } catch (...) {
            pending->reset();
            outcome.fail(std::current_exception());
            throw;
        }
    }

    Pending pending_;
};

}  // namespace platform::async
