// The open thread: pages from the newest end, merged without duplicates in time order.
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_session.h"
#include "chat/engine/session_failure.h"
#include "core/logging/logger_repository.h"
#include "core/util/time_util.h"

#include <algorithm>

namespace tandrell::chat {

using core::models::JsonValue;

namespace {

constexpr const char* kFetchTimer = "fetchMessages";

using Thread = SharedList<GetChatMessagesItem>;

// Newest first: a message that arrives is most often at the end.
bool holds(const Thread& messages, const JsonValue& id) {
    return std::any_of(messages.rbegin(), messages.rend(),
                       [&id](const GetChatMessagesItem& message) { return message.id == id; });
}

// Into a list ordered by createdAt: after every message of the same time or earlier. False when the id is
// there already.
bool insertMessage(Thread& messages, const GetChatMessagesItem& message) {
    if (holds(messages, message.id)) {
        return false;
    }
    const auto at = message.createdAt.microsecondsSinceEpoch();
    const auto place = std::upper_bound(messages.begin(), messages.end(), at,
                                        [](std::int64_t time, const GetChatMessagesItem& other) {
                                            return time < other.createdAt.microsecondsSinceEpoch();
                                        });
    messages.insert(place, message);
    return true;
}

void stopFetchTimer() {
    try {
        core::TimeUtil::stop(kFetchTimer);
    } catch (const core::TimerNotStartedException&) {
        // Another load under the same label stopped it first.
    }
}

}  // namespace

SharedList<GetChatMessagesItem> ChatCubit::addMessage(const SharedList<GetChatMessagesItem>& messages,
                                                      const GetChatMessagesItem& message) {
    SharedList<GetChatMessagesItem> added = messages;
    insertMessage(added, message);
    return added;
}

void ChatCubit::setLoadingMoreMessages(bool loading) {
    emit(core::models::with(state(), [loading](ChatState& s) { s.loadingMoreMessages = loading; }));
}

// One page at a time: a call while a page of the same opening is on its way waits for that page instead of
// asking for one beside it.
QCoro::Task<void> ChatCubit::loadMessages() {
    if (!state().selectedConversation) {
        co_return;
    }
    Session& session = *session_;
    if (!session.threadLoad.running() || session.threadLoadEpoch != session.threadEpoch) {
        session.threadLoad = {};  // a page of an earlier opening goes on by itself and is dropped
        session.threadLoadEpoch = session.threadEpoch;
    }
    std::function<QCoro::Task<void>()> start = [this] {
        return loadNextThreadPage();
    };
    QCoro::Task<void> loading = session.threadLoad.run(std::move(start));
    co_await loading;
}

// The offset moves on only when the older page has arrived: a failed or dropped request is asked again.
QCoro::Task<void> ChatCubit::loadNextThreadPage() {
    const ChatState& current = state();
    if (!current.selectedConversation || current.loadingMessages) {
        co_return;
    }
    if (current.previousFetchMessages.empty() && current.messageOffset > 0) {
        co_return;  // the start of the conversation was reached
    }
    auto alive = sessionToken();
    const std::int64_t conversationId = current.selectedConversation->id;
    const std::int64_t offset =
        current.previousFetchMessages.empty() ? current.messageOffset : current.messageOffset + kChatPageSize;
    const std::uint64_t epoch = session_->threadEpoch;
    const bool newest = offset == 0;
    if (newest) {
        emit(core::models::with(state(), [](ChatState& s) { s.loadingMessages = true; }));
    }
    core::TimeUtil::start(kFetchTimer);
    std::function<QCoro::Task<std::vector<GetChatMessagesItem>>()> request = [this, conversationId, offset] {
        return repository_.getChatMessages(conversationId, offset);
    };
    std::optional<std::vector<GetChatMessagesItem>> page;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<std::vector<GetChatMessagesItem>>> guarded =
            guardedCall(std::move(request));
        page = co_await guarded;
        stopFetchTimer();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("getChatMessages") || session_->threadEpoch != epoch) {
        co_return;  // signed out, or another conversation was opened meanwhile
    }
    ChatState next = state();
    next.loadingMessages = false;
    if (failure || !page) {
        emit(std::move(next));
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    next.previousFetchMessages = SharedList<GetChatMessagesItem>(*page);
    next.messageOffset = offset;
    for (const GetChatMessagesItem& message : *page) {
        insertMessage(next.selectedConversationMessages, message);
    }
    emit(std::move(next));
}

// After a reconnect: what arrived during the outage, without touching the paging.
QCoro::Task<void> ChatCubit::mergeNewestPage() {
    if (!state().selectedConversation) {
        co_return;
    }
    auto alive = sessionToken();
    const std::int64_t conversationId = state().selectedConversation->id;
    const std::uint64_t epoch = session_->threadEpoch;
    std::function<QCoro::Task<std::vector<GetChatMessagesItem>>()> request = [this, conversationId] {
        return repository_.getChatMessages(conversationId, 0);
    };
    std::optional<std::vector<GetChatMessagesItem>> page;
    try {
        QCoro::Task<std::optional<std::vector<GetChatMessagesItem>>> guarded =
            guardedCall(std::move(request));
        page = co_await guarded;
    } catch (...) {
        if (alive.gone("catch-up thread")) {
            co_return;
        }
        logger_.error("Catch-up of the open thread failed: " + failureText(std::current_exception()));
        co_return;
    }
    if (!page || alive.gone("catch-up thread") || session_->threadEpoch != epoch) {
        co_return;
    }
    ChatState next = state();
    for (const GetChatMessagesItem& message : *page) {
        insertMessage(next.selectedConversationMessages, message);
    }
    emit(std::move(next));
}

void ChatCubit::updateMessage(const JsonValue& messageId, std::optional<std::string> caption,
                              std::optional<std::string> content, bool deleted,
                              std::optional<std::vector<Mention>> mentions) {
    ChatState next = state();
    auto& thread = next.selectedConversationMessages;
    if (deleted) {
        erase_if(thread,
                 [&messageId](const GetChatMessagesItem& message) { return message.id == messageId; });
        emit(std::move(next));
        return;
    }
    thread.update([&](const GetChatMessagesItem& message) -> std::optional<GetChatMessagesItem> {
        if (message.id != messageId) {
            return std::nullopt;
        }
        GetChatMessagesItem edited = message;
        if (content) {
            edited.content = *content;
        }
        if (caption) {
            edited.caption = caption;
        }
        if (mentions) {
            edited.mentions = *mentions;
        }
        edited.isEdited = true;
        edited.editedAt = core::DateTime::now();
        return edited;
    });
    emit(std::move(next));
}

void ChatCubit::updateMessageMedia(int index, const std::function<Media(const Media&)>& update,
                                   const JsonValue& messageId) {
    ChatState next = state();
    next.selectedConversationMessages.update(
        [&](const GetChatMessagesItem& message) -> std::optional<GetChatMessagesItem> {
            if (message.id != messageId) {
                return std::nullopt;
            }
            std::vector<Media> media = message.media.value_or(std::vector<Media>{});
            if (index < 0 || index >= static_cast<int>(media.size())) {
                return std::nullopt;
            }
            media[static_cast<std::size_t>(index)] = update(media[static_cast<std::size_t>(index)]);
            GetChatMessagesItem changed = message;
            changed.media = std::move(media);
            return changed;
        });
    emit(std::move(next));
}

}  // namespace tandrell::chat
