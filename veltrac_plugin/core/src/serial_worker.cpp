/*
 * Runs posted tasks one at a time, in posting order, on a single background thread. Posting and
 * the worker loop share a queue and a stop flag under one mutex, and a condition variable wakes
 * the worker. Destruction lets a running task finish but discards those still queued.
 */
#include "veltrac/serial_worker.h"

namespace veltrac_plugin {

// The thread may enter run() before this constructor returns, so the members it uses must be
// declared before thread_.
SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(tasks_);
    }
    wake_.notify_one();
    thread_.join();
    // Dropped here, on the owner's thread, after the worker has ended.
}

void SerialWorker::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialWorker::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (stopping_) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs without the lock, so a task may itself call post().
        task();
    }
}

}  // namespace veltrac_plugin
