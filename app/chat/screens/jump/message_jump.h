#pragma once

#include "chat/screens/jump/jump_options.h"
#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

namespace tandrell::chat {
class ChatCubit;
}

namespace tandrell::chat::screens {

class ThreadScroller;

// Brings a message of the open conversation into view and flashes it, loading older pages first when it is
// not in the thread yet: for reply quotes and for search hits. Owned by the conversation view; every step
// after a wait returns at once when the view is gone or another conversation was opened.
//
// Older pages come through the scroller's one loader, which joins a page already in flight, so a jump never
// asks for a page beside another load. The jump sets `loadingMoreMessages` only when it found it unset and
// then clears it on every way out.
class MessageJump {
public:
    MessageJump(ChatCubit& chat, ThreadScroller& scroller, JumpOptions options = {});
    ~MessageJump();
    MessageJump(const MessageJump&) = delete;
    MessageJump& operator=(const MessageJump&) = delete;

    // True when the message is in the thread afterwards. A failing page load resets the flag and fails.
    QCoro::Task<bool> ensureMessageLoaded(std::int64_t id);
    // One frame, then the row scrolled into place and flashed; a row that is not there is logged only.
    QCoro::Task<void> scrollToMessage(std::optional<std::int64_t> id);
    // A reply quote scrolls only when its message could be loaded.
    QCoro::Task<void> handleReplyReferenceTap(std::int64_t id);
    // The current search hit, loaded or not, is always scrolled to.
    QCoro::Task<void> jumpToCurrentSearchHit();
    // The thread's quote hook: starts the quote's jump without waiting for it.
    void tapQuote(std::int64_t id);

    const JumpOptions& options() const { return options_; }

private:
    QCoro::Task<bool> loadUntilFound(std::int64_t id, std::int64_t conversationId);
    bool stillOn(std::int64_t conversationId) const;

    ChatCubit& chat_;
    ThreadScroller& scroller_;
    JumpOptions options_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::chat::screens
