/*
 * Turns a GstPromise into something a coroutine can await. The change callback copies the reply or
 * an error text on the answering thread and posts it to the Qt thread, where State::finish stores
 * it and resumes the waiter. PromiseOp::fail can settle the same State earlier, and whichever
 * comes first wins.
 */
#include "platform/rtc/gst_promise_op.h"

#include "platform/rtc/rtc_types.h"

namespace platform::rtc::detail {

namespace {

void onPromiseChanged(GstPromise* promise, gpointer data) {
    auto state = *static_cast<std::shared_ptr<PromiseOp::State>*>(data);
    StructurePtr copy;
    QString failure;
    const GstPromiseResult result = gst_promise_wait(promise);  // already decided: returns at once
    if (result == GST_PROMISE_RESULT_REPLIED) {
        // A missing reply is no failure: the copy stays empty and the awaiter gets a null pointer.
        if (const GstStructure* reply = gst_promise_get_reply(promise)) {
            GError* error = nullptr;
            if (gst_structure_has_field(reply, "error") &&
                gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr) && error) {
                failure = QString::fromUtf8(error->message);
                g_error_free(error);
            } else {
                // The promise owns its reply, so a copy is needed to outlive it.
                copy.reset(gst_structure_copy(reply));
            }
        }
    } else {
        failure = result == GST_PROMISE_RESULT_EXPIRED ? QStringLiteral("operation expired")
                                                       : QStringLiteral("operation interrupted");
    }
    // std::function needs a copyable callable, and the unique pointer is not; the shared wrapper
    // makes the capture copyable.
    auto shared = std::make_shared<StructurePtr>(std::move(copy));
    postToQt([state, shared, failure] { state->finish(std::move(*shared), failure); });
}

}  // namespace

void PromiseOp::State::finish(StructurePtr replyCopy, QString failure) {
    if (done) {
        return;
    }
    done = true;
    reply = std::move(replyCopy);
    error = std::move(failure);
    if (auto handle = std::exchange(waiter, {})) {
        handle.resume();
    }
}

PromiseOp::PromiseOp() : state_(std::make_shared<State>()) {
    promise_ = gst_promise_new_with_change_func(
        &onPromiseChanged, new std::shared_ptr<State>(state_),
        [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
}

PromiseOp::~PromiseOp() {
    gst_promise_unref(promise_);
}

// An empty error means success, so a reason given to fail() must not be empty. The reply is moved
// out, so it can be taken once.
StructurePtr PromiseOp::Awaiter::await_resume() {
    if (!state->error.isEmpty()) {
        throw RtcError(state->error.toStdString());
    }
    return std::move(state->reply);
}

void PromiseOp::fail(const std::weak_ptr<State>& state, const QString& reason) {
    // A null lock means the operation and its waiter are already gone, which is why callers may
    // keep weak states around.
    auto locked = state.lock();
    if (!locked || locked->done) {
        return;
    }
    // Decided now, so a reply already on its way is ignored; the waiter resumes from the event loop.
    locked->done = true;
    locked->error = reason;
    if (auto handle = std::exchange(locked->waiter, {})) {
        postToQt([handle] { handle.resume(); });
    }
}

}  // namespace platform::rtc::detail
