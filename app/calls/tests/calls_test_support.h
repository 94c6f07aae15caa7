#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace tandrell::calls::testing {

// Runs the event loop until the condition holds; false after a generous deadline (a broken test only).
inline bool waitUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10'000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Lets every queued delivery run.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

}  // namespace tandrell::calls::testing
