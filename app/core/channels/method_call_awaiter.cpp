/*
 * Turns a channel call that answers through a callback into one a coroutine can await.
 * invokeMethod() suspends on a MethodCallAwaiter, which sends the call with a ResumingResult; the
 * reply goes into an Answer both of them share, then the coroutine is resumed and await_resume()
 * returns the value or throws. The resumption runs inside the reply callback itself.
 */
#include "core/channels/method_call_awaiter.h"

#include <optional>
#include <variant>

namespace tandrell::core {
namespace {

// Shared ownership matters here: resuming may finish the coroutine and free the awaiter, yet the
// result's destructor still reads kind afterwards.
struct Answer {
    enum class Kind { none, success, error, notImplemented };
    Kind kind = Kind::none;
    ue::EncodableValue value;
    std::string code;
    std::optional<std::string> message;
};

// Resumes the waiting coroutine exactly once, whatever way the answer ends.
class ResumingResult : public ue::MethodResult {
public:
    ResumingResult(std::shared_ptr<Answer> answer, std::coroutine_handle<> waiter)
        : answer_(std::move(answer)), waiter_(waiter) {}
    // A result dropped without a reply still ends the wait; otherwise the coroutine would stay
    // suspended forever.
    ~ResumingResult() override {
        if (answer_->kind == Answer::Kind::none) {
            finish(Answer::Kind::notImplemented);
        }
    }

    using ue::MethodResult::success;
    void success(const ue::EncodableValue* result) override {
        if (result != nullptr) {
            answer_->value = *result;
        }
        // Comes last because finish() resumes the coroutine at once, and await_resume() takes the
        // value right then.
        finish(Answer::Kind::success);
    }
    void error(const std::string& code, const std::optional<std::string>& message,
               const ue::EncodableValue* details) override {
        answer_->code = code;
        answer_->message = message;
        if (details != nullptr) {
            answer_->value = *details;
        }
        finish(Answer::Kind::error);
    }
    void notImplemented() override { finish(Answer::Kind::notImplemented); }

private:
    void finish(Answer::Kind kind) {
        // The first outcome wins. After a normal reply the destructor sees a kind other than none,
        // so the handle is not resumed twice.
        if (answer_->kind != Answer::Kind::none) {
            return;
        }
        // Set before resuming: await_resume() would read none and throw MissingPluginException.
        answer_->kind = kind;
        waiter_.resume();
    }

    std::shared_ptr<Answer> answer_;
    std::coroutine_handle<> waiter_;
};

class MethodCallAwaiter {
public:
    MethodCallAwaiter(const ue::MethodChannel& channel, std::string method,
                      std::unique_ptr<ue::EncodableValue> arguments)
        : channel_(&channel),
          channelName_(channel.name()),
          method_(std::move(method)),
          arguments_(std::move(arguments)),
          answer_(std::make_shared<Answer>()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        // The arguments are moved out, so one awaiter can send only one call.
        channel_->invokeMethod(method_, std::move(arguments_),
                               std::make_unique<ResumingResult>(answer_, waiter));
    }
    ue::EncodableValue await_resume() {
        switch (answer_->kind) {
            case Answer::Kind::success:
                return std::move(answer_->value);
            case Answer::Kind::error:
                throw PlatformException(answer_->code, answer_->message, std::move(answer_->value));
            default:
                throw MissingPluginException(channelName_, method_);
        }
    }

private:
    // Used only to send: the channel may be gone by the time the answer comes.
    const ue::MethodChannel* channel_;
    // Copied at construction so that the exception text can be built without touching the channel.
    std::string channelName_;
    std::string method_;
    std::unique_ptr<ue::EncodableValue> arguments_;
    std::shared_ptr<Answer> answer_;
};

}  // namespace

QCoro::Task<ue::EncodableValue> invokeMethod(const ue::MethodChannel& channel, std::string method,
                                             std::unique_ptr<ue::EncodableValue> arguments) {
    MethodCallAwaiter answer(channel, std::move(method), std::move(arguments));
    ue::EncodableValue value = co_await std::move(answer);
    co_return value;
}

}  // namespace tandrell::core
