// The conversation list: pages from the server, one refreshed entry, opening and closing a conversation,
// mute and pin flipped at once and reconciled with the server.
#include "accounts/auth_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_session.h"
#include "chat/engine/session_failure.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/async/when_all.h"

namespace tandrell::chat {

namespace {

// Builds the ordered list from one server answer. When an id comes twice, the later entry's data
// wins: ids 7, 9, 7 give two entries, 7 then 9, with 7 holding the third item's data.
Conversations pageOf(std::vector<GetChatItem> received) {
    Conversations page;
    page.reserve(received.size());
    for (GetChatItem& conversation : received) {
        const std::int64_t id = conversation.id;
        page.insertOrAssign(id, std::move(conversation));  // a repeated id keeps its first place
    }
    return page;
}

// A thread starts over from its newest page.
void restartPaging(ChatState& state) {
    state.previousFetchMessages.clear();
    state.messageOffset = 0;
    // Drops the loading flag as well, so a caller whose page is still on its way has to set it
    // again afterwards, as selectConversation does.
    state.loadingMessages = false;
}

}  // namespace

// Replaces the whole list with the first page and starts paging again at offset 0. An empty result
// can also mean an ended session or a failure handled here; in those cases the list in the state
// is not replaced. Failures classified as other are rethrown to the caller.
QCoro::Task<Conversations> ChatCubit::loadConversations(bool triggerLoading) {
    // Taken before the first wait, so that it belongs to the session that asks. Taken after the
    // answer, it could belong to the next session and let an old answer through.
    auto alive = sessionToken();
    if (triggerLoading) {
        emit(core::models::with(state(), [](ChatState& s) { s.isConversationsLoading = true; }));
    }
    // Kept for use after the handler, because C++ does not allow co_await inside a catch block and
    // the sign-out below has to wait.
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<GetChatItem>> fetching = repository_.getChats(0);
        std::vector<GetChatItem> received = co_await fetching;
        if (alive.gone("getChats")) {
            co_return Conversations{};
        }
        // Measured on the raw answer, before repeated ids are merged. If the page size were 20, an
        // answer of 20 items with one repeat gives 19 entries but still counts as full, so paging
        // goes on.
        const bool full = static_cast<std::int64_t>(received.size()) >= kChatPageSize;
        Conversations page = pageOf(std::move(received));
        // Read only after the wait, so that whatever else changed in the state meanwhile is kept.
        ChatState next = state();
        next.conversations = page;
        next.conversationOffset = 0;
        next.hasMoreConversations = full;
        // Also releases a flag that loadMoreConversations left set after a refused refresh token;
        // otherwise its guard would keep blocking further pages.
        next.isLoadingMoreConversations = false;
        // A silent reload leaves this flag alone, since another call may have raised it and still
        // be loading.
        if (triggerLoading) {
            next.isConversationsLoading = false;
        }
        emit(std::move(next));
        co_return page;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("getChats")) {
        co_return Conversations{};
    }
    // Cleared ahead of the switch, so that every way out below, the rethrow included, leaves the
    // list without a loading mark.
    if (triggerLoading) {
        emit(core::models::with(state(), [](ChatState& s) { s.isConversationsLoading = false; }));
    }
    const std::string text = failureText(failure);
    switch (classifyFailure(failure)) {
        case SessionFailure::refreshTokenExpired: {
            logger_.error("loadConversations: refresh token expired: " + text);
            QCoro::Task<void> signingOut = auth_.endRefusedSession();
            co_await signingOut;
            co_return Conversations{};
        }
        case SessionFailure::networkRefresh:
            logger_.error("loadConversations: network error during refresh (not logging out): " + text);
            co_return Conversations{};
        case SessionFailure::unauthorized:
            logger_.error("loadConversations: 401 unauthorized (not logging out): " + text);
            co_return Conversations{};
        case SessionFailure::forbidden:
            logger_.error("loadConversations: 403 forbidden (not logging out): " + text);
            co_return Conversations{};
        case SessionFailure::other:
            break;
    }
    // The user is told only of failures that count as notifiable transport errors; the caller gets
    // the exception either way.
    notifyTransportFailure(failure);
    std::rethrow_exception(failure);
}

