// Search in the open conversation, on the server; only the latest search's answer is shown.
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_session.h"
#include "chat/engine/session_failure.h"
#include "core/logging/logger_repository.h"
#include "core/models/json_codec.h"

namespace tandrell::chat {

using core::models::Json;

namespace {

// Leaves messageSearchActive alone, so opening, closing and finishing a search can share it. The
// index returns to 0 together with the emptied results, so it cannot point past them.
void clearResults(ChatState& s) {
    s.messageSearchLoading = false;
    s.messageSearchResults.clear();
    s.messageSearchCurrentIndex = 0;
}

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

// Raising the epoch disowns a search still under way: its answer will find another number and be
// dropped.
void ChatCubit::openMessageSearch() {
    ++session_->searchEpoch;
    emit(core::models::with(state(), [](ChatState& s) {
        s.messageSearchActive = true;
        clearResults(s);
    }));
}

void ChatCubit::closeMessageSearch() {
    ++session_->searchEpoch;
    emit(core::models::with(state(), [](ChatState& s) {
        s.messageSearchActive = false;
        clearResults(s);
    }));
}

QCoro::Task<void> ChatCubit::searchMessages(std::string text) {
    // Raised before the checks below, so emptying the text also disowns a running search. If "ab"
    // runs as epoch 4 and "abc" starts epoch 5, the answer for "ab" compares 4 with 5 and is not
    // shown.
    const std::uint64_t epoch = ++session_->searchEpoch;
    const std::string query = trimmed(text);
    if (!state().selectedConversation || query.empty()) {
        emit(core::models::with(state(), clearResults));
        co_return;
    }
    auto alive = sessionToken();
    const std::int64_t conversationId = state().selectedConversation->id;
    // Earlier results stay visible while the new search loads; they are replaced when its answer
    // arrives.
    emit(core::models::with(state(), [](ChatState& s) { s.messageSearchLoading = true; }));
    std::function<QCoro::Task<std::vector<Json>>()> request = [this, conversationId, query] {
        return repository_.searchConversationMessages(conversationId, query);
    };
    std::vector<SearchResult> results;
    bool failed = false;
    try {
        QCoro::Task<std::optional<std::vector<Json>>> guarded = guardedCall(std::move(request));
        const std::optional<std::vector<Json>> answer = co_await guarded;
        if (alive.gone("searchConversationMessages")) {
            co_return;
        }
        // No answer from guardedCall counts as an empty result, not as a failure.
        for (const Json& found : answer.value_or(std::vector<Json>{})) {
            results.push_back(core::models::JsonCodec<SearchResult>::read(found));
        }
    } catch (...) {
        // Checked here as well, because the lines below use logger_ and the state.
        if (alive.gone("searchConversationMessages")) {
            co_return;
        }
        // Reading can throw after some results were collected; the flag keeps such a partial list
        // from being shown.
        failed = true;
        logger_.error("Error searching messages: " + failureText(std::current_exception()));
    }
    // The epoch catches a later, closed or reopened search; the id catches a change of
    // conversation.
    const bool current = epoch == session_->searchEpoch && state().selectedConversation &&
                         state().selectedConversation->id == conversationId;
    if (!current) {
        // A later search, another conversation or a closed search owns the results now; the first answer
        // still ends the loading.
        emit(core::models::with(state(), [](ChatState& s) { s.messageSearchLoading = false; }));
        co_return;
    }
    ChatState next = state();
    clearResults(next);
    if (!failed) {
        next.messageSearchResults = std::move(results);
    }
    emit(std::move(next));
}

void ChatCubit::searchNavigateNext() {
    const auto count = static_cast<std::int64_t>(state().messageSearchResults.size());
    if (count == 0) {
        return;
    }
    // Wraps at the end: with 3 results, index 2 gives 3, which is not below the count, so it
    // becomes 0.
    const std::int64_t index = state().messageSearchCurrentIndex + 1;
    emit(core::models::with(state(),
                            [&](ChatState& s) { s.messageSearchCurrentIndex = index < count ? index : 0; }));
}

void ChatCubit::searchNavigatePrev() {
    const auto count = static_cast<std::int64_t>(state().messageSearchResults.size());
    if (count == 0) {
        return;
    }
    // Wraps at the start: with 3 results, index 0 goes to 2. The check for an empty list above
    // keeps this from giving -1.
    const std::int64_t index = state().messageSearchCurrentIndex;
    emit(core::models::with(
        state(), [&](ChatState& s) { s.messageSearchCurrentIndex = index > 0 ? index - 1 : count - 1; }));
}

}  // namespace tandrell::chat
