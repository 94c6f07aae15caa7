#pragma once

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QThread>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tandrell::core {

// One thread that runs database jobs strictly in the order they were given, off the event-loop thread.
class DatabaseThread {
public:
    DatabaseThread();
    // Runs every job given so far, then stops the thread.
    ~DatabaseThread();
    DatabaseThread(const DatabaseThread&) = delete;
    DatabaseThread& operator=(const DatabaseThread&) = delete;

    // Queues `job`; the future ends with its result or its exception.
    template <class Job>
    auto run(Job job) -> QFuture<std::invoke_result_t<Job&>> {
        using Result = std::invoke_result_t<Job&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        post([promise, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    job();
                } else {
                    promise->addResult(job());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

private:
    void post(std::function<void()> job);

    QThread thread_;
    std::unique_ptr<QObject> worker_;
};

}  // namespace tandrell::core
