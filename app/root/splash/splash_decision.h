#pragma once

#include "core/models/call_status.h"
#include "core/models/json.h"
#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrell::accounts {
class AuthCubit;
}  // namespace tandrell::accounts
namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::shell {

struct SplashLimits {
    std::chrono::milliseconds startup{20'000};
    std::chrono::milliseconds sessionCheck{5'000};
    std::chrono::milliseconds silentSignIn{3'000};
    std::chrono::milliseconds deferredRefresh{1'800'000};
};

// The call the call record holder shows, as the splash decision sees it.
struct SplashCall {
    std::string uuid;
    core::models::CallStatus status = core::models::CallStatus::idle;
    bool showCallScreen = true;
};

// What the decision reads and calls besides the session holder; an unset entry yields nothing.
struct SplashServices {
    std::function<std::optional<SplashCall>()> currentCall;
    // Calls `changed` for every later state of the call record; the returned function stops that.
    std::function<std::function<void()>(std::function<void(std::optional<SplashCall>)> changed)> followCall;
    // True when the server reports the call as finished; false on any failure.
    std::function<QCoro::Task<bool>(std::string uuid)> isCallFinished;
    std::function<QCoro::Task<void>(std::int64_t conversationId)> selectConversationById;
    // The launch notification's answer ({"hasChatNotification", "iosMessageData"}); empty here.
    std::function<QCoro::Task<core::models::Json>()> hasChatNotification;
    std::function<QCoro::Task<void>()> onAppLaunchedFromNotification;
};

// Decides which routes come first after start: sign-in, e-mail verification, the chats or the call view. Its
// tasks keep it alive (the deferred refresh outlives the splash screen); they stop once the session holder is
// gone, and a run that meets a gone holder fails with platform::async::OwnerGone.
class SplashDecision : public std::enable_shared_from_this<SplashDecision> {
public:
    SplashDecision(accounts::AuthCubit& auth, core::LoggerRepository& logger, SplashServices services,
                   SplashLimits limits = {});

    // Runs the startup within its limit and gives the stack to apply; at the limit or on a failure the
    // stack set so far, or the fallback by the signed-in flag alone. Runs once.
    QCoro::Task<std::vector<QString>> run();

    const std::vector<QString>& targetRouteStack() const { return target_; }
    // Logs the stack that is being applied (called once, by whoever applies it).
    void logApplying() const;
    // The stack's first step has been taken: after the fast path, the deferred profile refresh starts now
    // (once), without waiting for it.
    void stackApplied();
    static QString stackText(const std::vector<QString>& stack);

private:
    static QCoro::Task<void> startup(std::shared_ptr<SplashDecision> self);
    QCoro::Task<void> decide(bool fromChatNotification, core::models::Json messageData);
    QCoro::Task<void> checkSession();
    QCoro::Task<void> openNotifiedConversation(const core::models::Json& data);
    QCoro::Task<void> checkCall();
    static QCoro::Task<void> deferredProfileRefresh(std::shared_ptr<SplashDecision> self);
    void ensureTarget();
    // Throws OwnerGone (after a debug line naming `step`) once the session holder is destroyed.
    void ensureSessionHolder(std::string_view step) const;
    bool signedIn() const;
    std::optional<SplashCall> call() const;
    static bool live(const SplashCall& call);

    accounts::AuthCubit& auth_;
    platform::async::LifetimeToken authAlive_;
    core::LoggerRepository& logger_;
    SplashServices services_;
    SplashLimits limits_;
    std::vector<QString> target_;
    bool fastPath_ = false;
    bool refreshStarted_ = false;
};

}  // namespace tandrell::shell
