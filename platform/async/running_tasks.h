#pragma once

#include "platform/async/completion.h"
#include "platform/async/settle_from.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::async {

// The tasks an object runs for its callers, settled by the object when it goes away. A caller waits through
// `track`: it gets the task's outcome, or, once the object is destroyed (or calls `failAll`), the object's
// own error at once, from the event loop. The task itself runs on to its end and follows the lifetime rule
// (lifetime.h); what it yields after that is dropped with a debug line. Declare it after everything the tasks
// use, just before the Lifetime. Used from one thread.
class RunningTasks {
public:
    // `closed` makes the error the waiters get when the owner goes away.
    explicit RunningTasks(std::function<std::exception_ptr()> closed) : closed_(std::move(closed)) {}
    ~RunningTasks() { failAll(closed_()); }
    RunningTasks(const RunningTasks&) = delete;
    RunningTasks& operator=(const RunningTasks&) = delete;

    template <class T>
    QCoro::Task<T> track(QCoro::Task<T> task, std::string label) {
        Completion<T> outcome;
        forgetSettled();
        waiting_.push_back(Waiting{[outcome] { return outcome.settled(); },
                                   [outcome](std::exception_ptr failure) mutable {
                                       outcome.fail(failure);
                                   }});
        detail::settleFrom<T>(std::move(task), outcome, std::move(label),
                              detail::Late{"its owner was destroyed", false});
        return outcome.wait();
    }

    // Fails every caller still waiting with `failure`.
    void failAll(std::exception_ptr failure);
    // Tracked tasks whose callers still wait.
    int running() const;

private:
    struct Waiting {
        std::function<bool()> settled;
        std::function<void(std::exception_ptr)> fail;
    };
    void forgetSettled();

    std::function<std::exception_ptr()> closed_;
    std::vector<Waiting> waiting_;
};

}  // namespace platform::async
