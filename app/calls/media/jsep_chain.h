#pragma once

// A serial chain of steps: each appended step starts when the one before it has ended, in the order
// they were appended. A failing step logs its own failure and never breaks the chain.

#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <functional>

namespace tandrell::calls {

class JsepChain {
public:
    using Step = std::function<QCoro::Task<void>()>;

    JsepChain() = default;
    JsepChain(const JsepChain&) = delete;
    JsepChain& operator=(const JsepChain&) = delete;

    void append(Step step);
    // Forgets the steps that have not started; the running one ends on its own.
    void reset();
    // No step runs or waits.
    bool idle() const { return !running_ && steps_.empty(); }

private:
    QCoro::Task<void> drain();

    std::deque<Step> steps_;
    bool running_ = false;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::calls
