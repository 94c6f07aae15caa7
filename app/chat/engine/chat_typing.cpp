// Typing both ways: others' indicators with their expiry, and the client's own signals to the server.
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_session.h"
#include "chat/engine/session_failure.h"
#include "core/logging/logger_repository.h"

namespace tandrell::chat {

void ChatCubit::armTypingTtl(std::int64_t conversationId) {
    auto& timers = session_->typingExpiryTimers;
    timers.erase(conversationId);
    auto alive = sessionToken();
    timers[conversationId] = clock().start(options_.typingIndicatorTtl, false, [this, alive, conversationId] {
        if (!alive) {
            return;
        }
        // Dropping the entry drops this timer; nothing of it is touched afterwards.
        session_->typingExpiryTimers.erase(conversationId);
        if (closed_ || !state().typingMap.contains(conversationId)) {
            return;
        }
        ChatState next = state();
        next.typingMap.erase(conversationId);
        emit(std::move(next));
    });
}

void ChatCubit::clearTypingForConversation(std::int64_t conversationId) {
    session_->typingExpiryTimers.erase(conversationId);
    if (!state().typingMap.contains(conversationId)) {
        return;
    }
    ChatState next = state();
    next.typingMap.erase(conversationId);
    emit(std::move(next));
}

QCoro::Task<void> ChatCubit::notifyTyping(std::int64_t conversationId, bool isTyping) {
    const auto& open = state().selectedConversation;
    if (isTyping && (!open || open->id != conversationId)) {
        co_return;  // a heartbeat of a composer that is no longer shown
    }
    auto alive = sessionToken();
    try {
        QCoro::Task<core::models::Json> sending = repository_.notifyClientTyping(conversationId, isTyping);
        co_await sending;
    } catch (...) {
        if (alive.gone("notifyClientTyping")) {
            co_return;
        }
        logger_.debug("notifyTyping ignored error: " + failureText(std::current_exception()));
    }
}

}  // namespace tandrell::chat
