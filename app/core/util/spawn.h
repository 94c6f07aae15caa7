#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tandrell {

// Where failures of detached tasks go; stderr unless replaced.
using SpawnFailureSink = std::function<void(std::string_view label, std::string_view error)>;
SpawnFailureSink setSpawnFailureSink(SpawnFailureSink sink);
void reportSpawnFailure(std::string_view label, std::string_view error) noexcept;

namespace detail {
template <class T>
QCoro::Task<void> runDetached(QCoro::Task<T> task, std::string label) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        reportSpawnFailure(label, error.what());
    } catch (...) {
        reportSpawnFailure(label, "unknown failure");
    }
}
}  // namespace detail

// Starts a task nobody waits for; a failure is reported with the label, never escapes.
template <class T>
void spawn(QCoro::Task<T> task, std::string label) {
    detail::runDetached(std::move(task), std::move(label));
}

}  // namespace tandrell
