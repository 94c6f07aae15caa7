/*
 * Works out the stack of routes the app opens with, from the session, a chat notification and an
 * ongoing call. run() puts a time limit on startup(), which asks about the notification, lets
 * decide() choose and then reports the launch. The choice travels in `target_`, and run() fills in
 * chats or login if it is still empty. A live call of a signed-in user takes a fast path past the
 * session check, and stackApplied() later starts a profile refresh for that case. The session
 * holder can vanish during a wait, so its lifetime token is tested before the state is used again.
 */
#include "root/splash/splash_decision.h"

#include "accounts/auth_cubit.h"
#include "core/logging/logger_repository.h"
#include "platform/async/completion.h"
#include "platform/async/spawn.h"
#include "platform/async/time_limit.h"
#include "platform/http/http_error.h"
#include "shell/routes/route_paths.h"

#include <QStringList>

namespace tandrell::shell {

namespace {

using core::models::CallStatus;
using core::models::Json;

std::string failureText(const std::exception_ptr& failure) {
    return platform::http::describeFailure(failure).toStdString();
}

// No call counts as over. This is not the exact opposite of live(): a status that neither function
// names is neither over nor live.
bool over(const std::optional<SplashCall>& call) {
    return !call || call->status == CallStatus::ended || call->status == CallStatus::rejected;
}

}  // namespace

// The lifetime token is taken while `auth` is known to exist, so later steps can learn that the
// holder is gone without touching the `auth_` reference.
SplashDecision::SplashDecision(accounts::AuthCubit& auth, core::LoggerRepository& logger,
                               SplashServices services, SplashLimits limits)
    : auth_(auth),
      authAlive_(auth.lifetimeToken()),
      logger_(logger),
      services_(std::move(services)),
      limits_(limits) {}

// Call this after a wait and before using `auth_`. The exception ends the calling coroutine at
// that point.
void SplashDecision::ensureSessionHolder(std::string_view step) const {
    if (authAlive_.gone(step)) {
        throw platform::async::OwnerGone("the session holder was destroyed");
    }
}

bool SplashDecision::signedIn() const {
    return auth_.state().isLoggedIn;
}

// An unset `currentCall` gives the same answer as no call, so callers need only one test.
std::optional<SplashCall> SplashDecision::call() const {
    return services_.currentCall ? services_.currentCall() : std::nullopt;
}

bool SplashDecision::live(const SplashCall& call) {
    return call.status == CallStatus::ringing || call.status == CallStatus::connecting ||
           call.status == CallStatus::connected;
}

// Only an empty target is filled, so a choice made before a timeout survives. If the limit strikes
// during the call check, {chats} stays as it is; if it strikes during the notification question, a
// signed-out user gets {login}.
void SplashDecision::ensureTarget() {
    if (target_.empty()) {
        target_ = {signedIn() ? paths::chats : paths::login};
    }
}

QString SplashDecision::stackText(const std::vector<QString>& stack) {
    QStringList parts(stack.begin(), stack.end());
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

void SplashDecision::logApplying() const {
    logger_.debug("Navigating to targetRouteStack: " + stackText(target_).toStdString());
}

// Does something only after the fast path, and then just once: the flag is set before the spawn,
// so a repeated call returns early. The shared pointer keeps the decision alive while the refresh
// runs.
void SplashDecision::stackApplied() {
    if (!fastPath_ || refreshStarted_) {
        return;
    }
    refreshStarted_ = true;
    platform::async::spawn(deferredProfileRefresh(shared_from_this()), "[Splash] profile refresh");
}

QCoro::Task<std::vector<QString>> SplashDecision::run() {
    // Holds the decision through the waits below, even if the caller lets go of its own pointer.
    std::shared_ptr<SplashDecision> self = shared_from_this();
    std::exception_ptr failure;
    bool timedOut = false;
    try {
        QCoro::Task<void> work = startup(self);
        QCoro::Task<void> limited =
            platform::async::withTimeLimit(std::move(work), limits_.startup, "[Splash] startup");
        co_await limited;
    } catch (const platform::async::TimeLimitExceeded&) {
        // The handlers only record the outcome, because the session holder has to be checked
        // before the login state is read.
        timedOut = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Stands outside the try block, so a vanished holder reaches the caller as an exception and is
    // not logged as a non-fatal failure with a route to follow.
    ensureSessionHolder("[Splash] startup");
    if (timedOut) {
        logger_.warning("Splash: startup timed out (20s); forcing navigation");
    } else if (failure) {
        logger_.warning("Splash: startup failed (non-fatal): " + failureText(failure) + "\n");
    }
    ensureTarget();
    co_return target_;
}

// Runs on after the startup limit too: the decision lives on through `self`, the session holder may not.
QCoro::Task<void> SplashDecision::startup(std::shared_ptr<SplashDecision> self) {
    // The empty object stands in when there is no notification service, and reads as an ordinary
    // start.
    Json answer = Json::object();
    if (self->services_.hasChatNotification) {
        QCoro::Task<Json> ask = self->services_.hasChatNotification();
        answer = co_await ask;
    }
    // An answer that is not an object counts as no notification. The type is tested first because
    // value() throws on anything else.
    const bool fromNotification = answer.is_object() && answer.value("hasChatNotification", false) == true;
    const Json data = answer.is_object() ? answer.value("iosMessageData", Json()) : Json();
    QCoro::Task<void> decision = self->decide(fromNotification, data);
    co_await decision;
    // Comes after decide(), so an exception there skips the report and leaves run() to log the
    // failure.
    if (self->services_.onAppLaunchedFromNotification) {
        QCoro::Task<void> launched = self->services_.onAppLaunchedFromNotification();
        co_await launched;
    }
}

// `messageData` is taken by value so that it lives in this coroutine's frame;
// openNotifiedConversation() only refers to it while being awaited here.
QCoro::Task<void> SplashDecision::decide(bool fromChatNotification, Json messageData) {
    std::shared_ptr<SplashDecision> self = shared_from_this();
    ensureSessionHolder("[Splash] decision");
    const std::optional<SplashCall> current = call();
    // Checked before any network wait, so a call in progress opens at once as {chats, call}. A
    // signed-out user with a live call takes the longer way below.
    if (signedIn() && current && live(*current)) {
        logger_.info("Splash: FSI-accept fast-path engaged (uuid=" + current->uuid + ", status=" +
                     core::models::toString(current->status) + "); skipping /getClient + /getCallStatus");
        target_ = {paths::chats, paths::call};
        fastPath_ = true;
        co_return;
    }
    // This can change the login state, so signedIn() is read afresh afterwards.
    QCoro::Task<void> session = checkSession();
    co_await session;
    ensureSessionHolder("[Splash] session check");

    if (signedIn() && !auth_.state().isEmailVerified) {
        target_ = {paths::login, paths::emailVerification};
    } else if (signedIn()) {
        // Set before the wait below, so that a timeout while the conversation opens still leaves
        // the chats page to go to.
        target_ = {paths::chats};
        if (fromChatNotification) {
            QCoro::Task<void> open = openNotifiedConversation(messageData);
            co_await open;
            target_ = {paths::chats, paths::conversation};
        }
    } else {
        target_ = {paths::login};
    }
    // Runs last because a live call replaces the stack chosen above, even one that leads to a
    // notified conversation.
    QCoro::Task<void> callCheck = checkCall();
    co_await callCheck;
    ensureSessionHolder("[Splash] call check");
    ensureTarget();
}

// A signed-in session is validated first; whoever is signed out after that, including by the
// validation, is tried with the saved credentials. Timeouts and errors are logged and do not stop
// the startup. If validation times out while `isLoggedIn` stays true, the second step is skipped
// and routing goes on with that state.
QCoro::Task<void> SplashDecision::checkSession() {
    if (signedIn()) {
        std::exception_ptr failure;
        bool timedOut = false;
        try {
            QCoro::Task<std::optional<core::models::GetClientResponse>> check = auth_.getClient(true);
            QCoro::Task<std::optional<core::models::GetClientResponse>> limited =
                platform::async::withTimeLimit(std::move(check), limits_.sessionCheck,
                                               "[Splash] session check");
            co_await limited;
        } catch (const platform::async::TimeLimitExceeded&) {
            timedOut = true;
        } catch (...) {
            failure = std::current_exception();
        }
        ensureSessionHolder("[Splash] session check");
        if (timedOut) {
            logger_.warning("Splash: startup session validation timed out (5s); routing on hydrated state");
        } else if (failure) {
            logger_.warning("Splash: startup session validation failed (non-fatal): " + failureText(failure));
        }
    }
    if (!signedIn()) {
        std::exception_ptr failure;
        bool timedOut = false;
        bool succeeded = false;
        try {
            QCoro::Task<bool> attempt = auth_.tryAutoLoginFromSavedCredentials();
            QCoro::Task<bool> limited = platform::async::withTimeLimit(
                std::move(attempt), limits_.silentSignIn, "[Splash] silent re-auth");
            succeeded = co_await limited;
        } catch (const platform::async::TimeLimitExceeded&) {
            timedOut = true;
        } catch (...) {
            failure = std::current_exception();
        }
        ensureSessionHolder("[Splash] silent re-auth");
        // The result only selects the log line; decide() routes by signedIn(). A plain false, with
        // no timeout or error, logs nothing.
        if (succeeded) {
            logger_.info("Splash: silent re-auth from saved credentials succeeded");
        } else if (timedOut) {
            logger_.warning("Splash: silent re-auth timed out (3s); falling through to /login");
        } else if (failure) {
            logger_.warning("Splash: silent re-auth threw (non-fatal): " + failureText(failure));
        }
    }
}

QCoro::Task<void> SplashDecision::openNotifiedConversation(const Json& data) {
    logger_.debug("iosmessage " + data.dump());
    // The object test must come first, as value() throws on other types. A missing `eventType`
    // becomes null, which does not equal "chat".
    if (!data.is_object() || data.value("eventType", Json()) != "chat") {
        co_return;
    }
    logger_.debug("App launched from notification: " + data.dump());
    const Json id = data.value("conversationId", Json());
    std::optional<std::int64_t> conversationId;
    // The id may arrive as a number or as text: 42 and "42" both give 42. A missing id, 4.5 or
    // "4x" leaves it empty, and no conversation is selected.
    if (id.is_number_integer()) {
        conversationId = id.get<std::int64_t>();
    } else if (id.is_string()) {
        bool ok = false;
        const qlonglong parsed = QString::fromStdString(id.get<std::string>()).toLongLong(&ok);
        if (ok) {
            conversationId = parsed;
        }
    }
    if (conversationId && services_.selectConversationById) {
        QCoro::Task<void> select = services_.selectConversationById(*conversationId);
        co_await select;
    }
}

QCoro::Task<void> SplashDecision::checkCall() {
    const std::optional<SplashCall> current = call();
    if (!current) {
        co_return;
    }
    bool finished = false;
    if (services_.isCallFinished) {
        try {
            QCoro::Task<bool> ask = services_.isCallFinished(current->uuid);
            finished = co_await ask;
        } catch (...) {
            // A failed question counts as not finished, just like an unset service, so an error
            // does not hide a live call.
            finished = false;
        }
    }
    ensureSessionHolder("[Splash] call check");
    const std::string yes = "true";
    const std::string no = "false";
    logger_.info("handleIncomingCallNavigation()");
    logger_.info("callStatus: " + core::models::toString(current->status));
    logger_.info("showCallScreen: " + (current->showCallScreen ? yes : no));
    logger_.info("isCallFinished: " + (finished ? yes : no));
    logger_.info("isLoggedIn: " + (signedIn() ? yes : no));
    // A connected call that is not finished gives {chats, call}. A ringing one reported as
    // finished leaves the earlier target alone.
    if (signedIn() && !finished && live(*current)) {
        target_ = {paths::chats, paths::call};
    }
}

// Holds the profile request back until the call is over, so it does not run alongside the call. If
// the call has already ended, or cannot be followed, the wait is skipped.
QCoro::Task<void> SplashDecision::deferredProfileRefresh(std::shared_ptr<SplashDecision> self) {
    if (!over(self->call()) && self->services_.followCall) {
        platform::async::Completion<void> ended;
        std::function<void()> stop =
            self->services_.followCall([ended](std::optional<SplashCall> next) mutable {
                if (over(next)) {
                    ended.succeed();
                }
            });
        QCoro::Task<void> limited = platform::async::withTimeLimit(
            ended.wait(), self->limits_.deferredRefresh, "[Splash] deferred profile refresh");
        bool timedOut = false;
        try {
            co_await limited;
        } catch (const platform::async::TimeLimitExceeded&) {
            timedOut = true;
        }
        // What follows the call belongs to the session's world; it is gone when the holder is.
        if (self->authAlive_.gone("[Splash] deferred profile refresh")) {
            co_return;
        }
        // Reached both when the call ends and when the limit passes, so the listener is cancelled
        // before the timeout returns. The stop function may be empty.
        if (stop) {
            stop();
        }
        if (timedOut) {
            self->logger_.info("Splash fast-path: deferred getClient timed out (30m); skipping");
            co_return;
        }
    }
    // Read after the wait, so a user who signed out during the call gets no refresh.
    if (self->signedIn()) {
        try {
            QCoro::Task<std::optional<core::models::GetClientResponse>> refresh = self->auth_.getClient();
            co_await refresh;
        } catch (...) {
            // The request is a wait too, so the holder is tested again before the failure is
            // logged.
            if (self->authAlive_.gone("[Splash] deferred profile refresh")) {
                co_return;
            }
            self->logger_.warning("Splash fast-path: deferred getClient failed (non-fatal): " +
                                  failureText(std::current_exception()));
        }
    }
}

}  // namespace tandrell::shell
