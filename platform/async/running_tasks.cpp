#include "platform/async/running_tasks.h"

#include <algorithm>

namespace platform::async {

void RunningTasks::failAll(std::exception_ptr failure) {
    // A waiter resumes from the loop, never inside this call, so the list cannot change under us.
    std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    for (Waiting& entry : waiting) {
        entry.fail(failure);
    }
}

int RunningTasks::running() const {
    return static_cast<int>(std::count_if(waiting_.begin(), waiting_.end(),
                                          [](const Waiting& entry) { return !entry.settled(); }));
}

void RunningTasks::forgetSettled() {
    std::erase_if(waiting_, [](const Waiting& entry) { return entry.settled(); });
}

}  // namespace platform::async
