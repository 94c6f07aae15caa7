// Edit, delete, forward and react: shown once the server has answered; forwarding changes nothing here.
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_errors.h"
#include "chat/engine/chat_session.h"
#include "chat/engine/session_failure.h"
#include "core/logging/logger_repository.h"

#include <set>

namespace tandrell::chat {

using core::models::Json;
using core::models::JsonValue;

QCoro::Task<void> ChatCubit::editMessage(std::optional<std::string> caption, std::int64_t messageId,
                                         std::string content) {
    if (!state().selectedConversation) {
        co_return;
    }
    // Taken before the wait, so that an answer arriving after the session has ended changes
    // nothing.
    auto alive = sessionToken();
    QCoro::Task<Json> editing = repository_.editChatMessage(messageId, content, caption);
    // The answer's content is not used. A failed request throws from here to the caller, and the
    // shown message stays as it was.
    co_await editing;
    if (alive.gone("editChatMessage")) {
        co_return;
    }
    // Copied after the wait, not before it: messages that arrived meanwhile would otherwise be
    // overwritten by the emit below.
    ChatState next = state();
    const JsonValue id{Json(messageId)};
    next.selectedConversationMessages.update(
        [&](const GetChatMessagesItem& message) -> std::optional<GetChatMessagesItem> {
            if (message.id != id) {
                // An empty result leaves this message unchanged.
                return std::nullopt;
            }
            GetChatMessagesItem edited = message;
            edited.content = content;
            edited.caption = caption;
            edited.isEdited = true;
            // This device's time, not one taken from the server's answer.
            edited.editedAt = core::DateTime::now();
            return edited;
        });
    emit(std::move(next));
}

QCoro::Task<void> ChatCubit::deleteMessage(GetChatMessagesItem message) {
    if (!state().selectedConversation) {
        co_return;
    }
    // Only an integer id can be sent to the server; a message with another kind of id is refused
    // before any request is made.
    if (!message.id.json().is_number_integer()) {
        throw ChatActionError("A message that is still being sent cannot be deleted");
    }
    auto alive = sessionToken();
    QCoro::Task<std::int64_t> deleting = repository_.deleteChatMessage(message.id.json().get<std::int64_t>());
    co_await deleting;
    if (alive.gone("deleteChatMessage")) {
        co_return;
    }
    ChatState next = state();
    // Matched by id in the current list, so it does not matter if the message moved or changed
    // during the wait; if it is already gone, nothing is erased.
    erase_if(next.selectedConversationMessages,
             [&message](const GetChatMessagesItem& shown) { return shown.id == message.id; });
    emit(std::move(next));
}

// The picker announces a forward to its user: a forward the guard swallowed, or one that reached fewer
// conversations than asked, is a failure here.
QCoro::Task<void> ChatCubit::forwardMessage(std::int64_t messageId,
                                            std::vector<std::int64_t> targetConversationIds) {
    // Captures the ids by value, so the request does not depend on this coroutine's parameters.
    std::function<QCoro::Task<Json>()> request = [this, messageId, targetConversationIds] {
        return repository_.forwardChatMessage(messageId, targetConversationIds);
    };
    QCoro::Task<std::optional<Json>> guarded = guardedCall(std::move(request));
    const std::optional<Json> answer = co_await guarded;
    if (!answer) {
        throw ChatActionError("The message was not forwarded");
    }
    // A set, so a target given twice counts once: targets 4, 4, 7 ask for two conversations, and
    // copies in 4 and 7 are enough.
    const std::set<std::int64_t> asked(targetConversationIds.begin(), targetConversationIds.end());
    std::set<std::int64_t> reached;
    bool named = false;
    for (const Json& copy : *answer) {
        // For an entry that is no object the iterator is only a placeholder; the test below checks
        // is_object() first and so never compares it.
        const auto id = copy.is_object() ? copy.find("conversationId") : Json::const_iterator{};
        if (copy.is_object() && id != copy.end() && id->is_number_integer()) {
            // Set by any readable conversation id, even one that was not asked for. If no entry
            // has one, the reach cannot be counted and the forward passes as done.
            named = true;
            if (asked.contains(id->get<std::int64_t>())) {
                reached.insert(id->get<std::int64_t>());
            }
        }
    }
    // With 4 and 7 asked, an answer naming only 4 fails with "1 of 2", and one naming only 9 fails
    // with "0 of 2".
    if (named && reached.size() < asked.size()) {
        throw ChatActionError("The message was forwarded to " + std::to_string(reached.size()) + " of " +
                              std::to_string(asked.size()) + " conversations");
    }
}

// Unlike the other actions, this one logs its failures instead of throwing them, so the caller
// cannot tell that a reaction did not go through.
QCoro::Task<void> ChatCubit::reactToMessage(std::string emoji, std::int64_t messageId) {
    auto alive = sessionToken();
    try {
        std::function<QCoro::Task<Json>()> request = [this, emoji, messageId] {
            return repository_.reactOnClientChatMessage(messageId, emoji);
        };
        QCoro::Task<std::optional<Json>> guarded = guardedCall(std::move(request));
        const std::optional<Json> answer = co_await guarded;
        if (alive.gone("reactOnClientChatMessage") || !answer) {
            co_return;
        }
        const auto reactions = answer->find("reactionsMap");
        if (reactions != answer->end()) {
            // Called inside the try: a map that cannot be read ends in the log below like a failed
            // request.
            updateMessageReactionsMap(JsonValue{Json(messageId)}, *reactions);
        }
    } catch (...) {
        // A failure that surfaces after the session ended is dropped without a log entry.
        if (alive.gone("reactOnClientChatMessage")) {
            co_return;
        }
        logger_.error("Error reacting to message: " + failureText(std::current_exception()));
    }
}

void ChatCubit::updateMessageReactionsMap(const JsonValue& messageId, const Json& reactions) {
    if (!reactions.is_object()) {
        throw core::models::JsonReadException("\"reactionsMap\" as a JSON object", "another kind");
    }
    // Every entry is read before the state is copied, so one bad entry throws and leaves the shown
    // reactions whole.
    OrderedMap<std::string, core::models::MessageReactionData> read;
    for (const auto& [emoji, reaction] : reactions.items()) {
        read.insertOrAssign(emoji, core::models::MessageReactionData::fromJson(reaction));
    }
    ChatState next = state();
    next.selectedConversationMessages.update(
        [&](const GetChatMessagesItem& message) -> std::optional<GetChatMessagesItem> {
            if (message.id != messageId) {
                return std::nullopt;
            }
            // The server's map replaces the old one instead of being merged, so an emoji missing
            // from it disappears from the message.
            return core::models::with(message, [&read](GetChatMessagesItem& m) { m.reactionsMap = read; });
        });
    emit(std::move(next));
}

}  // namespace tandrell::chat
