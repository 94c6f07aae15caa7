#pragma once

#include "platform/async/completion.h"
#include "platform/async/settle_from.h"

#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform::async {

// The operation did not finish within its limit; it keeps running on its own.
class TimeLimitExceeded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "30s" for whole seconds, else "250ms".
std::string limitText(std::chrono::milliseconds limit);

// Awaits `task` for at most `limit`. Past the limit it fails with TimeLimitExceeded while the task runs on;
// the late result is dropped with a debug line and a late failure goes to the failure sink under `label`. A
// failure within the limit is rethrown. Only the shared outcome is kept between the two sides, so the waiter,
// the task or their owners may go first. The task itself still follows the lifetime rule (lifetime.h) if it
// runs on an object.
template <class T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit, std::string label) {
    Completion<T> outcome;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [outcome, limit]() mutable {
        outcome.fail(std::make_exception_ptr(TimeLimitExceeded("timed out after " + limitText(limit))));
    });
    timer->start(limit);
    detail::settleFrom<T>(std::move(task), outcome, std::move(label), detail::Late{"its time limit", true});
    auto waiting = outcome.wait();
    if constexpr (std::is_void_v<T>) {
        co_await waiting;
    } else {
        T value = co_await waiting;
        co_return value;
    }
}

}  // namespace platform::async
