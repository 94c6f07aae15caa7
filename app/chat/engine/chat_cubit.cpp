/*
 * Ties the chat engine's state to the signed-in account. Sign-in changes arrive through one
 * listener, which on sign-out swaps the session for a fresh one and on sign-in hands waiting
 * messages back to their sender. Coroutines hold a token of the session they started in, and state
 * changes go out through emit, which falls silent after close. Request failures are sorted here
 * into those that end the session, those only logged and those left to the caller.
 */
#include "chat/engine/chat_cubit.h"

#include "accounts/auth_cubit.h"
#include "chat/engine/chat_session.h"
#include "chat/engine/session_failure.h"
#include "core/api/api_error_notices.h"
#include "core/logging/logger_repository.h"

namespace tandrell::chat {

ChatCubit::ChatCubit(accounts::AuthCubit& auth, core::AuthRepository& repository,
                     core::LoggerRepository& logger, Options options)
    : StateHolder(ChatState{}),
      auth_(auth),
      repository_(repository),
      logger_(logger),
      options_(options),
      session_(std::make_unique<Session>()) {
    // Registered last, when session_ already exists, because onAuthState reads it without a null
    // check.
    authListener_ = auth_.listen([this](const accounts::AuthState& next) { onAuthState(next); });
}

// Defined here because destroying the unique_ptr needs the complete Session type, which the header
// only declares.
ChatCubit::~ChatCubit() = default;

QString ChatCubit::getChannel(std::int64_t conversationId) {
    return QStringLiteral("chat:") + QString::number(conversationId);
}

platform::async::LifetimeToken ChatCubit::sessionToken() const {
    return session_->lifetime.token();
}

platform::realtime::RealtimeClient* ChatCubit::realtimeClient() const {
    return session_->realtimeClient.get();
}

int ChatCubit::receivedPublications() const {
    return session_->receivedPublications;
}

ChatClock& ChatCubit::clock() const {
    return options_.clock ? *options_.clock : ChatClock::system();
}

void ChatCubit::emit(ChatState next) {
    if (!closed_) {
        publish(std::move(next));
    }
}

ChatState ChatCubit::withConversations(Conversations conversations) const {
    ChatState next = state();
    next.conversations = std::move(conversations);
    return next;
}

void ChatCubit::onAuthState(const accounts::AuthState& auth) {
    if (!auth.isLoggedIn) {
        endSession();
    } else if (!session_->carriedSends.empty()) {
        takeCarriedSends(auth.clientId);
    }
}

// Kept, the next account on this machine would see this one's conversations and events. The client's own
// messages that never reached the server wait, as failed ones, for the same account's next session.
void ChatCubit::endSession() {
    // The new session is in place before the old one is taken down, so session_ is not null while
    // the old connection closes.
    std::unique_ptr<Session> ended = std::exchange(session_, std::make_unique<Session>());
    ended->lifetime.end();
    if (ended->realtimeClient) {
        ended->realtimeClient->disconnectFromServer();
    }
    session_->carriedSends = std::move(ended->carriedSends);
    // Messages already posted are not carried, as the server has them; the others are marked
    // failed so that they can be sent again.
    for (auto& [tempId, send] : ended->sends) {
        if (!send.posted) {
            send.failed = true;
            session_->carriedSends.insert_or_assign(tempId, std::move(send));
        }
    }
    ended.reset();
    emit(ChatState{});
}

void ChatCubit::takeCarriedSends(std::optional<std::int64_t> account) {
    // Emptied in the same step, so that a later sign-in event finds nothing to take over twice.
    std::map<std::string, OutgoingSend> carried = std::exchange(session_->carriedSends, {});
    ChatState next = state();
    for (auto& [tempId, send] : carried) {
        if (send.message.senderClientId == account) {
            // Guards against listing the same temporary id twice.
            if (!next.isFailed(tempId)) {
                next.failedMessageIds.push_back(tempId);
            }
            session_->sends.insert_or_assign(tempId, std::move(send));
        }
    }
    restoreFailedMessages(next);
    emit(std::move(next));
}

QCoro::Task<void> ChatCubit::close() {
    session_->typingExpiryTimers.clear();
    closed_ = true;
    co_return;
}

// True means the failure is dealt with and the caller should give no result; false leaves it to
// the caller, as guardedCall does by rethrowing. A 403 falls under false here.
QCoro::Task<bool> ChatCubit::absorbSessionFailure(std::exception_ptr failure) {
    switch (classifyFailure(failure)) {
        case SessionFailure::refreshTokenExpired: {
            QCoro::Task<void> signingOut = signOutAfterExpiredRefresh(failure);
            co_await signingOut;
            co_return true;
        }
        case SessionFailure::networkRefresh:
            logger_.error("Chat: network error during token refresh (not logging out): " +
                          failureText(failure));
            co_return true;
        case SessionFailure::unauthorized:
            logger_.error("Chat: 401 unauthorized (not confirmed expiry, not logging out): " +
                          failureText(failure));
            co_return true;
        default:
            co_return false;
    }
}

QCoro::Task<void> ChatCubit::signOutAfterExpiredRefresh(std::exception_ptr failure) {
    logger_.error("Chat: refresh token expired (server rejected): " + failureText(failure));
    QCoro::Task<void> signingOut = auth_.endRefusedSession();
    co_await signingOut;
}

void ChatCubit::notifyTransportFailure(const std::exception_ptr& failure) {
    if (core::isUserNotifiableTransportError(failure)) {
        auth_.notifyError(failure);
    }
}

}  // namespace tandrell::chat