// Fetches the next page through loadNextPage, which lowers the loading flag itself when an answer
// arrives; this method lowers it after a failure. No request failure reaches the caller. The
// offset moves only with a page that arrived, so after a failed request the next call asks for the
// same page again.
QCoro::Task<void> ChatCubit::loadMoreConversations() {
    // No wait lies between this check and raising the flag, so two calls in quick succession
    // cannot both fetch the same page.
    if (!state().hasMoreConversations || state().isLoadingMoreConversations) {
        co_return;
    }
    auto alive = sessionToken();
    emit(core::models::with(state(), [](ChatState& s) { s.isLoadingMoreConversations = true; }));
    std::exception_ptr failure;
    try {
        QCoro::Task<void> loading = loadNextPage();
        co_await loading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || alive.gone("loadMoreConversations")) {
        co_return;
    }
    const std::string text = failureText(failure);
    switch (classifyFailure(failure)) {
        case SessionFailure::refreshTokenExpired: {
            logger_.error("loadMoreConversations: refresh token expired: " + text);
            QCoro::Task<void> signingOut = auth_.endRefusedSession();
            co_await signingOut;
            co_return;  // the flag stays until the next first page
        }
        case SessionFailure::networkRefresh:
            logger_.error("loadMoreConversations: network error (not logging out): " + text);
            break;
        case SessionFailure::unauthorized:
            logger_.error("loadMoreConversations: 401 (not logging out): " + text);
            break;
        default:
            logger_.error("loadMoreConversations: unexpected error: " + text);
            notifyTransportFailure(failure);
            break;
    }
    emit(core::models::with(state(), [](ChatState& s) { s.isLoadingMoreConversations = false; }));
}

// Appends one page to the list and then activates its conversations. Failures pass through to
// loadMoreConversations, including one from the activation, when the page itself is already in the
// list.
QCoro::Task<void> ChatCubit::loadNextPage() {
    auto alive = sessionToken();
    // The stored offset is that of the last page loaded. With a page size of 20, the first page
    // leaves 0, so this asks for 20, then 40.
    const std::int64_t offset = state().conversationOffset + kChatPageSize;
    QCoro::Task<std::vector<GetChatItem>> fetching = repository_.getChats(offset);
    std::vector<GetChatItem> received = co_await fetching;
    if (alive.gone("getChats")) {
        co_return;
    }
    ChatState next = state();
    next.isLoadingMoreConversations = false;
    // Reached when the total is an exact multiple of the page size: with 40 conversations and
    // pages of 20, the second page is full and promises more, and the third comes back empty. The
    // offset stays at the last page that held something.
    if (received.empty()) {
        next.hasMoreConversations = false;
        emit(std::move(next));
        co_return;
    }
    next.hasMoreConversations = static_cast<std::int64_t>(received.size()) >= kChatPageSize;
    next.conversationOffset = offset;
    std::vector<std::int64_t> ids;
    ids.reserve(received.size());
    // An entry already in the list, for instance one pushed down to this page by newer
    // conversations, is overwritten in place and not listed twice.
    for (GetChatItem& conversation : received) {
        ids.push_back(conversation.id);
        next.conversations.insertOrAssign(conversation.id, std::move(conversation));
    }
    emit(std::move(next));
    QCoro::Task<void> activating = activatePage(std::move(ids));
    co_await activating;
}

// After a reconnect: the first page merged into what is loaded, so that a scrolled list keeps its pages and
// the open conversation its entry; the open one is refreshed on its own when the first page does not hold it,
// and conversations new to the list are activated.
QCoro::Task<void> ChatCubit::mergeFirstConversationPage() {
    auto alive = sessionToken();
    std::function<QCoro::Task<std::vector<GetChatItem>>()> request = [this] {
        return repository_.getChats(0);
    };
    // Session and refresh failures come back as an empty optional and leave the list as it is; any
    // other failure is thrown on to the caller of this method.
    QCoro::Task<std::optional<std::vector<GetChatItem>>> guarded = guardedCall(std::move(request));
    std::optional<std::vector<GetChatItem>> received = co_await guarded;
    if (alive.gone("getChats") || !received) {
        co_return;
    }
    ChatState next = state();
    // A full first page says nothing about the end of a list scrolled further. With offset 40 and
    // the end already reached, taking it over would turn hasMoreConversations on again.
    if (next.conversationOffset == 0) {
        next.hasMoreConversations = static_cast<std::int64_t>(received->size()) >= kChatPageSize;
    }
    std::vector<std::int64_t> added;
    bool holdsOpen = false;
    for (GetChatItem& conversation : *received) {
        const std::int64_t id = conversation.id;
        // Has to come before the insertion, after which every id would be found. An id repeated in
        // the answer is thereby also added only once.
        if (!next.conversations.contains(id)) {
            added.push_back(id);
        }
        holdsOpen = holdsOpen || (next.selectedConversation && next.selectedConversation->id == id);
        next.conversations.insertOrAssign(id, std::move(conversation));
    }
    // The id is copied out here because the state is moved away on the next line.
    const std::optional<std::int64_t> open =
        next.selectedConversation ? std::optional<std::int64_t>(next.selectedConversation->id) : std::nullopt;
    emit(std::move(next));
    // Both steps are started as they are put in the list and awaited together, so activating new
    // conversations does not wait for the open one's refresh.
    std::vector<QCoro::Task<void>> steps;
    if (open && !holdsOpen) {
        steps.push_back(updateConversation(*open));
    }
    if (!added.empty()) {
        steps.push_back(activatePage(std::move(added)));
    }
    QCoro::Task<void> all = platform::async::whenAll(std::move(steps));
    co_await all;
}

