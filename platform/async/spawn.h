#pragma once

#include "platform/async/async_log.h"

#include <QCoro/QCoroTask>

#include <string>
#include <utility>

namespace platform::async {

namespace detail {
template <class T>
QCoro::Task<void> runDetached(QCoro::Task<T> task, std::string label) {
    try {
        co_await task;
    } catch (...) {
        reportCurrentFailure(label);
    }
}
}  // namespace detail

// Starts a task nobody waits for. A failure is reported through the failure sink with the label and never
// escapes. Every task that is not awaited goes through here (scripts/test checks it).
template <class T>
void spawn(QCoro::Task<T> task, std::string label) {
    detail::runDetached(std::move(task), std::move(label));
}

}  // namespace platform::async
