/*
 * Runs queued coroutine steps one after another: append starts a single drain when none is
 * running, and drain takes steps until the queue is empty.
 */
#include "calls/media/jsep_chain.h"

#include "platform/async/spawn.h"

namespace tandrell::calls {

void JsepChain::append(Step step) {
    steps_.push_back(std::move(step));
    if (!running_) {
        running_ = true;
        platform::async::spawn(drain(), "[VoipCubit] remote description chain");
    }
}

void JsepChain::reset() {
    steps_.clear();
}

QCoro::Task<void> JsepChain::drain() {
    auto alive = lifetime_.token();
    while (!steps_.empty()) {
        // Taken off the queue before it runs, so reset() can clear the rest without touching it.
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        try {
            QCoro::Task<void> running = step();
            co_await running;
        } catch (...) {
            // Each step logs its own failure; the chain goes on.
        }
        if (alive.gone("remote description")) {
            co_return;
        }
    }
    running_ = false;
}

}  // namespace tandrell::calls
