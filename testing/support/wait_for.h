#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace tandrell::testkit {

// A deadline that only stops a broken test from hanging; tests never rely on it for timing.
inline constexpr std::chrono::seconds kWaitDeadline{30};

// Runs the Qt event loop until the task completes and gives its result. Unlike QCoro::waitFor, a failure of
// the task is rethrown here (instead of leaving the loop running forever), and a task that never completes
// fails the wait after kWaitDeadline.
template <typename T>
T waitFor(QCoro::Task<T> task, std::chrono::milliseconds deadline = kWaitDeadline) {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    std::exception_ptr failure;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                result.emplace(true);
            } else {
                result.emplace(co_await task);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(deadline);
        loop.exec();
    }
    if (!done) {
        throw std::runtime_error("waitFor: the task did not complete before the deadline");
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// The loop sleeps between events; this tick wakes it to look at the condition and the deadline again, for a
// condition another thread changes without posting an event.
inline constexpr std::chrono::milliseconds kWaitTick{10};

// Runs the Qt event loop until the condition holds; false when the deadline passed first (a broken test, or
// a test that lets the loop run for a short while on purpose).
template <class Condition>
bool waitUntil(Condition&& condition, std::chrono::milliseconds deadline = kWaitDeadline) {
    const QDeadlineTimer timer(deadline);
    // processEvents with a time limit drops WaitForMoreEvents and spins a whole core until the condition
    // holds, which starves the very work a busy machine's tests wait for.
    QTimer tick;
    tick.start(kWaitTick);
    while (!condition()) {
        if (timer.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Then all that this released (layouts, deferred work) before the condition is read again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(kWaitTick.count()));
    }
    return true;
}

template <class Condition>
bool waitUntil(Condition&& condition, int deadlineMs) {
    return waitUntil(std::forward<Condition>(condition), std::chrono::milliseconds(deadlineMs));
}

}  // namespace tandrell::testkit
