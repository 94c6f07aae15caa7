#pragma once

#include <QCoroTask>
#include <QObject>
#include <exception>

namespace platform::http {

// A one-time outcome that any number of coroutines wait for: success or a failure that each waiter
// receives. Used to share one token refresh among the requests that need it.
class Completion : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return done_; }
    const std::exception_ptr& failure() const { return failure_; }
    // How many coroutines are waiting in wait() now.
    int waiting() const { return waiting_; }

    // Completes once; later calls are ignored. Waiters resume inside this call, in the order they came.
    void complete(std::exception_ptr failure = nullptr);
    // Resumes when complete has been called (at once when it already was); never throws.
    QCoro::Task<> wait();

Q_SIGNALS:
    void completed();

private:
    bool done_ = false;
    int waiting_ = 0;
    std::exception_ptr failure_;
};

}  // namespace platform::http
