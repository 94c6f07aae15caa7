#pragma once

// One GstPromise awaited on the Qt thread. The promise may be answered on any GStreamer thread; the
// reply is copied there and the waiting coroutine resumes on the Qt thread. A connection that closes
// first fails the operation instead of leaving the coroutine suspended.

#include "platform/rtc/gst_support.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace platform::rtc::detail {

class PromiseOp {
public:
    struct State {
        bool done = false;
        StructurePtr reply;
        QString error;
        std::coroutine_handle<> waiter;
        void finish(StructurePtr replyCopy, QString failure);
    };

    PromiseOp();
    // The promise to hand to a webrtcbin action; it stays owned by this operation.
    GstPromise* promise() const { return promise_; }
    std::weak_ptr<State> state() const { return state_; }
    ~PromiseOp();
    PromiseOp(const PromiseOp&) = delete;
    PromiseOp& operator=(const PromiseOp&) = delete;

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
        // The reply (may be empty for description setters); throws RtcError on failure.
        StructurePtr await_resume();
    };
    Awaiter wait() const { return Awaiter{state_}; }

    // Fails a pending operation from the Qt thread (connection closed); its waiter resumes later.
    static void fail(const std::weak_ptr<State>& state, const QString& reason);

private:
    std::shared_ptr<State> state_;
    GstPromise* promise_ = nullptr;
};

}  // namespace platform::rtc::detail
