#pragma once

#include <QCoro/QCoroTask>

namespace tandrell::accounts {

// Starts a task nobody waits for. The tasks given here report their own failures; anything left is dropped
// so that nothing escapes a detached task.
template <class T>
QCoro::Task<void> startDetached(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (...) {
    }
}

}  // namespace tandrell::accounts
