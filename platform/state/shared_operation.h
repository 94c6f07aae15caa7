#pragma once

#include <QtCore/QFuture>
#include <QtCore/QPromise>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace platform::state {

// One asynchronous operation that concurrent callers share: while a run is in progress, further
// callers wait for it and get its result or its failure; after it ends the next call starts afresh.
// Used from one thread.
template <class T>
class SharedOperation {
public:
    bool running() const { return pending_.has_value(); }

    // `start` yields the QCoro::Task<T> of one run.
    template <std::invocable F>
    QCoro::Task<T> run(F start) {
        // Handed on as a named copy: GCC 12 mis-copies lambda temporaries given to a coroutine by value.
        std::function<QCoro::Task<T>()> named = std::move(start);
        return runShared(named);
    }

private:
    QCoro::Task<T> runShared(std::function<QCoro::Task<T>()> start) {
        if (pending_) {
            QFuture<T> joined = *pending_;
            co_return co_await joined;
        }
        QPromise<T> promise;
        pending_ = promise.future();
        promise.start();
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            QCoro::Task<T> running = start();
            result.emplace(co_await running);
        } catch (...) {
            failure = std::current_exception();
        }
        pending_.reset();
        if (failure) {
            promise.setException(failure);
            promise.finish();
            std::rethrow_exception(failure);
        }
        promise.addResult(*result);
        promise.finish();
        co_return std::move(*result);
    }

    std::optional<QFuture<T>> pending_;
};

}  // namespace platform::state
