/*
 * Brings the thread to a message that may not be loaded yet: older pages are fetched until it
 * turns up, then the list scrolls to it and flashes it. Quote taps and search hits both go through
 * ensureMessageLoaded and then scrollToMessage. Coroutines that use members after a wait take a
 * lifetime token beforehand and check it on waking, since the MessageJump may be gone by then.
 */
#include "chat/screens/jump/message_jump.h"

#include "chat/engine/chat_cubit.h"
#include "chat/screens/conversation/thread_scroller.h"
#include "chat/screens/jump/message_id.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"

#include <QCoro/QCoroTimer>

#include <exception>
#include <string>

namespace tandrell::chat::screens {

namespace {

// Clears the flag the jump set, whichever way the jump ends (also when its view went away meanwhile: the
// chat engine outlives every view, and a flag left set would block the next view's paging).
struct LoadingFlag {
    ChatCubit* chat = nullptr;
    bool owned = false;

    // When the flag is already set, someone else is loading: the jump leaves it alone and does not
    // clear it at the end.
    LoadingFlag(ChatCubit& cubit) : chat(&cubit), owned(!cubit.state().loadingMoreMessages) {
        if (owned) {
            chat->setLoadingMoreMessages(true);
        }
    }
    ~LoadingFlag() {
        if (owned) {
            chat->setLoadingMoreMessages(false);
        }
    }
    LoadingFlag(const LoadingFlag&) = delete;
    LoadingFlag& operator=(const LoadingFlag&) = delete;
};

std::string failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

MessageJump::MessageJump(ChatCubit& chat, ThreadScroller& scroller, JumpOptions options)
    : chat_(chat), scroller_(scroller), options_(options) {}

// Coroutines still waiting find their token gone and return without touching a member.
MessageJump::~MessageJump() {
    lifetime_.end();
}

bool MessageJump::stillOn(std::int64_t conversationId) const {
    const auto& selected = chat_.state().selectedConversation;
    return selected && selected->id == conversationId;
}

QCoro::Task<bool> MessageJump::ensureMessageLoaded(std::int64_t id) {
    if (findMessageByIntId(chat_.state(), id)) {
        co_return true;
    }
    const auto& selected = chat_.state().selectedConversation;
    if (!selected) {
        co_return false;
    }
    // Copied, because the selection in the state can change while pages load.
    const std::int64_t conversationId = selected->id;
    // Set only after the early returns, so a message already in the thread causes no loading
    // state. After the wait below only locals are used, so no token is needed here.
    LoadingFlag flag(chat_);
    QCoro::Task<bool> loading = loadUntilFound(id, conversationId);
    const bool found = co_await loading;
    co_return found;
}

QCoro::Task<bool> MessageJump::loadUntilFound(std::int64_t id, std::int64_t conversationId) {
    auto alive = lifetime_.token();
    const std::chrono::milliseconds pause = options_.pagePause;
    const int pages = options_.maxPages;
    for (int page = 0; page < pages; ++page) {
        QCoro::Task<bool> loading = scroller_.loadOlderPage();
        co_await loading;
        // The token is tested first, since stillOn reads a member. Changing the conversation also
        // ends the search, as further pages would belong to another thread.
        if (alive.gone("jump page") || !stillOn(conversationId)) {
            co_return false;
        }
        QCoro::Task<> waiting = QCoro::sleepFor(pause);
        co_await waiting;
        if (alive.gone("jump pause") || !stillOn(conversationId)) {
            co_return false;
        }
        const ChatState& state = chat_.state();
        if (findMessageByIntId(state, id)) {
            co_return true;
        }
        if (state.selectedConversationMessages.empty() || state.previousFetchMessages.empty()) {
            break;  // nothing older on the server
        }
    }
    const bool found = findMessageByIntId(chat_.state(), id).has_value();
    co_return found;
}

QCoro::Task<void> MessageJump::scrollToMessage(std::optional<std::int64_t> id) {
    if (!id) {
        co_return;
    }
    auto alive = lifetime_.token();
    const std::string idText = std::to_string(*id);
    QCoro::Task<> frame = QCoro::sleepFor(options_.frameWait);
    co_await frame;
    // From here on a missing row is logged, not thrown. A search hit deeper than maxPages ends up
    // here too, because jumpToCurrentSearchHit ignores the result of the loading.
    if (alive.gone("jump frame")) {
        co_return;
    }
    if (!scroller_.isLoaded(*id)) {
        chat_.logger().debug("No key found for message id: " + idText);
        chat_.logger().warning("Error scrolling to message id: " + idText +
                               ", error: the message is not in the thread");
        co_return;
    }
    chat_.logger().debug("Found key for message id: " + idText);
    scroller_.scrollToMessage(*id);
    // Waits out the scroll so the flash starts with the row in place: by default 16 + 350 = 366 ms
    // after the call.
    QCoro::Task<> scrolling = QCoro::sleepFor(options_.scrollDuration);
    co_await scrolling;
    if (alive.gone("jump scroll")) {
        co_return;
    }
    scroller_.flashMessage(*id);
}

QCoro::Task<void> MessageJump::handleReplyReferenceTap(std::int64_t id) {
    auto alive = lifetime_.token();
    QCoro::Task<bool> loading = ensureMessageLoaded(id);
    const bool loaded = co_await loading;
    if (alive.gone("quote jump")) {
        co_return;
    }
    // Looked up again in the state as it is now. A quoted message that was not found ends the tap
    // without a warning, unlike a search hit.
    if (loaded && findMessageByIntId(chat_.state(), id)) {
        QCoro::Task<void> scrolling = scrollToMessage(id);
        co_await scrolling;
    }
}

void MessageJump::tapQuote(std::int64_t id) {
    platform::async::spawn(handleReplyReferenceTap(id), "handleReplyReferenceTap");
}

QCoro::Task<void> MessageJump::jumpToCurrentSearchHit() {
    // Copied before any wait, so this jump keeps its own target even if the user steps on
    // meanwhile.
    const std::optional<std::int64_t> hit = chat_.state().currentSearchHighlightId();
    if (!hit) {
        co_return;
    }
    auto alive = lifetime_.token();
    QCoro::Task<bool> loading = ensureMessageLoaded(*hit);
    try {
        co_await loading;
    } catch (...) {
        // A failed load can also outlast the MessageJump, so the token is checked before the
        // logger is reached through chat_.
        if (alive.gone("search jump")) {
            co_return;
        }
        chat_.logger().warning("Error scrolling to message id: " + std::to_string(*hit) +
                               ", error: " + failureText(std::current_exception()));
        co_return;
    }
    if (alive.gone("search jump")) {
        co_return;
    }
    QCoro::Task<void> scrolling = scrollToMessage(hit);
    co_await scrolling;
}

}  // namespace tandrell::chat::screens
