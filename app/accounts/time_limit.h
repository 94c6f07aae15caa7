#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tandrell::accounts {

// The operation did not finish within its limit; it keeps running in the background.
class TimeLimitExceeded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// Fires once: when the operation ends or its limit passes, whichever comes first.
class RaceSignal : public QObject {
    Q_OBJECT
public:
    bool settled = false;
    void settle() {
        if (!settled) {
            settled = true;
            Q_EMIT done();
        }
    }
Q_SIGNALS:
    void done();
};

template <class T>
struct Race {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    RaceSignal signal;
    std::optional<Stored> result;
    std::exception_ptr failure;
    bool finished = false;
};

template <class T>
QCoro::Task<void> runInRace(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            race->result.emplace(true);
        } else {
            T value = co_await task;
            race->result.emplace(std::move(value));
        }
    } catch (...) {
        race->failure = std::current_exception();
    }
    race->finished = true;
    race->signal.settle();
}

}  // namespace detail

// Awaits `task` for at most `limit`. Past the limit it fails with TimeLimitExceeded while the task goes on
// running (its late result or failure is dropped); a failure of the task within the limit is rethrown.
template <class T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto race = std::make_shared<detail::Race<T>>();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &race->signal, &detail::RaceSignal::settle);
    timer.start(limit);
    detail::runInRace<T>(std::move(task), race);
    if (!race->signal.settled) {
        co_await qCoro(&race->signal, &detail::RaceSignal::done);
    }
    if (!race->finished) {
        throw TimeLimitExceeded("timed out after " + std::to_string(limit.count()) + " ms");
    }
    if (race->failure) {
        std::rethrow_exception(race->failure);
    }
    if constexpr (!std::is_void_v<T>) {
        co_return std::move(*race->result);
    }
}

}  // namespace tandrell::accounts
