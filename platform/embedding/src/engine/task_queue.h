// The engine's main-loop queue: work posted from any thread runs later on the main thread, in order.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace ue::engine {

class TaskQueue {
public:
    using Task = std::function<void()>;

    // wake asks the main loop (from any thread) to call runPending soon.
    explicit TaskQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

    void post(Task task);
    // Runs the tasks queued before the call; tasks they post run on a later pass. A nested call (from a
    // nested event loop inside a task) runs nothing, so no handler ever runs inside another.
    int runPending();
    void clear();

private:
    void wakeLocked(std::unique_lock<std::mutex>& lock);

    std::function<void()> wake_;
    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool wakeScheduled_ = false;
    bool running_ = false;
    bool missedWake_ = false;
};

}  // namespace ue::engine
