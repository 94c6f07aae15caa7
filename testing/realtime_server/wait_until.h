#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace tandrell::testing {

// Generous: the conditions tests wait for normally hold within milliseconds.
inline constexpr int kDefaultWaitMs = 15000;

// Runs the event loop until the condition holds or the deadline passes; true when it held.
template <class Condition>
bool waitUntil(Condition condition, int ms = kDefaultWaitMs) {
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

}  // namespace tandrell::testing