// Refreshes one entry, or adds it when the list lacks it. Only the list changes; the copy in
// selectedConversation stays as it was. Failures are logged and not passed on, and only a refused
// refresh token ends the session.
QCoro::Task<void> ChatCubit::updateConversation(std::int64_t conversationId) {
    auto alive = sessionToken();
    std::exception_ptr failure;
    try {
        QCoro::Task<GetChatItem> fetching = repository_.getChatInfo(conversationId);
        GetChatItem fetched = co_await fetching;
        if (alive.gone("getChatInfo")) {
            co_return;
        }
        // The list is taken after the wait, so a mute or pin flipped while the request ran is the
        // one carried over below.
        Conversations conversations = state().conversations;
        // Mute and pin are the client's own; a flip may still be on its way to the server.
        if (const GetChatItem* known = conversations.find(conversationId)) {
            fetched.isMuted = known->isMuted;
            fetched.isPinned = known->isPinned;
        }
        conversations.insertOrAssign(conversationId, std::move(fetched));
        emit(withConversations(std::move(conversations)));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("getChatInfo")) {
        co_return;
    }
    logger_.error("updateConversation(" + std::to_string(conversationId) +
                  ") failed: " + failureText(failure));
    if (classifyFailure(failure) == SessionFailure::refreshTokenExpired) {
        QCoro::Task<void> ending = auth_.endRefusedSession();
        co_await ending;
    }
}

// The open conversation selected again keeps its thread, and a page on its way still lands.
void ChatCubit::selectConversation(const GetChatItem& conversation) {
    ChatState next = state();
    const bool same = next.selectedConversation && next.selectedConversation->id == conversation.id;
    // Remembered before restartPaging clears the flag, and put back after it. For a different
    // conversation it is false, because a running load belongs to the previous thread.
    const bool newestOnItsWay = same && next.loadingMessages;
    if (!same) {
        next.selectedConversation = conversation;
        next.loadingSelectedConversation = false;
        next.selectedConversationMessages.clear();
        // Must follow the clearing above, which would otherwise remove the restored messages
        // again.
        restoreFailedMessages(next);
        ++session_->threadEpoch;
    }
    restartPaging(next);
    next.loadingMessages = newestOnItsWay;
    emit(std::move(next));
    platform::async::spawn(markMessagesAsRead(), "markMessagesAsRead");
}

