/*
 * Runs remote control commands one after another. push() stores a command and starts drain()
 * unless one is already running. drain() takes commands from the front until none wait, so a
 * command pushed during a run is picked up by the same loop.
 */
#include "calls/control/command_queue.h"

#include "calls/engine_line.h"
#include "platform/async/spawn.h"

#include <exception>

namespace tandrell::calls {

RemoteControlCommandQueue::RemoteControlCommandQueue(Run run, Allowed allowed, Log log)
    : run_(std::move(run)), allowed_(std::move(allowed)), log_(std::move(log)) {}

void RemoteControlCommandQueue::push(remote_control::RemoteControlEvent event, QString from) {
    // The command being run has already left waiting_ and does not count. With 32 waiting, the
    // next push logs 1 dropped, the one after it 2.
    if (waiting_.size() >= kMaxWaiting) {
        ++overflow_;
        log_("Remote control queue full, dropped " + std::to_string(overflow_) + " command(s)");
        return;
    }
    waiting_.push_back({std::move(event), std::move(from)});
    if (!busy_) {
        platform::async::spawn(drain(), "[TextRoom] remote control queue");
    }
}

void RemoteControlCommandQueue::dropWaiting() {
    if (!waiting_.empty()) {
        log_("Dropped " + std::to_string(waiting_.size()) + " waiting remote control command(s)");
    }
    waiting_.clear();
    overflow_ = 0;
}

QCoro::Task<void> RemoteControlCommandQueue::drain() {
    auto alive = lifetime_.token();
    busy_ = true;
    while (!waiting_.empty()) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        if (!allowed_(next.from)) {
            log_("Remote control no longer granted for " + next.from.toStdString() + ", dropping " +
                 next.event.action);
            continue;
        }
        try {
            co_await run_(std::move(next.event));
        } catch (...) {
            // Checked before log_ and the loop condition, since both use members that go with the
            // queue.
            if (alive.gone("remote control command")) {
                co_return;
            }
            log_("Remote control command failed: " + failureText(std::current_exception()));
            continue;
        }
        if (alive.gone("remote control command")) {
            co_return;
        }
    }
    overflow_ = 0;
    busy_ = false;
}

}  // namespace tandrell::calls
