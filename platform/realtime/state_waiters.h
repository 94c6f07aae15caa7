#pragma once

#include "platform/async/completion.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QString>

#include <exception>
#include <vector>

namespace platform::realtime {

// Those who wait for the next state of a connection or a subscription, settled by its owner: at every change,
// and with the owner's closed error when it goes away. Used from one thread.
class StateWaiters {
public:
    // Resumes at the next change; fails with RealtimeTimeoutError(`timeoutMessage`) past `deadline`, or with
    // the owner's closed error. Nothing of the owner is needed while it waits.
    QCoro::Task<> nextChange(QDeadlineTimer deadline, QString timeoutMessage);
    // `waiter` succeeds at the next change (unless settled before) or fails with the closed error.
    void add(platform::async::Completion<void> waiter);
    void changed();
    void fail(std::exception_ptr closed);

private:
    std::vector<platform::async::Completion<void>> waiting_;
};

}  // namespace platform::realtime
