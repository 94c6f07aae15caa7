/*
 * Queues tasks under one mutex but runs them, and calls wake_, with it released, so that either
 * may post again; wakeScheduled_ keeps a burst of posts down to one wake.
 */
#include "task_queue.h"

namespace ue::engine {

void TaskQueue::wakeLocked(std::unique_lock<std::mutex>& lock) {
    if (wakeScheduled_ || tasks_.empty()) {
        return;
    }
    wakeScheduled_ = true;
    lock.unlock();
    if (wake_)
        wake_();
    lock.lock();
}

void TaskQueue::post(Task task) {
    std::unique_lock<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    wakeLocked(lock);
}

int TaskQueue::runPending() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (running_) {
        missedWake_ = true;
        return 0;
    }
    running_ = true;
    wakeScheduled_ = false;
    size_t count = tasks_.size();
    int ran = 0;
    for (; count > 0 && !tasks_.empty(); --count) {
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        ++ran;
        lock.lock();
    }
    running_ = false;
    // A nested loop used up a wake: if task A posts B and then opens a dialog, B's wake arrives
    // while running_ is set. Clearing wakeScheduled_ lets wakeLocked send another, or B would stay
    // queued.
    if (missedWake_) {
        missedWake_ = false;
        wakeScheduled_ = false;
    }
    wakeLocked(lock);
    return ran;
}

void TaskQueue::clear() {
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(tasks_);
    }
}

}  // namespace ue::engine