// Reloads the first page without the list's loading mark, then opens the conversation from the
// list or, failing that, from the server. A failure that loadConversations absorbs does not stop
// the opening, since the entry is looked up in the state and not in the returned page. One that it
// rethrows does, and reaches the caller after the loading flag is lowered.
QCoro::Task<void> ChatCubit::selectConversationById(std::int64_t conversationId) {
    auto alive = sessionToken();
    emit(core::models::with(state(), [](ChatState& s) { s.loadingSelectedConversation = true; }));
    std::exception_ptr failure;
    try {
        QCoro::Task<Conversations> loading = loadConversations(false);
        co_await loading;
        if (alive.gone("loadConversations")) {
            co_return;
        }
        const GetChatItem* listed = state().conversations.find(conversationId);
        logger_.debug("Selecting conversation data: " +
                      (listed ? listed->toJson().dump() : std::string("null")));
        bool opened = false;
        if (listed) {
            // A copy, because listed points into the current state and selectConversation
            // publishes a new one.
            const GetChatItem conversation = *listed;
            selectConversation(conversation);
            opened = true;
        } else {
            // Beyond the first page: a tap on its notification must still open it.
            QCoro::Task<bool> opening = openFromServer(conversationId);
            opened = co_await opening;
            if (alive.gone("getChatInfo")) {
                co_return;
            }
        }
        // Both run on their own, so the loading flag below falls without waiting for the thread or
        // the subscription.
        if (opened) {
            platform::async::spawn(loadMessages(), "loadMessages");
            platform::async::spawn(activateConversation(conversationId, true), "activateConversation");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("selectConversationById")) {
        co_return;
    }
    // Needed even though selectConversation lowers the flag for a newly opened conversation:
    // reselecting the open one, or failing to open any, leaves it set.
    emit(core::models::with(state(), [](ChatState& s) { s.loadingSelectedConversation = false; }));
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Gives true only when the conversation was fetched, put in the list and selected. An ended
// session, an absorbed failure and a logged one all give false, and no request failure is thrown.
QCoro::Task<bool> ChatCubit::openFromServer(std::int64_t conversationId) {
    auto alive = sessionToken();
    std::function<QCoro::Task<GetChatItem>()> request = [this, conversationId] {
        return repository_.getChatInfo(conversationId);
    };
    std::optional<GetChatItem> fetched;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<GetChatItem>> guarded = guardedCall(std::move(request));
        fetched = co_await guarded;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("getChatInfo")) {
        co_return false;
    }
    if (failure) {
        logger_.error("selectConversationById(" + std::to_string(conversationId) +
                      "): the conversation could not be opened: " + failureText(failure));
        co_return false;
    }
    if (!fetched) {
        co_return false;
    }
    Conversations conversations = state().conversations;
    conversations.insertOrAssign(conversationId, *fetched);
    emit(withConversations(std::move(conversations)));
    selectConversation(*fetched);
    co_return true;
}

void ChatCubit::clearSelectedConversation() {
    ChatState next = state();
    next.selectedConversation.reset();
    next.selectedConversationMessages.clear();
    restartPaging(next);
    // The epoch rises when the open thread changes, by closing it here or by opening another one,
    // but not when the same conversation is selected again.
    ++session_->threadEpoch;
    emit(std::move(next));
}

QCoro::Task<void> ChatCubit::toggleMute(std::int64_t conversationId) {
    return toggleFlag(conversationId, false);
}

QCoro::Task<void> ChatCubit::togglePin(std::int64_t conversationId) {
    return toggleFlag(conversationId, true);
}

// Flipped at once; the server's answer confirms or corrects it, a failure puts it back. Only that one flag
// of the entry current at that moment changes.
QCoro::Task<void> ChatCubit::toggleFlag(std::int64_t conversationId, bool pin) {
    // An id that is not in the list ends here, before anything is flipped or sent.
    const GetChatItem* listed = state().conversations.find(conversationId);
    if (listed == nullptr) {
        co_return;
    }
    auto alive = sessionToken();
    // The explicit bool& return lets setFlag write through to the entry; a deduced return type
    // would give a copy of the flag.
    const auto flagOf = [pin](GetChatItem& conversation) -> bool& {
        return pin ? conversation.isPinned : conversation.isMuted;
    };
    // Starts from the list as it is at each call, so a refresh that landed while the request ran
    // keeps its other fields. If the entry has gone meanwhile, nothing is published.
    const auto setFlag = [this, conversationId, flagOf](bool value) {
        Conversations conversations = state().conversations;
        if (const GetChatItem* current = conversations.find(conversationId)) {
            GetChatItem changed = *current;
            flagOf(changed) = value;
            conversations.insertOrAssign(conversationId, std::move(changed));
            emit(withConversations(std::move(conversations)));
        }
    };
    // Read before the first setFlag, which publishes a new state and may leave listed pointing at
    // a replaced entry.
    const bool before = pin ? listed->isPinned : listed->isMuted;
    const bool flipped = !before;
    setFlag(flipped);
    std::exception_ptr failure;
    try {
        QCoro::Task<core::models::Json> asking =
            pin ? repository_.pinConversation(conversationId) : repository_.muteConversation(conversationId);
        const core::models::Json answer = co_await asking;
        if (alive.gone(pin ? "pinConversation" : "muteConversation")) {
            co_return;
        }
        // The request names only the conversation, not the wanted value, so the server's flag
        // decides. If a pin went from false to true and the answer says false, it is set back to
        // false; an answer with true, or without a boolean, leaves the flip standing.
        const auto server = answer.find(pin ? "isPinned" : "isMuted");
        if (server != answer.end() && server->is_boolean() && server->get<bool>() != flipped) {
            setFlag(server->get<bool>());
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone(pin ? "pinConversation" : "muteConversation")) {
        co_return;
    }
    setFlag(before);
    const std::string text = failureText(failure);
    logger_.error(pin ? "Failed to toggle pin" : "Failed to toggle mute",
                  core::LogErrorDetails{text, std::nullopt, std::nullopt});
}

// A group gives its own name, any other conversation its participants' names in order: Ann and Ben
// become "Ann, Ben". No conversation, or one without participants, gives an empty string.
std::string ChatCubit::getChatName(const std::optional<GetChatItem>& conversation) {
    if (!conversation) {
        return {};
    }
    if (conversation->isGroup) {
        return conversation->name;
    }
    std::string names;
    const auto& agents = conversation->userParticipantsInfo;
    for (std::size_t i = 0; i < agents.size(); ++i) {
        names += i == 0 ? "" : ", ";
        names += agents[i].name;
    }
    return names;
}

}  // namespace tandrell::chat
